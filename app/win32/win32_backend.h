#pragma once
// The Windows backend on the Win32 API: top-level windows and their controls, SetTimer
// timers, the message box, the error report and the message loop with its exit code.
// It decides nothing: which window is loaded, shown or ends the program is the core's rule.

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/backend.h"
#include "app/key_rule.h"
#include "app/program.h"
#include "app/win32/accessible_names.h"
#include "app/win32/taskbar.h"

namespace infusotto::win32 {

class Win32Backend final : public Backend {
public:
    // Windows of this backend belong to the module `instance`; its icon group 1, when it
    // has one, is their title-bar icon; their class bears the program's window class name,
    // and its title heads the announcement's balloon. COM must be initialised for the pictures.
    Win32Backend(HINSTANCE instance, const AppIdentity& identity);
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    // Runs the message loop until quit; returns the exit code quit was given, or nothing
    // when the system's message queue fails.
    std::optional<int> run() override;
    // Hands one message on: Tab, Shift+Tab and Alt+letter go to the dialog manager when
    // they are meant for one of this backend's windows; Enter presses the command button
    // that has the focus, and nothing in a text field. Keys the key rule swallows go
    // nowhere; the first of a window's rings the bell.
    void dispatch(MSG& message);

    // While a kind is loaded: its window, and the window of a control (none for a timer).
    HWND window(FormKind kind) const;
    HWND control(FormKind kind, std::size_t index) const;
    std::optional<int> quit_code() const { return m_quit_code; }

    void attach(EventSink& sink) override { m_sink = &sink; }
    Status create_window(FormKind kind, const WindowDefinition& def,
                         std::span<const std::size_t> focus_order) override;
    void destroy_window(FormKind kind) override;
    Status show_window(FormKind kind) override;
    Status hide_window(FormKind kind) override;
    // The system's notification sound, and while another program is in the foreground:
    // the window's taskbar button flashes, and a notification-area icon shows the summary
    // as a balloon (a toast on Windows 10 and 11), until the window is activated or goes.
    void announce(FormKind kind, std::string_view summary) override;
    // On the taskbar buttons of the windows on screen, and of those that come later; a
    // full bar goes at once, as the ready window is announced instead.
    void show_progress(std::optional<double> fraction) override;
    Status arm_timer(FormKind kind, std::size_t control, std::uint32_t ms) override;
    void disarm_timer(FormKind kind, std::size_t control) override;
    Status message_box(std::string_view text, std::string_view title, MessageBoxStyle style,
                       MessageBoxAnswer& answer) override;
    void error_report(std::string_view text, std::string_view title) override;
    void quit(int exit_code) override;

private:
    struct Form;
    static LRESULT CALLBACK form_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    Status make_frame(Form& form, const Box& client, const std::wstring& caption);
    Status make_control(Form& form, std::size_t index, const ControlDefinition& control);
    Form* find(FormKind kind) const;
    // Message boxes are modal to every window of the program, also those that open while
    // one waits: they open disabled, and all are enabled when the last box closes.
    void enter_modal();
    void leave_modal();

    // Under Wine the X window manager may hand a window shown without activation the
    // keyboard; on Windows only the user can.
    static KeyRule::Desktop desktop();
    // Whether a window shown now opens behind another program.
    bool opens_behind() const;
    // Reports a key or pointer press meant for the form to the key rule; true when the
    // rule swallows it.
    bool swallowed(const Form& form, const MSG& message);

    HINSTANCE m_instance;
    KeyRule m_keys{desktop()};
    std::wstring m_class_name;
    std::wstring m_title;
    AccessibleNames m_names;  // before the forms, whose controls it names
    bool m_shown_any = false;
    int m_modal_boxes = 0;
    std::optional<FormKind> m_shown_while_modal;
    HWND m_active_before_modal = nullptr;
    ATOM m_class = 0;
    EventSink* m_sink = nullptr;
    std::map<FormKind, std::unique_ptr<Form>> m_forms;
    std::optional<int> m_quit_code;
    TaskbarProgress m_taskbar;
    std::optional<double> m_progress;  // on every button while there is one
    bool m_progress_given = false;
};

}  // namespace infusotto::win32
