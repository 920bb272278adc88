/*
 * Works out the compositor's socket path and checks, within a deadline, that something answers
 * there. The path from wayland_socket() goes to wayland_answers(), which connects, sends a sync
 * request and runs libwayland's read cycle by hand until the callback sets a flag. The connection
 * is private to the check and closed on return.
 */
#include "app/qt/desktop/session_displays.h"

#include <poll.h>
#include <wayland-client-core.h>
#include <wayland-client-protocol.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace infusotto::qt {

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

void done(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }

}  // namespace

// An absolute WAYLAND_DISPLAY is returned as it is; otherwise "wayland-1" under "/run/user/1000"
// gives "/run/user/1000/wayland-1".
std::string wayland_socket(std::string& display) {
    display = env("WAYLAND_DISPLAY");
    if (display.empty()) display = "wayland-0";
    if (display.front() == '/') return display;
    const std::string runtime = env("XDG_RUNTIME_DIR");
    return runtime.empty() ? std::string() : runtime + "/" + display;
}

bool wayland_answers(const std::string& path) {
    if (path.empty()) return false;
    const std::unique_ptr<wl_display, decltype(&wl_display_disconnect)> display(wl_display_connect(path.c_str()),
                                                                                 &wl_display_disconnect);
    if (!display) return false;
    // wl_display_roundtrip with a deadline: a stopped compositor would hold it for ever.
    bool answered = false;
    static const wl_callback_listener listener = {&done};
    // Declared after the display and the flag, so it is destroyed before either: the callback
    // never outlives what it points to.
    const std::unique_ptr<wl_callback, decltype(&wl_callback_destroy)> sync(wl_display_sync(display.get()),
                                                                            &wl_callback_destroy);
    if (!sync || wl_callback_add_listener(sync.get(), &listener, &answered) != 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!answered) {
        // Nonzero means events are already queued; they must be dispatched before a read can be
        // announced.
        if (wl_display_prepare_read(display.get()) != 0) {
            if (wl_display_dispatch_pending(display.get()) < 0) return false;
            continue;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait{wl_display_get_fd(display.get()), POLLIN, 0};
        // The request has to be flushed before waiting for its answer. If 1.2 s have passed, poll
        // waits at most 1800 ms more; a timeout or a poll error counts as no answer, and the
        // announced read must then be cancelled.
        if (wl_display_flush(display.get()) < 0 || left.count() <= 0 ||
            poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
            wl_display_cancel_read(display.get());
            return false;
        }
        // Reading ends the announced read, so no cancel is needed here; the dispatch is what runs
        // done() and ends the loop.
        if (wl_display_read_events(display.get()) < 0 || wl_display_dispatch_pending(display.get()) < 0) return false;
    }
    return true;
}

}  // namespace infusotto::qt
