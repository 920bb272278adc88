// The X server's and the window manager's share: a window of the selection window's place
// and size, made with nothing but libxcb and filled with one colour when exposed. With
// --chain MS COUNT LOG, a click into it (the release) shows the first of COUNT windows in
// the stage windows' places at once and each further one MS after the one before is due
// (a timerfd on absolute time, so nothing accumulates); LOG gets one line "k due woke" per
// window, seconds of CLOCK_MONOTONIC.

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The field types are those xcb_create_window takes, so a place goes into the request unconverted.
struct Place {
    int16_t x, y;
    uint16_t w, h;
};

constexpr Place kSelection{397, 45, 348, 413};
constexpr Place kStages[] = {{382, 68, 352, 343}, {412, 60, 351, 343}, {397, 60, 350, 339},
                             {397, 68, 351, 343}, {397, 60, 351, 345}};

// Each call waits for a round trip to the server; the 0 has the atom created if it does not exist
// yet. Without a reply the result is XCB_ATOM_NONE. The reply belongs to the caller, hence the
// free, which accepts null.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

// The properties are set before the map request, so that the window manager finds them when it
// places the window. The last requests stay in libxcb's buffer until the caller flushes.
xcb_window_t make_window(xcb_connection_t* c, xcb_screen_t* screen, Place p, const std::string& title) {
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel,
                               XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, p.x, p.y, p.w, p.h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const auto set = [&](xcb_atom_t prop, xcb_atom_t type, uint8_t format, uint32_t n, const void* data) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, prop, type, format, n, data);
    };
    set(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, static_cast<uint32_t>(title.size()), title.data());
    set(atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 8, static_cast<uint32_t>(title.size()), title.data());
    // Two strings, instance then class, each with its closing NUL; sizeof counts both, 11 + 10 =
    // 21 bytes.
    static const char wm_class[] = "xcb_window\0XcbWindow";
    set(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wm_class, wm_class);
    // WM_NORMAL_HINTS: the program asks for its place and size, as Qt does.
    uint32_t hints[18] = {};
    hints[0] = 1 | 2 | 4 | 8;  // USPosition, USSize, PPosition, PSize
    hints[1] = static_cast<uint32_t>(p.x);
    hints[2] = static_cast<uint32_t>(p.y);
    hints[3] = p.w;
    hints[4] = p.h;
    set(XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    xcb_map_window(c, w);
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    long chain_ms = 0;
    int chain_count = 0;
    FILE* log = nullptr;
    if (argc == 5 && std::strcmp(argv[1], "--chain") == 0) {
        chain_ms = std::strtol(argv[2], nullptr, 10);
        // COUNT is cut to the number of stage places, so show_next cannot index past kStages: 9
        // becomes 5. With zero or less, a click starts nothing.
        chain_count = std::min(std::atoi(argv[3]), static_cast<int>(std::size(kStages)));
        log = std::fopen(argv[4], "w");
        if (log == nullptr) return 1;
    } else if (argc != 1) {
        std::fputs("usage: xcb_window [--chain MS COUNT LOG]\n", stderr);
        return 2;
    }

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t grey = 0xC0C0C0;
    xcb_create_gc(c, gc, screen->root, XCB_GC_FOREGROUND, &grey);

    const xcb_window_t first = make_window(c, screen, kSelection, "xcb window");
    xcb_flush(c);

    // Created unarmed: until the click arms it, only X events wake the poll.
    const int tfd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    // Zero until the first click, which makes it both the base of the due times and the guard
    // against starting a second chain.
    double started = 0;
    int shown = 0;
    const auto show_next = [&](double woke) {
        // Reckoned from the click and not from the window before, so one late wake-up does not
        // shift the rest. With MS 59000 the third window has shown = 2 and is due 118 s after the
        // click.
        const double due = started + shown * (static_cast<double>(chain_ms) / 1000.0);
        make_window(c, screen, kStages[shown], "xcb stage " + std::to_string(shown + 1));
        xcb_flush(c);
        std::fprintf(log, "%d %.6f %.6f\n", shown + 1, due, woke);
        std::fflush(log);
        // The timer stops with the last window; another expiry would call show_next with no window
        // left to show.
        if (++shown == chain_count) {
            const itimerspec off{};
            timerfd_settime(tfd, 0, &off, nullptr);
        }
    };
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {tfd, POLLIN, 0}};
    while (true) {
        // Events that libxcb has already read into its own queue no longer make the socket
        // readable, so the queue is emptied before poll sleeps.
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_EXPOSE) {
                auto* ev = reinterpret_cast<xcb_expose_event_t*>(e);
                const xcb_rectangle_t r{static_cast<int16_t>(ev->x), static_cast<int16_t>(ev->y), ev->width, ev->height};
                xcb_poly_fill_rectangle(c, ev->window, gc, 1, &r);
            } else if (type == XCB_BUTTON_RELEASE && chain_count > 0 && started == 0 &&
                       reinterpret_cast<xcb_button_release_event_t*>(e)->event == first) {
                started = now();
                // Splits seconds into whole seconds and nanoseconds: 12.25 becomes 12 s and
                // 250,000,000 ns.
                const auto at = [](double t) {
                    const auto s = static_cast<time_t>(t);
                    return timespec{s, static_cast<long>((t - static_cast<double>(s)) * 1e9)};
                };
                const double period = static_cast<double>(chain_ms) / 1000.0;
                // The interval comes first, then the first expiry, one period after the click
                // because the click itself shows the first window.
                const itimerspec spec{at(period), at(started + period)};
                // Armed before show_next: with COUNT 1 that call disarms the timer at once, and
                // arming afterwards would leave it running.
                timerfd_settime(tfd, TFD_TIMER_ABSTIME, &spec, nullptr);
                show_next(started);
            }
            std::free(e);
        }
        xcb_flush(c);
        // A null event means an empty queue or a lost connection; this check tells them apart and
        // ends the program when the server is gone.
        if (xcb_connection_has_error(c)) return 0;
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) {
            uint64_t expirations = 0;
            // Reading the count also clears the timer's readiness; left unread, it would make
            // every poll return at once.
            if (read(tfd, &expirations, sizeof expirations) != sizeof expirations) continue;
            show_next(now());
        }
    }
}
