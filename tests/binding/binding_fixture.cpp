// Compiled by the binding tests alone, once per case: a handler table checked against a
// constant layout at compile time.

#include "app/layout.h"

namespace {

using namespace infusotto;

Status handler(Forms&, Window&) { return Status::Ok; }

constexpr ControlLayout kControls[] = {
    {.name = "Command1", .kind = ControlKind::CommandButton},
    {.name = "Label1", .kind = ControlKind::Label},
    {.name = "Timer1", .kind = ControlKind::Timer},
};

#if BINDING_CASE == 0  // every binding sound
constexpr HandlerBinding kHandlers[] = {
    {"Command1", Event::Click, &handler}, {"Timer1", Event::Timer, &handler}, {"Form", Event::Load, &handler}};
#elif BINDING_CASE == 1  // a control the window does not have
constexpr HandlerBinding kHandlers[] = {{"Command1", Event::Click, &handler}, {"Command2", Event::Click, &handler}};
#elif BINDING_CASE == 2  // a control that has no such event
constexpr HandlerBinding kHandlers[] = {{"Label1", Event::Click, &handler}};
#elif BINDING_CASE == 3  // a timer bound as a button
constexpr HandlerBinding kHandlers[] = {{"Timer1", Event::Click, &handler}};
#elif BINDING_CASE == 4  // the window's own events are its load alone
constexpr HandlerBinding kHandlers[] = {{"Form", Event::Click, &handler}};
#endif

static_assert(bindings_fit(kControls, kHandlers), "handler bound to no control of its window");

}  // namespace
