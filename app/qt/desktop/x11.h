#pragma once
// Qt's own connection to the X server, and its EWMH atoms and screens, interned once for the
// program's life. Neither off X11 (Wayland, offscreen).

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace infusotto::qt {

// Qt's connection to the X server; null on other platforms.
xcb_connection_t* x11_connection();

// The EWMH atoms and screens of Qt's connection, interned at the first call; null off X11 or
// where the server did not answer.
xcb_ewmh_connection_t* x11_ewmh();

}  // namespace infusotto::qt
