#pragma once
// Whether the display a platform would use answers, asked before Qt starts: Qt aborts where
// there is no X server, waits for ever on a stopped compositor, and exits without trying the
// next platform where a compositor hangs up.

#include <string>

namespace infusotto::qt {

// Where libwayland looks for the compositor: WAYLAND_DISPLAY, "wayland-0" by default, under
// XDG_RUNTIME_DIR unless it is a path; `display` says which. Empty when it cannot be told.
std::string wayland_socket(std::string& display);

// Whether a compositor answers at the socket: a round trip completed within 3 s. A socket
// whose compositor is gone refuses the connection; one that is stopped never answers.
bool wayland_answers(const std::string& path);

}  // namespace infusotto::qt
