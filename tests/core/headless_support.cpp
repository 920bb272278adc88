/*
 * Drives the program under test with short text scripts and renders its windows as one line of
 * text. A script step is split into a verb and an argument, the window name is looked up, and the
 * step becomes a call on the headless backend, which answers whether a person could have done it.
 * A refused step is reported together with the rendered screen. Failures are recorded without
 * stopping, so the rest of a script still runs.
 */
#include "tests/core/headless_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace infusotto::testing {

// An unknown name fails the test, but a kind still has to be returned, so the caller goes on with
// Form1.
FormKind kind_named(std::string_view name) {
    for (std::size_t i = 0; i < kFormKindCount; ++i)
        if (name_of(static_cast<FormKind>(i)) == name) return static_cast<FormKind>(i);
    ADD_FAILURE() << "no window kind " << name;
    return Form1;
}

HeadlessApp::~HeadlessApp() {
    for (const std::string& breach : backend.contract_breaches()) ADD_FAILURE() << "backend contract broken: " << breach;
}

std::string screen(const HeadlessApp& app) {
    std::string out;
    for (std::size_t i = 0; i < kFormKindCount; ++i) {
        const auto kind = static_cast<FormKind>(i);
        if (!out.empty()) out += ' ';
        if (!app.backend.has_window(kind))
            out += '-';
        else
            out += app.backend.visible(kind) ? 'S' : 'h';
        if (app.backend.any_timer_armed(kind)) out += '*';
    }
    if (app.backend.exit_code()) out += " ended";
    return out;
}

void play(HeadlessApp& app, std::string_view script) {
    std::istringstream steps{std::string(script)};
    std::string step;
    while (std::getline(steps, step, ';')) {
        std::istringstream words(step);
        std::string verb, arg;
        words >> verb >> arg;
        if (verb.empty()) continue;
        bool done = true;
        if (verb == "click") {
            // "Form1.Command7" splits at index 5 into window "Form1" and control "Command7".
            const auto dot = arg.find('.');
            done = app.backend.click(kind_named(arg.substr(0, dot)), arg.substr(dot + 1));
        } else if (verb == "hide") {
            done = app.backend.click(kind_named(arg), "Command1");
        } else if (verb == "close") {
            done = app.backend.press_close_box(kind_named(arg));
        } else if (verb == "wait") {
            app.backend.advance(std::stoull(arg));
        } else if (verb == "about") {
            const auto answer = arg == "cancel" ? MessageBoxAnswer::Cancel : MessageBoxAnswer::Ok;
            app.backend.answer_with([answer](const auto&) { return answer; });
            done = app.backend.click(Form1, "Command7");
        } else {
            ADD_FAILURE() << "unknown step " << step;
        }
        if (!done) ADD_FAILURE() << "a person could not do: " << step << " (screen " << screen(app) << ")";
    }
}

}  // namespace infusotto::testing
