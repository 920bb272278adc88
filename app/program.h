#pragma once
// The program description handed to the forms runtime at start: identity, the window
// kinds in order with their definitions and handlers, and the startup window.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/definition.h"
#include "app/layouts.h"
#include "app/runtime.h"

namespace infusotto {

enum class Event : std::uint8_t { Click, Timer, Load };

// One handler bound to an event of a control; a window's own load is bound to the
// control name "Form", so the handler's name joins the two (Form_Load, Command1_Click).
struct HandlerBinding {
    std::string_view control;
    Event event;
    Handler handler;
};

// Where a kind's definition comes from each time the window loads. On failure `problem`
// says where and how, for the error report.
using DefinitionSource = Status (*)(WindowDefinition& out, std::string& problem);

struct KindDescription {
    FormKind kind;
    DefinitionSource definition;
    std::span<const HandlerBinding> handlers;
};

struct AppIdentity {
    std::string_view title;
    std::string_view executable;
    std::uint16_t locale;
    std::uint16_t second_locale;
};

struct ProgramDescription {
    AppIdentity identity;
    std::span<const KindDescription> kinds;  // in FormKind order
    FormKind startup;
};

// This program's description, built from the window kinds' own tables.
const ProgramDescription& infusotto_program();

}  // namespace infusotto
