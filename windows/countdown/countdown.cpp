// Handlers of the stage windows (Form2 to Form5) and the ready window (Form6).

#include "windows/countdown/countdown.h"

#include "windows/countdown/form2_layout.h"
#include "windows/countdown/form3_layout.h"
#include "windows/countdown/form4_layout.h"
#include "windows/countdown/form5_layout.h"
#include "windows/countdown/form6_layout.h"
#include "windows/countdown/stage.h"

namespace infusotto {

namespace form2 {
// Runs when the window loads and arms Timer1 for one stage. The timer is passed by name, so this
// string has to match the entry in kControls, just as the one in kHandlers does.
Status Form_Load(Forms& forms, Window& self) { return start_stage(forms, self, "Timer1"); }
// If Timer1 cannot be switched off, end_stage returns early and Form3 is not shown. Hiding this
// window is left to its button.
Status Timer1_Timer(Forms& forms, Window& self) { return end_stage(forms, self, "Timer1", Form3); }
// The first hide button also takes the selection window off the screen.
Status Command1_Click(Forms& forms, Window&) {
    // Form1 is touched only once Form2 was hidden without error. Timer1 gets no order here, so the
    // click does not itself end the stage.
    if (Status s = hide_kind(forms, Form2); !ok(s)) return s;
    return hide_kind(forms, Form1);
}
constexpr HandlerBinding kHandlers[] = {
    {"Command1", Event::Click, &Command1_Click},
    {"Form", Event::Load, &Form_Load},
    {"Timer1", Event::Timer, &Timer1_Timer},
};
// This compile-time check sees only the two tables; the timer names passed as strings to
// start_stage and end_stage are outside it.
static_assert(bindings_fit(kControls, kHandlers), "a Form2 handler is bound to a control it does not have");
}  // namespace form2

namespace form3 {
Status Form_Load(Forms& forms, Window& self) { return start_stage(forms, self, "Timer2"); }
// With 59 s a stage, this tick comes about 118 s after Form2 loaded: 59 s for Timer1, then 59 s
// for Timer2.
Status Timer2_Timer(Forms& forms, Window& self) { return end_stage(forms, self, "Timer2", Form4); }
Status Command1_Click(Forms& forms, Window&) { return hide_kind(forms, Form3); }
constexpr HandlerBinding kHandlers[] = {
    {"Command1", Event::Click, &Command1_Click},
    {"Form", Event::Load, &Form_Load},
    {"Timer2", Event::Timer, &Timer2_Timer},
};
static_assert(bindings_fit(kControls, kHandlers), "a Form3 handler is bound to a control it does not have");
}  // namespace form3

namespace form4 {
Status Form_Load(Forms& forms, Window& self) { return start_stage(forms, self, "Timer3"); }
Status Timer3_Timer(Forms& forms, Window& self) { return end_stage(forms, self, "Timer3", Form5); }
Status Command1_Click(Forms& forms, Window&) { return hide_kind(forms, Form4); }
constexpr HandlerBinding kHandlers[] = {
    {"Command1", Event::Click, &Command1_Click},
    {"Form", Event::Load, &Form_Load},
    {"Timer3", Event::Timer, &Timer3_Timer},
};
static_assert(bindings_fit(kControls, kHandlers), "a Form4 handler is bound to a control it does not have");
}  // namespace form4

namespace form5 {
Status Form_Load(Forms& forms, Window& self) { return start_stage(forms, self, "Timer4"); }
// Last link of the chain, about 4 x 59 = 236 s after Form2 loaded. Form6 has no timer, so nothing
// follows it by itself.
Status Timer4_Timer(Forms& forms, Window& self) { return end_stage(forms, self, "Timer4", Form6); }
Status Command1_Click(Forms& forms, Window&) { return hide_kind(forms, Form5); }
constexpr HandlerBinding kHandlers[] = {
    {"Command1", Event::Click, &Command1_Click},
    {"Form", Event::Load, &Form_Load},
    {"Timer4", Event::Timer, &Timer4_Timer},
};
static_assert(bindings_fit(kControls, kHandlers), "a Form5 handler is bound to a control it does not have");
}  // namespace form5

namespace form6 {
// "&Fine": the one place where the program ends itself.
Status Command1_Click(Forms& forms, Window&) { return forms.end(); }
// No Load or Timer entry, since this window starts no stage and just waits for its button.
constexpr HandlerBinding kHandlers[] = {
    {"Command1", Event::Click, &Command1_Click},
};
static_assert(bindings_fit(kControls, kHandlers), "a Form6 handler is bound to a control it does not have");
}  // namespace form6

// The span points into a namespace-scope constexpr array, which lives as long as the program, so
// callers may keep it.
std::span<const HandlerBinding> form2_handlers() { return form2::kHandlers; }
std::span<const HandlerBinding> form3_handlers() { return form3::kHandlers; }
std::span<const HandlerBinding> form4_handlers() { return form4::kHandlers; }
std::span<const HandlerBinding> form5_handlers() { return form5::kHandlers; }
std::span<const HandlerBinding> form6_handlers() { return form6::kHandlers; }

}  // namespace infusotto
