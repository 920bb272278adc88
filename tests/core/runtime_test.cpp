// The rules of the runtime core, on small programs made for the purpose.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/layout.h"
#include "design/layouts.h"
#include "tests/core/headless_support.h"
#include "windows/countdown/stage.h"

namespace infusotto::testing {
namespace {

using enum ControlKind;

// A test window: three buttons that work on its timers, and timers of every setting.
constexpr ControlLayout kProbeControls[] = {
    {.name = "Command1", .kind = CommandButton, .caption = "&Interval", .tab_index = 2},
    {.name = "Command2", .kind = CommandButton, .caption = "&On", .tab_index = 0},
    {.name = "Command3", .kind = CommandButton, .caption = "O&ff", .tab_index = 4},
    {.name = "Ticking", .kind = Timer, .interval = 1'000},
    {.name = "NoInterval", .kind = Timer},
    {.name = "Off", .kind = Timer, .enabled = false, .interval = 1'000},
    {.name = "Text1", .kind = TextBox, .caption = "x", .tab_index = 1},
    {.name = "Label1", .kind = Label, .caption = "y", .tab_index = 3},
};
// The name must be Form1 because a definition has to carry the name of the kind it is registered
// under; the definition_of_another_name case below shows the refusal. A layout standing in for
// another kind needs that kind's name.
constexpr WindowLayout kProbe = {.name = "Form1", .caption = "probe", .back_color = {},
                                 .client = {0, 0, 1500, 1500},
                                 .controls = kProbeControls};
// Windows with no controls and so no timers: once hidden, nothing in them can keep the program
// alive. Entry i belongs to Form(i + 2), so kEmpty[0] is Form2 and kEmpty[4] is Form6.
constexpr WindowLayout kEmpty[] = {
    {.name = "Form2", .caption = "", .back_color = {}, .client = {}, .controls = {}},
    {.name = "Form3", .caption = "", .back_color = {}, .client = {}, .controls = {}},
    {.name = "Form4", .caption = "", .back_color = {}, .client = {}, .controls = {}},
    {.name = "Form5", .caption = "", .back_color = {}, .client = {}, .controls = {}},
    {.name = "Form6", .caption = "", .back_color = {}, .client = {}, .controls = {}},
};

// Handlers are plain function pointers with no state of their own, so they all write to this one
// list. Each test that reads it must clear it first, in SetUp or by hand, or it sees the events of
// an earlier test.
std::vector<std::string> g_events;  // what the probe's handlers saw

// Appends the window's name and the event, as in "Form1 Ticking". It returns Ok so that a handler
// can pass the result straight on as its own.
Status record(Forms&, Window& self, const char* what) {
    g_events.push_back(std::string(name_of(self.kind())) + " " + what);
    return Status::Ok;
}
Status Ticking_Timer(Forms& f, Window& w) { return record(f, w, "Ticking"); }
Status NoInterval_Timer(Forms& f, Window& w) { return record(f, w, "NoInterval"); }
Status Off_Timer(Forms& f, Window& w) { return record(f, w, "Off"); }
Status Form_Load(Forms& f, Window& w) { return record(f, w, "Load"); }
// 400 differs from the 1'000 of the layout, so a test can tell from a due time which of the two
// intervals is in force.
Status Command1_Click(Forms& f, Window& w) { return f.set_interval(w, "Ticking", 400); }
Status Command2_Click(Forms& f, Window& w) { return f.set_enabled(w, "Ticking", true); }
Status Command3_Click(Forms& f, Window& w) { return f.set_enabled(w, "Ticking", false); }

// Handlers are bound by control name and event. "Form" stands for the window itself, which is how
// the Load event is bound without a control of that name.
constexpr HandlerBinding kProbeHandlers[] = {
    {"Ticking", Event::Timer, &Ticking_Timer}, {"NoInterval", Event::Timer, &NoInterval_Timer},
    {"Off", Event::Timer, &Off_Timer},         {"Form", Event::Load, &Form_Load},
    {"Command1", Event::Click, &Command1_Click}, {"Command2", Event::Click, &Command2_Click},
    {"Command3", Event::Click, &Command3_Click},
};

// The layout is a template argument, so each layout gets a function of its own with the plain
// signature that a kind's definition pointer needs. The argument must be an object with static
// storage, as the constexpr layouts at namespace scope are.
template <const WindowLayout& layout>
Status from_layout(WindowDefinition& out, std::string&) {
    out = make_definition(layout);
    return Status::Ok;
}
// Stands in for a definition that cannot be decoded. The text put in problem is expected back in
// the report, after the name of the window it was meant for.
Status unreadable(WindowDefinition&, std::string& problem) {
    problem = "offset 4: manca il numero dei controlli";
    return Status::InvalidFormat;
}

// A program whose parts a test can alter. Change kinds or startup first and call description()
// afterwards, and keep this object alive as long as the app that runs on it.
struct ProbeProgram {
    // The order matters: the kinds must stand in FormKind order, and swapping two of them gets the
    // program refused at start. Tests therefore reach a window by index, with kinds[0] as Form1
    // and kinds[3] as Form4.
    std::vector<KindDescription> kinds = {
        {Form1, "Form1", &from_layout<kProbe>, kProbeHandlers},
        {Form2, "Form2", &from_layout<kEmpty[0]>, {}},
        {Form3, "Form3", &from_layout<kEmpty[1]>, {}},
        {Form4, "Form4", &from_layout<kEmpty[2]>, {}},
        {Form5, "Form5", &from_layout<kEmpty[3]>, {}},
        {Form6, "Form6", &from_layout<kEmpty[4]>, {}},
    };
    FormKind startup = Form1;
    ProgramDescription description() const {
        return {.identity = {.title = "Probe"},
                .kinds = kinds,
                .startup = startup};
    }
};

// The members are built in the order they are declared, and each uses the one before it: the
// description comes from probe, and the app runs the description. Reordering them would read an
// object that does not exist yet.
class Runtime : public ::testing::Test {
protected:
    // This runs after the members are built but before the test body calls start(), so the first
    // event in the list belongs to the test itself.
    void SetUp() override { g_events.clear(); }
    ProbeProgram probe;
    ProgramDescription program = probe.description();
    HeadlessApp app{program};
};

TEST_F(Runtime, StartLoadsAndShowsTheStartupWindowWithFocusByTabIndex) {
    app.runtime.start();
    EXPECT_EQ(g_events, std::vector<std::string>{"Form1 Load"});
    EXPECT_TRUE(app.backend.visible(Form1));
    EXPECT_EQ(app.backend.initial_focus(Form1), "Command2");
    // Labels take no focus; the order runs by TabIndex, not by definition order.
    EXPECT_EQ(app.backend.tab_order(Form1), (std::vector<std::string>{"Command2", "Text1", "Command1", "Command3"}));
    for (FormKind k : {Form2, Form6}) EXPECT_FALSE(app.runtime.created(k));
}

TEST_F(Runtime, TimerDefaultsAndPeriodicTicks) {
    app.runtime.start();
    // The 1'000 ms timer ticks at 1'000, 2'000 and 3'000; the next tick, at 4'000, lies beyond the
    // 3'500 ms.
    app.backend.advance(3'500);
    // No Enabled given: on, ticking every interval. No Interval: never. Enabled 0: never.
    EXPECT_EQ(g_events, (std::vector<std::string>{"Form1 Load", "Form1 Ticking", "Form1 Ticking", "Form1 Ticking"}));
    // Being enabled and being armed are separate things: this timer reports itself as on, yet the
    // backend holds no due time for it.
    EXPECT_EQ(app.runtime.timer_enabled(Form1, "NoInterval"), true);
    EXPECT_EQ(app.runtime.timer_enabled(Form1, "Off"), false);
    EXPECT_FALSE(app.backend.due_ms(Form1, "NoInterval"));
}

TEST_F(Runtime, NewIntervalRestartsTheCountSwitchingOnAgainDoesNot) {
    app.runtime.start();
    app.backend.advance(700);
    play(app, "click Form1.Command2");  // already on: keeps counting from 0
    EXPECT_EQ(app.backend.due_ms(Form1, "Ticking"), 1'000u);
    // The clock stands at 700, so a changed interval gives 700 + 400 = 1'100 and drops the old due
    // time of 1'000.
    play(app, "click Form1.Command1");  // 400 ms from now
    EXPECT_EQ(app.backend.due_ms(Form1, "Ticking"), 1'100u);
    // The clock is now at 800. A restart would move the due time to 1'200; it stays at 1'100
    // because the value did not change.
    play(app, "wait 100; click Form1.Command1");  // the same 400 again: the count goes on
    EXPECT_EQ(app.backend.due_ms(Form1, "Ticking"), 1'100u);
    // Switched off at 800, before the tick due at 1'100, so nothing is recorded. The wait then
    // takes the clock to 5'800.
    play(app, "click Form1.Command3; wait 5000");
    EXPECT_EQ(g_events, std::vector<std::string>{"Form1 Load"});
    // The interval of 400 outlives the time spent switched off: the new due time is 6'200, not
    // 6'800.
    play(app, "click Form1.Command2");  // on again: a full interval from now
    EXPECT_EQ(app.backend.due_ms(Form1, "Ticking"), 5'800u + 400u);
}

TEST_F(Runtime, UnknownTimerIsAStatusNotACrash) {
    app.runtime.start();
    Window* form1 = nullptr;
    // take() hands out the window object whether or not the window is loaded; Form2 below comes
    // back with Ok and is still unloaded.
    ASSERT_EQ(app.runtime.registry().take(Form1, form1), Status::Ok);
    EXPECT_EQ(app.runtime.set_enabled(*form1, "Nope", true), Status::ControlNotFound);
    // Command1 exists but is a button, and it gets the same status as a name that is not there at
    // all.
    EXPECT_EQ(app.runtime.set_interval(*form1, "Command1", 5), Status::ControlNotFound);
    Window* form2 = nullptr;
    ASSERT_EQ(app.runtime.registry().take(Form2, form2), Status::Ok);
    // Form2 has no control called Ticking either, so this also fixes which status wins: an
    // unloaded window is reported before the name is.
    EXPECT_EQ(app.runtime.set_enabled(*form2, "Ticking", true), Status::InvalidCall);  // not loaded
}

TEST_F(Runtime, CloseBoxUnloadsStopsTimersAndTheNextShowRebuilds) {
    app.runtime.start();
    play(app, "click Form1.Command1");  // a handler changed the interval
    Window* form2 = nullptr;
    ASSERT_EQ(app.runtime.registry().take(Form2, form2), Status::Ok);
    ASSERT_EQ(app.runtime.show(*form2), Status::Ok);  // keeps the program alive
    play(app, "close Form1; wait 10000");
    EXPECT_EQ(g_events, std::vector<std::string>{"Form1 Load"});
    // Closing unloads the window but leaves it created, so created() cannot be used to ask whether
    // a window is loaded.
    EXPECT_TRUE(app.runtime.created(Form1));

    Window* form1 = nullptr;
    ASSERT_EQ(app.runtime.registry().take(Form1, form1), Status::Ok);
    ASSERT_EQ(app.runtime.show(*form1), Status::Ok);
    // Had the 400 ms survived the unload, this second would hold ticks at 400 and 800. The single
    // tick expected is the one at 1'000, and the second Load shows that the handler runs again on
    // a rebuild.
    app.backend.advance(1'000);  // the design interval again, not the 400 ms set before
    EXPECT_EQ(g_events, (std::vector<std::string>{"Form1 Load", "Form1 Load", "Form1 Ticking"}));
}

TEST_F(Runtime, HideLoadsHiddenAndAHiddenWindowLivesWhileItsTimerCounts) {
    app.runtime.start();
    Window* form1 = nullptr;
    ASSERT_EQ(app.runtime.registry().take(Form1, form1), Status::Ok);
    ASSERT_EQ(app.runtime.hide(*form1), Status::Ok);
    EXPECT_FALSE(app.backend.press_close_box(Form1));  // no close box on a hidden window
    app.backend.advance(2'000);  // its ticks are events: after each one it can still be reached
    EXPECT_EQ(g_events, (std::vector<std::string>{"Form1 Load", "Form1 Ticking", "Form1 Ticking"}));
    // An empty exit code means the program is still running, although no window is on screen.
    EXPECT_FALSE(app.backend.exit_code());

    Window* form2 = nullptr;
    ASSERT_EQ(app.runtime.registry().take(Form2, form2), Status::Ok);
    // Hiding a window that was never loaded loads it without showing it.
    ASSERT_EQ(app.runtime.hide(*form2), Status::Ok);
    EXPECT_TRUE(app.runtime.loaded(Form2));
    EXPECT_FALSE(app.runtime.visible(Form2));
    ASSERT_EQ(app.runtime.show(*form1), Status::Ok);
    // Form2 is hidden and has no timer: with Form1 closed nothing can reach the program.
    play(app, "close Form1");
    // The program ends with the normal code 0, and the hidden Form2 is torn down with it.
    EXPECT_EQ(app.backend.exit_code(), 0);
    EXPECT_FALSE(app.backend.has_window(Form2));
}

// Two timers due at the same moment: the first one's handler switches the second off
// after the backend has posted the second one's tick.
constexpr ControlLayout kPairControls[] = {
    {.name = "First", .kind = Timer, .interval = 1'000},
    {.name = "Second", .kind = Timer, .interval = 1'000},
};
constexpr WindowLayout kPair = {.name = "Form1", .caption = "pair", .back_color = {},
                                .client = {0, 0, 1500, 1500},
                                .controls = kPairControls};
// The result of record() is dropped here because the status that matters is that of switching the
// other timer off.
Status First_Timer(Forms& f, Window& w) {
    record(f, w, "First");
    return f.set_enabled(w, "Second", false);
}
Status Second_Timer(Forms& f, Window& w) { return record(f, w, "Second"); }
constexpr HandlerBinding kPairHandlers[] = {{"First", Event::Timer, &First_Timer},
                                            {"Second", Event::Timer, &Second_Timer}};

TEST(TimerRules, ATickOnItsWayWhenItsTimerIsSwitchedOffIsDropped) {
    g_events.clear();
    ProbeProgram probe;
    probe.kinds[0] = {Form1, "Form1", &from_layout<kPair>, kPairHandlers};
    const auto program = probe.description();
    HeadlessApp app(program);
    app.runtime.start();
    // Both timers fall due at 1'000. First runs and switches Second off, so the tick already
    // posted for Second must not reach its handler; at 2'000 and 3'000 only First is still armed.
    app.backend.advance(3'000);
    EXPECT_EQ(g_events, (std::vector<std::string>{"Form1 First", "Form1 First", "Form1 First"}));
    EXPECT_EQ(app.runtime.timer_enabled(Form1, "Second"), false);
}

// What a kind announces is the program's to say: the core hands it over at every show
// that succeeds, never at a hide or a failed show.
TEST(Announcement, GoesWithEachSuccessfulShowOfTheMarkedKind) {
    g_events.clear();
    ProbeProgram probe;
    // The last byte lies outside ASCII and is expected back unaltered in the announce calls below.
    probe.kinds[1].announcement = "pronto \xE8";
    const auto program = probe.description();
    HeadlessApp app(program);
    app.runtime.start();
    Window* form2 = nullptr;
    ASSERT_EQ(app.runtime.registry().take(Form2, form2), Status::Ok);
    ASSERT_EQ(app.runtime.hide(*form2), Status::Ok);
    // The failure is spent on the next show: that call returns SystemError and the one after it
    // succeeds.
    app.backend.fail(HeadlessBackend::Call::ShowWindow, Status::SystemError);
    EXPECT_EQ(app.runtime.show(*form2), Status::SystemError);
    ASSERT_EQ(app.runtime.show(*form2), Status::Ok);
    ASSERT_EQ(app.runtime.show(*form2), Status::Ok);  // already shown: brought forward, told again
    const auto& all = app.backend.calls();
    // Keep only the calls made after the startup window was shown, so that the comparison covers
    // Form2 alone.
    const std::vector<std::string> calls(std::find(all.begin(), all.end(), "show Form1") + 1, all.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"create_window Form2", "hide Form2", "show Form2 failed", "show Form2",
                                               "announce Form2 pronto \xE8", "show Form2",
                                               "announce Form2 pronto \xE8"}));
}

// A timer that is on with no interval never ticks: it keeps no hidden window within reach.
TEST_F(Runtime, AHiddenWindowWithAnIntervalOfZeroDoesNotKeepTheProgramAlive) {
    app.runtime.start();
    // Ticking has to be off, since a counting timer in the hidden Form1 would by itself keep the
    // program running.
    play(app, "click Form1.Command3");  // Ticking off; NoInterval stays on, at 0
    ASSERT_EQ(app.runtime.timer_enabled(Form1, "NoInterval"), true);
    Window* form1 = nullptr;
    Window* form2 = nullptr;
    ASSERT_EQ(app.runtime.registry().take(Form1, form1), Status::Ok);
    ASSERT_EQ(app.runtime.registry().take(Form2, form2), Status::Ok);
    // Form2 is on screen before Form1 is hidden, so closing Form2 is the one step that leaves
    // nothing within reach.
    ASSERT_EQ(app.runtime.show(*form2), Status::Ok);
    ASSERT_EQ(app.runtime.hide(*form1), Status::Ok);
    play(app, "close Form2");
    EXPECT_EQ(app.backend.exit_code(), 0);
}

TEST_F(Runtime, EndStopsEverythingAndNothingRunsAfter) {
    app.runtime.start();
    // A successful end() returns Ended rather than Ok.
    EXPECT_EQ(app.runtime.end(), Status::Ended);
    EXPECT_EQ(app.backend.exit_code(), 0);
    EXPECT_FALSE(app.backend.has_window(Form1));
    app.backend.advance(10'000);
    EXPECT_EQ(g_events, std::vector<std::string>{"Form1 Load"});
    Window* form1 = nullptr;
    ASSERT_EQ(app.runtime.registry().take(Form1, form1), Status::Ok);
    // The window object can still be taken after the end, but showing it is refused with Ended,
    // and that refusal is not reported as an error.
    EXPECT_EQ(app.runtime.show(*form1), Status::Ended);
    EXPECT_TRUE(app.backend.error_reports().empty());
}

// A description that binds what is not there, or whose definitions do not hold together,
// is refused at start, before any window.
struct BadProgram {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    // Replaces Form1's handlers in each case, so an empty list leaves Form1 with none.
    std::vector<HandlerBinding> form1_handlers;
    bool unreadable_definition;
    const char* problem;
    // Makes changes the other fields cannot express. It is applied last, just before the
    // description is taken; null means there is nothing further to change.
    void (*spoil)(ProbeProgram&) = nullptr;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const BadProgram& c, std::ostream* os) { *os << c.name; }

class BadPrograms : public ::testing::TestWithParam<BadProgram> {};

TEST_P(BadPrograms, AreReportedAtStart) {
    g_events.clear();
    ProbeProgram probe;
    probe.kinds[0].handlers = GetParam().form1_handlers;
    if (GetParam().unreadable_definition) probe.kinds[3].definition = &unreadable;
    if (GetParam().spoil != nullptr) GetParam().spoil(probe);
    const auto program = probe.description();
    HeadlessApp app(program);
    app.runtime.start();
    // Exactly one report is expected, and the exit code is 1 where a normal end gives 0. No window
    // shown and no event recorded mean that the refusal came before any Load handler ran.
    ASSERT_EQ(app.backend.error_reports().size(), 1u);
    EXPECT_NE(app.backend.error_reports()[0].find(GetParam().problem), std::string::npos)
        << app.backend.error_reports()[0];
    EXPECT_EQ(app.backend.exit_code(), 1);
    EXPECT_TRUE(app.backend.shown().empty());
    EXPECT_TRUE(g_events.empty());
}

// Definitions that do not hold together, each in Form2's place.
constexpr ControlLayout kTwiceNamed[] = {
    {.name = "Command1", .kind = CommandButton, .caption = "a", .tab_index = 0},
    {.name = "Command1", .kind = CommandButton, .caption = "b", .tab_index = 1},
};
// It carries the right name for its place, Form2, so that the repeated control name is the only
// thing wrong with it.
constexpr WindowLayout kTwiceNamedLayout = {.name = "Form2", .caption = "", .back_color = {}, .client = {},
                                            .controls = kTwiceNamed};
constexpr WindowLayout kMisnamed = {.name = "Form7", .caption = "", .back_color = {}, .client = {}, .controls = {}};
// Starts from the layout with the repeated name and renames the second control, so that the
// repetition is gone and only the id is left to complain about.
Status ids_out_of_sequence(WindowDefinition& out, std::string& problem) {
    from_layout<kTwiceNamedLayout>(out, problem);
    out.controls[1].name = "Command2";
    out.controls[1].id = 3;
    return Status::Ok;
}

// A faulty binding is reported as control and event joined by an underscore, so a click bound to
// Command9 must appear as Command9_Click. The other cases expect a sentence, which starts with the
// window's name when one window is at fault. FormKind{6} is one past Form6, because the kinds
// count from 0.
const BadProgram kBadPrograms[] = {
    {"missing_control", {{"Command9", Event::Click, &Command1_Click}}, false, "Command9_Click"},
    {"click_on_a_timer", {{"Ticking", Event::Click, &Command1_Click}}, false, "Ticking_Click"},
    {"tick_on_a_button", {{"Command1", Event::Timer, &Ticking_Timer}}, false, "Command1_Timer"},
    {"click_on_a_label", {{"Label1", Event::Click, &Command1_Click}}, false, "Label1_Click"},
    {"form_click", {{"Form", Event::Click, &Command1_Click}}, false, "Form_Click"},
    {"bound_twice", {{"Command1", Event::Click, &Command1_Click}, {"Command1", Event::Click, &Command2_Click}},
     false, "Command1_Click"},
    {"no_code", {{"Command1", Event::Click, nullptr}}, false, "Command1_Click"},
    {"unreadable_definition", {}, true, "Form4: la definizione non si legge: offset 4: manca il numero dei controlli"},
    {"no_definition", {}, false, "Form3: nessuna definizione", [](ProbeProgram& p) { p.kinds[2].definition = nullptr; }},
    {"two_controls_of_one_name", {}, false, "Form2: il nome Command1 si ripete",
     [](ProbeProgram& p) { p.kinds[1].definition = &from_layout<kTwiceNamedLayout>; }},
    {"ids_out_of_sequence", {}, false, "Form2: il controllo Command2 ha un Id fuori sequenza",
     [](ProbeProgram& p) { p.kinds[1].definition = &ids_out_of_sequence; }},
    {"definition_of_another_name", {}, false, "Form2: la definizione porta il nome Form7",
     [](ProbeProgram& p) { p.kinds[1].definition = &from_layout<kMisnamed>; }},
    {"no_kinds", {}, false, "il programma non descrive finestre", [](ProbeProgram& p) { p.kinds.clear(); }},
    {"startup_kind_missing", {}, false, "la finestra di avvio non esiste",
     [](ProbeProgram& p) { p.startup = FormKind{6}; }},
    {"kinds_out_of_order", {}, false, "le finestre non sono in ordine",
     [](ProbeProgram& p) { std::swap(p.kinds[1], p.kinds[2]); }},
};

INSTANTIATE_TEST_SUITE_P(Runtime, BadPrograms, ::testing::ValuesIn(kBadPrograms),
                         [](const auto& p) { return std::string(p.param.name); });

// A stage whose timer is not there reports its first step and takes no other.
Status MissingStage_Load(Forms& f, Window& w) { return start_stage(f, w, "Nope"); }
// The binding itself is sound, as a window may have a Load handler, so the program starts; the
// failure comes only when the handler looks for a timer that the probe's layout lacks.
constexpr HandlerBinding kMissingStageHandlers[] = {{"Form", Event::Load, &MissingStage_Load}};

TEST(StageSteps, AMissingTimerGoesToTheReport) {
    ProbeProgram probe;
    probe.kinds[0].handlers = kMissingStageHandlers;
    const auto program = probe.description();
    HeadlessApp app(program);
    app.runtime.start();
    ASSERT_EQ(app.backend.error_reports().size(), 1u);
    EXPECT_NE(app.backend.error_reports()[0].find("730"), std::string::npos);
    EXPECT_NE(app.backend.error_reports()[0].find("Set interval"), std::string::npos);
    // A Load handler that fails also keeps its window off the screen.
    EXPECT_TRUE(app.backend.shown().empty());
}

TEST(ProgramCheck, TheProgramItselfIsSound) {
    // An empty result means no problem was found. This checks the real program's description,
    // where the tests above use ones made for the purpose.
    EXPECT_EQ(check_program(infusotto_program()), std::nullopt);
}

}  // namespace
}  // namespace infusotto::testing
