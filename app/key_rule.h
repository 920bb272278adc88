#pragma once
// Which keys a window that opened while another program was active may take. Typing meant
// for that program must not press its buttons; a key the user aims at it must count. The
// backends report what happened, each with its own clock; the rule answers for every key.
// The pointer is never held back.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "app/runtime.h"

namespace infusotto {

class KeyRule {
public:
    // How a window shown without the keyboard can come to have it.
    enum class Desktop : std::uint8_t {
        // Only by the user's click or switch (X11, Windows): every activation is the user's.
        UserActivates,
        // The desktop may hand it the keyboard by itself as it opens (native Wayland, Wine's
        // managed windows); only a later activation, after it lost the keyboard, is a switch.
        ActivatesNewWindows,
    };
    enum class Verdict : std::uint8_t {
        Take,
        Swallow,
        SwallowAndRing,  // the window's first swallowed key press: the backend rings the bell
    };
    using Time = std::chrono::milliseconds;  // on the backend's clock, from any epoch
    // Typing that stops for this long has stopped: the next key is meant for the window.
    static constexpr Time kQuiet{1000};

    explicit KeyRule(Desktop desktop) : m_desktop(desktop) {}

    // Shown; `behind` while another program is active. A window already open keeps its
    // state: showing it again hands it no keyboard.
    void opened(FormKind kind, bool behind, Time now);
    void closed(FormKind kind);  // hidden or gone
    void activated(FormKind kind);
    void deactivated(FormKind kind);
    // A pointer button pressed in the window, or the user brought it forward by other means
    // of the program's (a notice's action): the window is the user's choice.
    void chosen(FormKind kind);
    // A key event meant for the window; `press` for a press or the text it types, not for
    // a release.
    Verdict key(FormKind kind, bool press, Time now);

    // Whether a window shown now opens behind another program: when none of ours is
    // active, or the one that is has the keyboard only as the desktop handed it over, and
    // the user's typing is still meant for the other program.
    bool opens_behind(std::optional<FormKind> active) const { return !active || guarded(*active); }

    // Whether keys for the window are still judged; a backend may watch nothing once no
    // window is.
    bool guarded(FormKind kind) const;
    bool any_guarded() const { return !m_guarded.empty(); }

private:
    struct Guard {
        Time quiet_since;  // the opening, then the last key it was given
        bool had_keyboard = false;
        bool lost_keyboard = false;
        bool rang = false;
    };

    Desktop m_desktop;
    std::map<FormKind, Guard> m_guarded;  // windows opened behind and not yet free
    std::set<FormKind> m_open;            // every open window, so that a second show keeps its state
};

}  // namespace infusotto
