#pragma once
// A progress bar on a window's taskbar button, through the shell's ITaskbarList3. Where
// the shell offers none (no taskbar running, or before Windows 7), nothing is shown and
// nothing fails. COM must be initialised on the thread.

#include <windows.h>

#include <optional>

struct ITaskbarList3;

namespace infusotto::win32 {

class TaskbarProgress {
public:
    TaskbarProgress() = default;
    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    // From 0 to 1 on the window's button; none takes the bar away.
    void show(HWND window, std::optional<double> fraction);

    // What the shell sends a window once its taskbar button is there, again after the shell
    // restarts: a bar set before that is lost, and must be set again.
    static UINT button_created_message();

private:
    ITaskbarList3* m_taskbar = nullptr;
    bool m_asked = false;  // the shell was asked for its taskbar, whatever it said
};

}  // namespace infusotto::win32
