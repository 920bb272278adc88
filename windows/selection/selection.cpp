// Handlers of the selection window (Form1).

#include "windows/selection/selection.h"

#include "windows/selection/developer.h"  // generated from the build settings
#include "windows/selection/form1_layout.h"

namespace infusotto {

// For the arguments A, B and C the result is "Software sviluppato dal Dott. A. Scrivimi: B o
// telefonami: C", with no full stop after the number.
std::string about_text(std::string_view name, std::string_view email, std::string_view phone) {
    std::string text = "Software sviluppato dal Dott. ";
    text.append(name).append(". Scrivimi: ").append(email).append(" o telefonami: ").append(phone);
    return text;
}

namespace form1 {
namespace {

// Every tea gets the same countdown; which one was picked is kept nowhere.
Status start_countdown(Forms& forms) { return show_kind(forms, Form2); }

}  // namespace

// The six tea buttons have a handler each, so that each has its own row in kHandlers, but all of
// them take the same path to Form2.
Status Command1_Click(Forms& forms, Window&) { return start_countdown(forms); }
Status Command2_Click(Forms& forms, Window&) { return start_countdown(forms); }
Status Command3_Click(Forms& forms, Window&) { return start_countdown(forms); }
Status Command4_Click(Forms& forms, Window&) { return start_countdown(forms); }
Status Command5_Click(Forms& forms, Window&) { return start_countdown(forms); }
Status Command6_Click(Forms& forms, Window&) { return start_countdown(forms); }

Status Command7_Click(Forms& forms, Window&) {
    // Built on the first click and reused afterwards, which is enough because its parts come from
    // the build settings and do not change while the program runs.
    static const std::string text = about_text(kDeveloperName, kDeveloperEmail, kDeveloperPhone);
    MessageBoxAnswer answer{};
    // The call needs a place for the answer even though it is not read; only a failing status is
    // reported.
    if (Status s = forms.message_box(text, MessageBoxStyle::OkCancel, answer); !ok(s))
        return forms.report(Operation::MessageBox, s);
    return Status::Ok;  // OK or Cancel, the answer changes nothing
}

constexpr HandlerBinding kHandlers[] = {
    {"Command1", Event::Click, &Command1_Click},
    {"Command2", Event::Click, &Command2_Click},
    {"Command3", Event::Click, &Command3_Click},
    {"Command4", Event::Click, &Command4_Click},
    {"Command5", Event::Click, &Command5_Click},
    {"Command6", Event::Click, &Command6_Click},
    {"Command7", Event::Click, &Command7_Click},
};

// A button renamed in the layout but not in the table is meant to stop the build here instead of
// leaving a dead button.
static_assert(bindings_fit(kControls, kHandlers), "a Form1 handler is bound to a control it does not have");

}  // namespace form1

// Gives code outside this file access to the table, which has internal linkage as a constexpr
// array.
std::span<const HandlerBinding> form1_handlers() { return form1::kHandlers; }

}  // namespace infusotto
