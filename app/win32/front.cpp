#include "app/win32/front.h"

namespace infusotto::win32 {

bool another_program_in_front() {
    HWND foreground = GetForegroundWindow();
    return foreground != nullptr && GetWindowThreadProcessId(foreground, nullptr) != GetCurrentThreadId();
}

void show_in_front_quietly(HWND window) {
    ShowWindow(window, SW_SHOWNOACTIVATE);
    // SetForegroundWindow is refused to a program the user is not using (the foreground
    // lock), and SetWindowPos(HWND_TOP) then leaves the window under the foreground one:
    // a window made topmost goes above it, and HWND_NOTOPMOST puts it back among the
    // others at the top of them.
    constexpr UINT kKeep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, kKeep);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, kKeep);
}

}  // namespace infusotto::win32
