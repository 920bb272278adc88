#pragma once
// On X11: a window opened in the background, which comes out in front by itself
// (x11_front.h), asks for no attention. Elsewhere (Wayland, offscreen) it does nothing.

class QWidget;

namespace infusotto::qt {

// Called before the window is shown. Window managers mark a window they map without the
// focus as demanding attention (mutter and KWin do, and gnome-shell then posts an "is
// ready" notice of its own for it): the window maps kept off the taskbar, which that
// notice passes over, and once exposed it takes its taskbar entry back with the mark
// withdrawn.
void show_without_attention(QWidget* window);

}  // namespace infusotto::qt
