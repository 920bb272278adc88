#pragma once
// On X11: a top-level window put on top of the window manager's stack without the keyboard.
// Elsewhere (Wayland, offscreen) it does nothing.

class QWidget;

namespace infusotto::qt {

// Asks the window manager to restack the window on top, as a pager would, once the window
// is mapped (at once if it is). Managers refuse an application's own raise while another
// application has the user's attention (mutter), but carry out a pager's; the focus stays
// where it is, and nothing is held above: the next window the user raises covers it.
void raise_without_focus(QWidget* window);

}  // namespace infusotto::qt
