// The About button of the selection window, and failures on the way to the error report.

#include <gtest/gtest.h>

#include "tests/core/headless_support.h"
#include "windows/selection/developer.h"
#include "windows/selection/selection.h"

namespace infusotto::testing {
namespace {

// Drives the program through a recording headless backend and compares what it recorded: calls,
// message boxes, error reports and exit code. A test starts the runtime, sets a scene by clicks or
// a short script, and moves the backend's clock forward by hand, so stages of 59 seconds take no
// real time. The failure tests arm one backend call to fail only after the scene is set, then act
// and check both the report and the calls from the failure on. Callbacks given to the backend run
// while a box or report is waiting, which lets time and clicks arrive in the middle of it.
TEST(About, TextIsJoinedWithNothingBetweenOrAfter) {
    EXPECT_EQ(about_text("Rossi", "r@x.it", "123"),
              "Software sviluppato dal Dott. Rossi. Scrivimi: r@x.it o telefonami: 123");
    EXPECT_EQ(about_text("", "", ""), "Software sviluppato dal Dott. . Scrivimi:  o telefonami: ");
}

TEST(About, ShowsOkCancelBoxWithTheApplicationTitleAndIgnoresTheAnswer) {
    // Each answer gets a fresh app, so the count of two boxes below belongs to one answer alone.
    for (MessageBoxAnswer answer : {MessageBoxAnswer::Ok, MessageBoxAnswer::Cancel}) {
        HeadlessApp app;
        app.runtime.start();
        app.backend.answer_with([answer](const auto&) { return answer; });
        const auto before = screen(app);
        ASSERT_TRUE(app.backend.click(Form1, "Command7"));
        ASSERT_TRUE(app.backend.click(Form1, "Command7"));  // and again

        ASSERT_EQ(app.backend.message_boxes().size(), 2u);
        for (const auto& box : app.backend.message_boxes()) {
            EXPECT_EQ(box.text, about_text(kDeveloperName, kDeveloperEmail, kDeveloperPhone));
            EXPECT_EQ(box.title, "Infusotto");
            EXPECT_EQ(box.style, MessageBoxStyle::OkCancel);
        }
        EXPECT_EQ(screen(app), before);
        EXPECT_TRUE(app.backend.error_reports().empty());
    }
}

TEST(About, TicksGoOnWhileTheBoxWaits) {
    HeadlessApp app;
    app.runtime.start();
    play(app, "click Form1.Command1; wait 50000");
    // The user reads the box for twenty seconds; the stage ends meanwhile.
    app.backend.answer_with([&](const auto&) {
        // The box opens at 50,000 ms and this moves the clock to 70,000 ms, so the tick due at
        // 59,000 ms falls inside the wait.
        app.backend.advance(20'000);
        return MessageBoxAnswer::Cancel;
    });
    ASSERT_TRUE(app.backend.click(Form1, "Command7"));
    EXPECT_EQ(screen(app), "S S S* - - -");
    // The next window is stamped with the tick's own time, 59,000 ms; had the tick been held until
    // the answer, it would read 70,000.
    EXPECT_EQ(app.backend.shown().back().at_ms, 59'000u);
}

// A failing operation goes to the error report; nothing of the handler runs after it.
struct FailureCase {
    const char* name;
    const char* before;  // script that sets the scene
    HeadlessBackend::Call call;
    // How many calls of that kind succeed before one fails: hiding Form2 also hides Form1, so 0
    // fails on Form2 and 1 fails on Form1.
    int skip;
    const char* action;
    std::vector<std::string> calls_from_failure;  // the backend calls from the failing one on
    const char* operation;                        // named in the report
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase; without it a failing case is printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class Failures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failures, GoToTheErrorReportWithNoLaterStep) {
    const auto& c = GetParam();
    HeadlessApp app;
    app.runtime.start();
    play(app, c.before);
    // Armed after the scene has played, because the scene may make the same kind of call: in
    // tick_show_fails the first click already shows a window.
    app.backend.fail(c.call, Status::OutOfMemory, c.skip);
    // Calls made by the scene lie before this index and are left out of the comparison.
    const std::size_t mark = app.backend.calls().size();
    play(app, c.action);

    std::vector<std::string> calls(app.backend.calls().begin() + static_cast<std::ptrdiff_t>(mark),
                                   app.backend.calls().end());
    auto failed = std::find_if(calls.begin(), calls.end(), [](const auto& s) { return s.ends_with(" failed"); });
    ASSERT_NE(failed, calls.end());
    // Drops the action's successful calls and keeps the failed one as the first entry.
    calls.erase(calls.begin(), failed);
    // After the report only the runtime's own tidying up: windows destroyed, then quit.
    std::erase_if(calls, [](const auto& s) { return s.starts_with("destroy ") || s.starts_with("disarm "); });
    EXPECT_EQ(calls, c.calls_from_failure);

    ASSERT_EQ(app.backend.error_reports().size(), 1u);
    const std::string& report = app.backend.error_reports().front();
    EXPECT_NE(report.find("7"), std::string::npos) << report;
    EXPECT_NE(report.find("Memoria esaurita"), std::string::npos) << report;
    EXPECT_NE(report.find(c.operation), std::string::npos) << report;
    EXPECT_EQ(app.backend.exit_code(), 1);
    EXPECT_EQ(screen(app), "- - - - - - ended");
}

using Call = HeadlessBackend::Call;
// "progress none" is expected just in the rows whose scene has already clicked Command1. Failures
// to create a window or arm its timer are reported as "Show", the operation that led to the load.
const FailureCase kFailures[] = {
    {"first_hide_fails_selection_stays", "click Form1.Command1", Call::HideWindow, 0, "hide Form2",
     {"hide Form2 failed", "error_report", "progress none", "quit 1"}, "Hide"},
    {"second_hide_of_first_button_fails", "click Form1.Command1", Call::HideWindow, 1, "hide Form2",
     {"hide Form1 failed", "error_report", "progress none", "quit 1"}, "Hide"},
    {"tea_button_show_fails", "", Call::ShowWindow, 0, "click Form1.Command1",
     {"show Form2 failed", "error_report", "quit 1"}, "Show"},
    {"tea_button_load_fails", "", Call::CreateWindow, 0, "click Form1.Command1",
     {"create_window Form2 failed", "error_report", "quit 1"}, "Show"},
    // The load's timer cannot be armed: Form_Load does not run, nothing is shown.
    {"load_arm_fails", "", Call::ArmTimer, 0, "click Form1.Command1",
     {"arm Form2.Timer1 59000 failed", "error_report", "quit 1"}, "Show"},
    {"next_stage_arm_fails", "click Form1.Command1", Call::ArmTimer, 0, "wait 59000",
     {"arm Form3.Timer2 59000 failed", "error_report", "progress none", "quit 1"}, "Show"},
    {"tick_show_fails", "click Form1.Command1", Call::ShowWindow, 0, "wait 59000",
     {"show Form3 failed", "error_report", "progress none", "quit 1"}, "Show"},
    {"about_box_fails", "", Call::MessageBox, 0, "click Form1.Command7",
     {"message_box failed", "error_report", "quit 1"}, "MsgBox"},
};

// The row's name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Selection, Failures, ::testing::ValuesIn(kFailures),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Failures, NoEventIsHandledAfterTheReport) {
    HeadlessApp app;
    app.runtime.start();
    play(app, "click Form1.Command1");
    app.backend.fail(Call::ShowWindow, Status::OutOfMemory);
    app.backend.advance(59'000);
    const auto calls = app.backend.calls().size();
    // Long enough for ten more periods of 59 seconds, so a timer still being served would add
    // calls.
    app.backend.advance(600'000);
    EXPECT_FALSE(app.backend.click(Form1, "Command1"));
    EXPECT_EQ(app.backend.calls().size(), calls);
}

// The report waits for the user, and meanwhile the user clicks and time passes: the
// core handles none of it.
TEST(Failures, NoEventIsHandledWhileTheReportWaits) {
    HeadlessApp app;
    app.runtime.start();
    play(app, "click Form1.Command1");
    app.backend.fail(Call::ShowWindow, Status::OutOfMemory);  // Form3's show at 59 s
    // Stays 0 unless the callback runs, which the check after the clock has moved relies on.
    std::size_t calls_at_report = 0;
    app.backend.while_report_waits([&] {
        calls_at_report = app.backend.calls().size();
        // True means that the backend delivered the click; the unchanged call count below shows
        // that the core did nothing with it.
        EXPECT_TRUE(app.backend.click(Form1, "Command7"));  // About
        EXPECT_TRUE(app.backend.click(Form2, "Command1"));  // hide
        app.backend.advance(59'000);                                  // Form3's tick
        EXPECT_EQ(app.backend.calls().size(), calls_at_report);
    });
    // The tick at 59 s fails to show Form3, so the callback above runs inside this call.
    app.backend.advance(59'000);
    ASSERT_NE(calls_at_report, 0u);
    EXPECT_TRUE(app.backend.message_boxes().empty());
    EXPECT_EQ(app.backend.error_reports().size(), 1u);
    EXPECT_EQ(app.backend.exit_code(), 1);
}

}  // namespace
}  // namespace infusotto::testing
