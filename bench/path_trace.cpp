// LD_PRELOADed into the program by bench.py --trace: stamps, on CLOCK_MONOTONIC, the moments
// the countdown's path passes through, one line each in $PATH_TRACE_LOG:
//   release T        a pointer button release read from the X connection (XInput 2)
//   arm FD T MS      a timerfd armed (MS 0: disarmed)
//   expiry FD T      a timerfd's expiry read
//   create WIN T     a top-level-sized X window created
//   map WIN T        an X window's map requested
// Each wrapper passes the call on unchanged.

#include <dlfcn.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Seconds as a double, which the log prints to the microsecond. The clock is monotonic, so stamps
// can be subtracted from each other even if the wall clock is set meanwhile.
double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Opened for appending at the first note and then kept. Without PATH_TRACE_LOG, or when the open
// fails, it stays null: notes do nothing and the wrappers still pass their calls on.
FILE* log_file() {
    static FILE* file = [] {
        const char* path = std::getenv("PATH_TRACE_LOG");
        return path ? std::fopen(path, "a") : nullptr;
    }();
    return file;
}

template <typename... Args>
void note(const char* format, Args... args) {
    if (FILE* f = log_file()) {
        std::fprintf(f, format, args...);
        // Flushed line by line, so that the lines so far survive if the program is killed.
        std::fflush(f);
    }
}

// Indexed by descriptor and set in timerfd_create, so that read can tell a timer from a file or
// socket. Descriptors from 4096 up are not marked, and their expiries are not logged.
std::array<bool, 4096> g_timerfds{};

bool is_timerfd(int fd) { return fd >= 0 && fd < static_cast<int>(g_timerfds.size()) && g_timerfds[fd]; }

template <typename F>
F real(const char* name) {
    // RTLD_NEXT looks past this library for the next definition of the name; a plain call would
    // come back to the wrapper and recurse. Each wrapper keeps the pointer in a static, so it
    // looks it up once.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

xcb_generic_event_t* seen(xcb_generic_event_t* e) {
    constexpr uint8_t kGeneric = 35, kXiButtonRelease = 5;
    // The top bit of response_type marks events sent by another client and is masked off. A null
    // event, which a poll returns when nothing waits, passes through.
    if (e && (e->response_type & 0x7f) == kGeneric &&
        reinterpret_cast<xcb_ge_generic_event_t*>(e)->event_type == kXiButtonRelease)
        note("release %.6f\n", now());
    return e;
}

}  // namespace

extern "C" {

int timerfd_create(int clock, int flags) {
    static const auto next = real<int (*)(int, int)>("timerfd_create");
    const int fd = next(clock, flags);
    if (fd >= 0 && fd < static_cast<int>(g_timerfds.size())) g_timerfds[fd] = true;
    return fd;
}

int timerfd_settime(int fd, int flags, const itimerspec* spec, itimerspec* old) {
    static const auto next = real<int (*)(int, int, const itimerspec*, itimerspec*)>("timerfd_settime");
    const int status = next(fd, flags, spec, old);
    // Noted after the real call, in whole milliseconds: 59 s and 0 ns give 59000.
    if (spec)
        note("arm %d %.6f %ld\n", fd, now(), static_cast<long>(spec->it_value.tv_sec * 1000 + spec->it_value.tv_nsec / 1'000'000));
    return status;
}

ssize_t read(int fd, void* buffer, size_t size) {
    static const auto next = real<ssize_t (*)(int, void*, size_t)>("read");
    const ssize_t n = next(fd, buffer, size);
    // A successful timerfd read gives exactly the 8-byte expiry count. A failed one logs nothing,
    // so errno stays as the real read set it.
    if (n == 8 && is_timerfd(fd)) note("expiry %d %.6f\n", fd, now());
    return n;
}

xcb_void_cookie_t xcb_create_window(xcb_connection_t* c, uint8_t depth, xcb_window_t wid, xcb_window_t parent,
                                    int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t border,
                                    uint16_t window_class, xcb_visualid_t visual, uint32_t mask, const void* values) {
    static const auto next =
        real<xcb_void_cookie_t (*)(xcb_connection_t*, uint8_t, xcb_window_t, xcb_window_t, int16_t, int16_t, uint16_t,
                                   uint16_t, uint16_t, uint16_t, xcb_visualid_t, uint32_t, const void*)>(
            "xcb_create_window");
    // The width keeps small child windows out: 350 is noted, 81 is not. The client picks the id
    // itself, so it is known before the request.
    if (width >= 300) note("create %u %.6f\n", wid, now());
    return next(c, depth, wid, parent, x, y, width, height, border, window_class, visual, mask, values);
}

xcb_void_cookie_t xcb_map_window(xcb_connection_t* c, xcb_window_t window) {
    static const auto next = real<xcb_void_cookie_t (*)(xcb_connection_t*, xcb_window_t)>("xcb_map_window");
    note("map %u %.6f\n", window, now());
    return next(c, window);
}

xcb_generic_event_t* xcb_wait_for_event(xcb_connection_t* c) {
    static const auto next = real<xcb_generic_event_t* (*)(xcb_connection_t*)>("xcb_wait_for_event");
    return seen(next(c));
}

xcb_generic_event_t* xcb_poll_for_event(xcb_connection_t* c) {
    static const auto next = real<xcb_generic_event_t* (*)(xcb_connection_t*)>("xcb_poll_for_event");
    return seen(next(c));
}

xcb_generic_event_t* xcb_poll_for_queued_event(xcb_connection_t* c) {
    static const auto next = real<xcb_generic_event_t* (*)(xcb_connection_t*)>("xcb_poll_for_queued_event");
    return seen(next(c));
}

}  // extern "C"
