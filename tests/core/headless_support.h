#pragma once
// The program on the headless backend, and a compact picture of what is on screen.

#include <string>
#include <string_view>

#include "app/core.h"
#include "app/headless/headless_backend.h"
#include "program/infusotto.h"

namespace infusotto::testing {

struct HeadlessApp {
    explicit HeadlessApp(const ProgramDescription& program = infusotto_program()) : runtime(program, backend) {}
    // Fails the test for every breach of the backend contract that the core committed.
    ~HeadlessApp();

    HeadlessBackend backend;
    FormsRuntime runtime;
};

// One word per kind, Form1 first: "-" not loaded, "h" hidden, "S" shown, with "*" while a
// timer of the window is armed; then "ended" once the program has quit.
std::string screen(const HeadlessApp& app);

// Runs a little script of user steps separated by ";", e.g.
// "click Form1.Command1; wait 59000; hide Form2; close Form3; about cancel".
// "hide FormN" presses that stage window's hide button. Each step must be possible for
// a person at that moment, or the script fails the test.
void play(HeadlessApp& app, std::string_view script);

FormKind kind_named(std::string_view name);

}  // namespace infusotto::testing
