/*
 * Looks up a window's controls by name and works out the order in which they take the focus, as
 * indexes into its definition.
 */
#include "app/definition.h"

#include <algorithm>

namespace infusotto {

std::string_view name_of(ControlKind kind) {
    switch (kind) {
    case ControlKind::CommandButton: return "CommandButton";
    case ControlKind::TextBox: return "TextBox";
    case ControlKind::Label: return "Label";
    case ControlKind::Image: return "Image";
    case ControlKind::Timer: return "Timer";
    }
    return "?";
}

const ControlDefinition* WindowDefinition::find(std::string_view control) const {
    auto it = std::find_if(controls.begin(), controls.end(),
                           [&](const ControlDefinition& c) { return c.name == control; });
    return it == controls.end() ? nullptr : &*it;
}

std::vector<std::size_t> focus_order(const WindowDefinition& def) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        const auto& c = def.controls[i];
        bool focusable = c.kind == ControlKind::CommandButton || c.kind == ControlKind::TextBox;
        if (focusable) order.push_back(i);
    }
    // A missing TabIndex counts as 0, and the stable sort keeps definition order among equals.
    // Buttons at indexes 0, 1 and 2 with TabIndex 2, none and 0 come out as 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return def.controls[a].tab_index.value_or(0) < def.controls[b].tab_index.value_or(0);
    });
    return order;
}

}  // namespace infusotto
