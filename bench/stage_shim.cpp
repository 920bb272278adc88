// For quick checks and the end-to-end cases that shorten the clock: LD_PRELOADed into the
// program, it shortens every timerfd period of 59,000 ms to BENCH_STAGE_MS. The real
// measurement runs without it.

#include <dlfcn.h>
#include <sys/timerfd.h>

#include <cstdlib>

namespace {

using SetTime = int (*)(int, int, const itimerspec*, itimerspec*);

void shorten(timespec& t, long ms) {
    if (t.tv_sec == 59 && t.tv_nsec == 0) {
        t.tv_sec = ms / 1000;
        t.tv_nsec = (ms % 1000) * 1'000'000L;
    }
}

}  // namespace

extern "C" int timerfd_settime(int fd, int flags, const itimerspec* spec, itimerspec* old) {
    static const auto real = reinterpret_cast<SetTime>(dlsym(RTLD_NEXT, "timerfd_settime"));
    const char* stage = std::getenv("BENCH_STAGE_MS");
    if (spec == nullptr || stage == nullptr || (flags & TFD_TIMER_ABSTIME) != 0) return real(fd, flags, spec, old);
    itimerspec shortened = *spec;
    shorten(shortened.it_value, std::atol(stage));
    shorten(shortened.it_interval, std::atol(stage));
    return real(fd, flags, &shortened, old);
}
