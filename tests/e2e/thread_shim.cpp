// LD_PRELOADed into the program by the session tests: pthread_create fails with EAGAIN, as
// it does where a thread's stack cannot be mapped, for every thread started once
// $INFUSOTTO_THREAD_SHIM_AFTER_MS milliseconds have passed since the program started
// (0, or unset, from the start).

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point loaded = Clock::now();

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    const char* after = std::getenv("INFUSOTTO_THREAD_SHIM_AFTER_MS");
    const auto refused_from = loaded + std::chrono::milliseconds(after == nullptr ? 0 : std::atol(after));
    if (Clock::now() >= refused_from) return EAGAIN;
    return create(thread, attr, start, arg);
}
