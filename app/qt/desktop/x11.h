#pragma once
// Qt's own connection to the X server, and its EWMH atoms and screens, interned once for the
// program's life. Neither off X11 (Wayland, offscreen).

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <functional>
#include <string_view>

namespace infusotto::qt {

// Qt's connection to the X server; null on other platforms.
xcb_connection_t* x11_connection();

// The EWMH atoms and screens of Qt's connection, interned at the first call; null off X11 or
// where the server did not answer.
xcb_ewmh_connection_t* x11_ewmh();

// The screen, of those Qt's connection has, whose root holds the window; -1 for none.
int x11_screen_of(xcb_window_t window);

// Asks the window manager about the window, as xcb-ewmh's request functions do (`ask` is
// handed the connection and the window's screen), and flushes; nothing off X11 or for a
// window on no screen.
void ask_window_manager(xcb_window_t window, const std::function<void(xcb_ewmh_connection_t*, int)>& ask);

// An atom by its name, on Qt's connection; none off X11 or where the server did not answer.
xcb_atom_t x11_atom(std::string_view name);

}  // namespace infusotto::qt
