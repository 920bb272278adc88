// The countdown chain and the ends of the program, played as a user would on the
// headless backend.

#include <gtest/gtest.h>

#include "app/core.h"
#include "design/layouts.h"
#include "program/stored_definitions.h"
#include "tests/core/headless_support.h"

namespace infusotto::testing {
namespace {

TEST(Countdown, UndisturbedRunShowsEachWindowOnTheDot) {
    HeadlessApp app;
    app.runtime.start();
    app.backend.advance(5'000);
    play(app, "click Form1.Command1");

    // A moment before each tick nothing new is there; at the tick it is.
    const FormKind chain[] = {Form3, Form4, Form5, Form6};
    for (FormKind next : chain) {
        app.backend.advance(58'999);
        EXPECT_FALSE(app.backend.has_window(next)) << name_of(next);
        app.backend.advance(1);
        EXPECT_TRUE(app.backend.visible(next)) << name_of(next);
        EXPECT_EQ(app.backend.front(), next);
    }
    std::vector<std::pair<FormKind, std::uint64_t>> shown;
    for (const auto& s : app.backend.shown()) shown.emplace_back(s.kind, s.at_ms);
    const std::vector<std::pair<FormKind, std::uint64_t>> expected = {
        {Form1, 0},       {Form2, 5'000},   {Form3, 64'000},
        {Form4, 123'000}, {Form5, 182'000}, {Form6, 241'000},
    };
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(screen(app), "S S S S S S");

    // After the fourth tick nothing counts, and the ready window is not shown again.
    app.backend.advance(10 * 59'000);
    EXPECT_EQ(app.backend.shown().size(), expected.size());
}

TEST(Countdown, EveryTeaButtonStartsTheSameCountdown) {
    for (const char* button : {"Command1", "Command2", "Command3", "Command4", "Command5", "Command6"}) {
        SCOPED_TRACE(button);
        HeadlessApp app;
        app.runtime.start();
        ASSERT_TRUE(app.backend.click(Form1, button));
        EXPECT_EQ(screen(app), "S S* - - - -");
        EXPECT_EQ(app.backend.due_ms(Form2, "Timer1"), 59'000u);
    }
}

struct Scenario {
    const char* name;
    const char* script;
    const char* screen;
};

void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

class Scenarios : public ::testing::TestWithParam<Scenario> {};

TEST_P(Scenarios, EndsOnTheExpectedScreen) {
    HeadlessApp app;
    app.runtime.start();
    play(app, GetParam().script);
    EXPECT_EQ(screen(app), GetParam().screen);
}

// Times in ms from the start; every click at the time the waits before it add up to.
const Scenario kScenarios[] = {
    {"start", "", "S - - - - -"},
    {"first_hide_button_also_hides_selection", "click Form1.Command1; hide Form2", "h h* - - - -"},
    {"hidden_stage_stays_hidden_and_next_comes_on_time", "click Form1.Command1; hide Form2; wait 59000", "h h S* - - -"},
    {"hidden_windows_do_not_stop_the_chain", "click Form1.Command1; hide Form2; wait 59000; hide Form3; wait 177000",
     "h h h S S S"},
    {"later_hide_buttons_hide_only_their_window", "click Form1.Command2; wait 59000; hide Form3; wait 59000",
     "S S h S* - -"},
    {"fourth_stage_hide_button", "click Form1.Command2; wait 177000; hide Form5; wait 59000", "S S S S h S"},
    {"close_before_tick_stops_the_chain", "click Form1.Command1; wait 30000; close Form2; wait 300000",
     "S - - - - -"},
    {"close_third_stage_before_tick", "click Form1.Command1; wait 120000; close Form4; wait 300000", "S S S - - -"},
    {"close_after_tick_changes_nothing", "click Form1.Command1; wait 59000; close Form2; wait 177000",
     "S - S S S S"},
    {"tea_during_run_neither_restarts_nor_delays", "click Form1.Command1; wait 30000; click Form1.Command5; wait 29000",
     "S S S* - - -"},
    {"tea_after_form2_closed_starts_a_new_stage", "click Form1.Command1; wait 69000; close Form2; click Form1.Command3",
     "S S* S* - - -"},
    // Form3's own stage still counts and shows Form4 at 118 s; the new stage 1 ends at
    // 128 s and only brings Form3 forward.
    {"new_run_stops_at_first_loaded_window",
     "click Form1.Command1; wait 69000; close Form2; click Form1.Command3; wait 49000; wait 10000", "S S S S* - -"},
    {"new_run_old_chain_still_finishes",
     "click Form1.Command1; wait 69000; close Form2; click Form1.Command3; wait 300000", "S S S S S S"},
    {"full_new_run_after_all_stages_closed",
     "click Form1.Command1; wait 236000; close Form2; close Form3; close Form4; close Form5; close Form6;"
     "click Form1.Command6; wait 236000",
     "S S S S S S"},
    {"closed_selection_window_is_loaded_hidden_by_first_hide", "click Form1.Command1; close Form1; hide Form2",
     "h h* - - - -"},
    {"selection_window_closed_during_run", "click Form1.Command1; close Form1; wait 236000", "- S S S S S"},
    {"closing_selection_before_tea_ends_program", "close Form1", "- - - - - - ended"},
    {"fine_ends_with_hidden_windows", "click Form1.Command1; hide Form2; wait 59000; hide Form3; wait 177000; click Form6.Command1",
     "- - - - - - ended"},
    {"fine_ends_with_everything_shown", "click Form1.Command1; wait 236000; click Form6.Command1", "- - - - - - ended"},
    {"last_loaded_window_closing_ends",
     "click Form1.Command1; wait 236000; close Form6; close Form5; close Form4; close Form3; close Form2; close Form1",
     "- - - - - - ended"},
    // Nothing on screen and nothing counting: no event can ever come, so the program ends
    // as if its last window had been closed.
    {"stage_2_closed_with_the_rest_hidden_ends", "click Form1.Command1; hide Form2; wait 59000; close Form3",
     "- - - - - - ended"},
    {"ready_window_closed_with_the_rest_hidden_ends",
     "click Form1.Command1; hide Form2; wait 59000; hide Form3; wait 59000; hide Form4; wait 59000; hide Form5;"
     "wait 59000; close Form6",
     "- - - - - - ended"},
    {"first_hide_button_after_its_tick_with_stage_2_closed_ends",
     "click Form1.Command1; wait 59000; close Form3; hide Form2", "- - - - - - ended"},
    // While a stage counts, hidden windows keep the program running and the next one comes.
    {"hidden_counting_stage_keeps_the_program_running",
     "click Form1.Command1; hide Form2; wait 59000; hide Form3; wait 58999", "h h h* - - -"},
    {"windows_closed_with_a_hidden_stage_counting_keep_running",
     "click Form1.Command1; wait 59000; hide Form3; close Form1; close Form2; wait 58999", "- - h* - - -"},
    {"and_its_next_stage_comes_on_time",
     "click Form1.Command1; wait 59000; hide Form3; close Form1; close Form2; wait 59000", "- - h S* - -"},
    {"ready_window_closed_not_shown_again", "click Form1.Command1; wait 236000; close Form6; wait 600000",
     "S S S S S -"},
    {"about_answers_change_nothing", "click Form1.Command1; about ok; about cancel; wait 59000", "S S S* - - -"},
};

INSTANTIATE_TEST_SUITE_P(Countdown, Scenarios, ::testing::ValuesIn(kScenarios),
                         [](const auto& p) { return std::string(p.param.name); });

// The ready window is announced as Show makes it visible, each time a run brings it;
// the stage windows never are.
TEST(Countdown, TheReadyWindowAloneIsAnnouncedAsItIsShown) {
    HeadlessApp app;
    app.runtime.start();
    play(app, "click Form1.Command1; wait 236000; close Form6; close Form5; close Form4; close Form3; close Form2;"
              "click Form1.Command2; wait 236000");
    std::vector<std::string> announced;
    const auto& calls = app.backend.calls();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (!calls[i].starts_with("announce ")) continue;
        announced.push_back(calls[i]);
        EXPECT_EQ(calls[i - 1], "show Form6") << "announced at call " << i;
    }
    EXPECT_EQ(announced, std::vector<std::string>(2, "announce Form6 Il tuo tea \xE8 PRONTO!!!"));
}

// The taskbar entry follows the brew a quarter at a time and is cleared when the program
// ends, by "Fine" as by the last close box; a run that never brewed leaves it alone.
TEST(Countdown, ProgressFollowsTheStagesAndIsClearedAtTheEnd) {
    const struct {
        const char* script;
        std::vector<std::string> progress;
    } cases[] = {
        {"click Form1.Command1; wait 236000; click Form6.Command1",
         {"progress 0", "progress 0.25", "progress 0.5", "progress 0.75", "progress 1", "progress none"}},
        {"click Form1.Command3; wait 59000; close Form1; close Form2; close Form3",
         {"progress 0", "progress 0.25", "progress none"}},
        {"about ok; close Form1", {}},
    };
    for (const auto& c : cases) {
        HeadlessApp app;
        app.runtime.start();
        play(app, c.script);
        std::vector<std::string> progress;
        for (const auto& call : app.backend.calls())
            if (call.starts_with("progress ")) progress.push_back(call);
        EXPECT_EQ(progress, c.progress) << c.script;
        EXPECT_TRUE(app.backend.contract_breaches().empty()) << c.script;
        EXPECT_TRUE(app.backend.exit_code().has_value()) << c.script;
    }
}

TEST(Countdown, TeaButtonBringsTheOneForm2ToTheFront) {
    HeadlessApp app;
    app.runtime.start();
    play(app, "click Form1.Command1; wait 59000");
    EXPECT_EQ(app.backend.front(), Form3);
    Window* first = nullptr;
    ASSERT_EQ(app.runtime.registry().take(Form2, first), Status::Ok);
    play(app, "click Form1.Command2");
    EXPECT_EQ(app.backend.front(), Form2);
    Window* second = nullptr;
    ASSERT_EQ(app.runtime.registry().take(Form2, second), Status::Ok);
    EXPECT_EQ(first, second);
    EXPECT_EQ(app.backend.due_ms(Form3, "Timer2"), 118'000u);
}

TEST(Countdown, ReloadedWindowStartsFromItsDefinitionAndRunsFormLoadAgain) {
    HeadlessApp app;
    app.runtime.start();
    play(app, "click Form1.Command1; wait 1000; close Form2");
    Window* before = nullptr;
    ASSERT_EQ(app.runtime.registry().take(Form2, before), Status::Ok);
    EXPECT_FALSE(app.runtime.loaded(Form2));

    play(app, "wait 1000; click Form1.Command1");
    Window* after = nullptr;
    ASSERT_EQ(app.runtime.registry().take(Form2, after), Status::Ok);
    EXPECT_EQ(before, after);
    WindowDefinition designed = make_definition(design_layout(Form2));
    ASSERT_TRUE(describe_pictures(designed, stored_pictures(Form2), infusotto_program().pictures));
    EXPECT_EQ(*app.backend.definition(Form2), designed);
    EXPECT_EQ(app.backend.due_ms(Form2, "Timer1"), 2'000u + 59'000u);
    // Each load arms the timer from the definition; Form_Load's same settings keep its count.
    const auto& calls = app.backend.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "arm Form2.Timer1 59000"), 2);
}

}  // namespace
}  // namespace infusotto::testing
