#pragma once
// The types of the design-time layout tables that each window kind keeps beside its
// handlers. Only the build-time side (design/) turns them into definitions; the running
// program reads the stored form instead. Pictures are named by the program's ids, not held,
// so the tables stay constant data.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/definition.h"
#include "app/program.h"
#include "app/runtime.h"

namespace infusotto {

struct ControlLayout {
    std::string_view name;
    ControlKind kind = ControlKind::CommandButton;
    std::string_view caption = {};  // caption, or a text field's text
    Box box = {};
    std::optional<std::uint16_t> tab_index = {};
    PictureId picture = kNoPicture;
    bool enabled = true;
    std::uint32_t interval = 0;
};

struct WindowLayout {
    std::string_view name;
    std::string_view caption;
    std::optional<std::uint32_t> back_color;
    PictureId picture = kNoPicture;
    Box client;
    std::span<const ControlLayout> controls;
    // Whether the stored form carries the window setting with code 0x23; not every window does.
    bool has_setting_23 = true;
};

// Whether every handler of a table is bound to the window's load or to a control of the
// layout that raises its event. A window kind whose layout and handlers are both constant
// asserts it, so a handler bound to a control that does not exist fails the build; the
// core checks the stored definitions again at start.
constexpr bool bindings_fit(std::span<const ControlLayout> controls, std::span<const HandlerBinding> handlers) {
    for (const HandlerBinding& b : handlers) {
        if (b.control == kFormControl) {
            if (b.event != Event::Load) return false;
            continue;
        }
        bool bound = false;
        for (const ControlLayout& c : controls)
            if (c.name == b.control) bound = event_fits(c.kind, b.event);
        if (!bound) return false;
    }
    return true;
}

}  // namespace infusotto
