#pragma once
// The contract between the runtime core and a backend. A backend makes, shows, hides and
// destroys windows, arms timers, shows message boxes and quits; it reports clicks, ticks
// and close boxes back. It decides nothing: every rule of the runtime lives in the core.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/definition.h"
#include "app/runtime.h"

namespace infusotto {

// Controls are named by their index in the window's definition.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void on_click(FormKind kind, std::size_t control) = 0;
    virtual void on_tick(FormKind kind, std::size_t control) = 0;
    virtual void on_close_box(FormKind kind) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    virtual void attach(EventSink& sink) = 0;

    // Makes the window and its controls from the definition, invisible, focus on the first
    // control of focus_order (which also gives the Tab order). A backend may build its
    // widgets at the first show or hide; timers armed meanwhile count from now.
    virtual Status create_window(FormKind kind, const WindowDefinition& def,
                                 std::span<const std::size_t> focus_order) = 0;
    // The core has disarmed the window's timers before this: a backend leaves its timers
    // alone here, and drops nothing on the core's behalf.
    virtual void destroy_window(FormKind kind) = 0;
    virtual Status show_window(FormKind kind) = 0;  // visible and in front
    virtual Status hide_window(FormKind kind) = 0;
    // Called after each successful show of a kind whose description carries an
    // announcement (Windows-1252). The backend tells the desktop when the program is not
    // the active one, in the desktop's own way, and withdraws it once the window is
    // activated or gone. Best effort: nothing the core waits for or reports.
    virtual void announce(FormKind kind, std::string_view summary) = 0;
    // The program's progress for its taskbar or dock entry, from 0 to 1; none clears it.
    // Called as Show makes visible a kind whose description carries a progress, and with
    // none as the program ends. Best effort, like announce.
    virtual void show_progress(std::optional<double> fraction) = 0;

    // A periodic timer: a tick every ms from now (the core has applied the test clock's
    // scale already). Arming an armed timer restarts its count.
    // A tick already on its way when its timer is disarmed may still be reported: the
    // core drops it.
    virtual Status arm_timer(FormKind kind, std::size_t control, std::uint32_t ms) = 0;
    virtual void disarm_timer(FormKind kind, std::size_t control) = 0;

    // Modal to the application; waits for the user. Texts are Windows-1252.
    virtual Status message_box(std::string_view text, std::string_view title, MessageBoxStyle style,
                               MessageBoxAnswer& answer) = 0;
    // Shows the standard error report and waits for it to be dismissed. Events may arrive
    // while it waits; the core handles none of them.
    virtual void error_report(std::string_view text, std::string_view title) = 0;
    // Leaves the event loop with this exit code; windows are gone already.
    virtual void quit(int exit_code) = 0;
    // Runs the event loop until it is left; returns the code it was left with, also when
    // something other than quit left it, or nothing when the loop could not run. The core
    // starts the program before it and takes the exit code after it.
    virtual std::optional<int> run() = 0;
};

}  // namespace infusotto
