#pragma once
// What a program hands to the forms runtime at start: its identity, its window kinds in
// order (a kind is its index here), each with its name, where its definition comes from
// and its handlers, and the startup kind. The runtime's registry has one cell per kind.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/definition.h"
#include "app/runtime.h"

namespace infusotto {

// Which events a control kind raises: a command button's Click, a timer's tick.
constexpr bool event_fits(ControlKind kind, Event event) {
    return (event == Event::Click && kind == ControlKind::CommandButton) ||
           (event == Event::Timer && kind == ControlKind::Timer);
}

// Where a kind's definition comes from each time the window loads. On failure `problem`
// says where and how, for the error report.
using DefinitionSource = Status (*)(WindowDefinition& out, std::string& problem);

struct KindDescription {
    FormKind kind;
    std::string_view name;  // the name its definition bears, and the error report quotes
    DefinitionSource definition;
    std::span<const HandlerBinding> handlers;
    // What the desktop is told each time Show makes this kind visible, for a window the
    // user must not miss (Windows-1252); empty for none.
    std::string_view announcement = {};
    // How far the program has got once Show makes this kind visible (0 to 1), shown on the
    // program's taskbar or dock entry; none leaves it as it is.
    std::optional<double> progress = {};
    // One sentence beside the announcement: what happened and what to do (Windows-1252);
    // empty for none.
    std::string_view announcement_body = {};
};

struct AppIdentity {
    std::string_view title;  // borne by the message box and the error report
};

struct ProgramDescription {
    AppIdentity identity;
    std::span<const KindDescription> kinds;  // kinds[i].kind is FormKind(i)
    FormKind startup;
};

}  // namespace infusotto
