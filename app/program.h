#pragma once
// What a program hands to the forms runtime at start: its identity, the window kinds in
// order with where their definitions come from and their handlers, and the startup window.

#include <span>
#include <string>
#include <string_view>

#include "app/definition.h"
#include "app/runtime.h"

namespace infusotto {

// Where a kind's definition comes from each time the window loads. On failure `problem`
// says where and how, for the error report.
using DefinitionSource = Status (*)(WindowDefinition& out, std::string& problem);

struct KindDescription {
    FormKind kind;
    DefinitionSource definition;
    std::span<const HandlerBinding> handlers;
    // What the desktop is told each time Show makes this kind visible, for a window the
    // user must not miss (Windows-1252); empty for none.
    std::string_view announcement = {};
};

struct AppIdentity {
    std::string_view title;  // borne by the message box and the error report
};

struct ProgramDescription {
    AppIdentity identity;
    std::span<const KindDescription> kinds;  // in FormKind order
    FormKind startup;
};

}  // namespace infusotto
