// Infusotto.exe end to end under Wine on an X server, used as a person would: mouse clicks
// and keys through the system's input queue, and what its windows show read back. The
// countdown runs in this process, on a thread of its own, with its clock made faster.

#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/program_main.h"
#include "app/win32/text.h"
#include "program/infusotto.h"
#include "tests/win32/screen.h"
#include "windows/selection/developer.h"

namespace infusotto::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 10000ms;  // Wine starts a program, or ends it, in its own time

// Expectations come from the definition the program itself loads, so a change of design changes
// both sides. A failed load is recorded, but the function still returns what it has, since a fatal
// assertion cannot be used where a value is returned.
WindowDefinition program_definition(FormKind kind) {
    WindowDefinition def;
    std::string problem;
    EXPECT_EQ(infusotto_program().kinds[index_of(kind)].definition(def, problem), Status::Ok) << problem;
    return def;
}

// Bytes that do not decode become "?", which makes the comparison fail visibly instead of throwing
// here.
std::wstring wide(std::string_view bytes) { return win32::from_cp1252(bytes).value_or(L"?"); }

std::wstring caption_of(FormKind kind) { return wide(program_definition(kind).caption); }

// The process's visible top-level window with this title, once there.
HWND wait_for_window(DWORD process, const std::wstring& title, const wchar_t* window_class = nullptr) {
    HWND found = nullptr;
    screen::wait_until(
        [&] {
            // The walk does not stop at a match, so the last of several windows with the same
            // title wins. A null class leaves the title as the only condition.
            for (HWND hwnd : screen::windows_of(process, window_class))
                if (screen::text_of(hwnd) == title) found = hwnd;
            return found != nullptr;
        },
        kPatience);
    return found;
}

// Looks once without waiting, which suits checks that a window is not there yet; wait_for_window
// would spend the whole of kPatience on them.
HWND visible_window(DWORD process, const std::wstring& title) {
    for (HWND hwnd : screen::windows_of(process))
        if (screen::text_of(hwnd) == title) return hwnd;
    return nullptr;
}

// The caption must include its "&", because a control's text keeps the access key mark. The class
// is not checked. A miss is recorded as a failure and returns null, which click() ignores, so the
// test runs on to its next assertion.
HWND button(HWND window, const std::wstring& caption) {
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if (screen::text_of(child) == caption) return child;
    ADD_FAILURE() << "no control captioned " << std::string(caption.begin(), caption.end());
    return nullptr;
}

// The window's first control in the focus order, which has the focus when it opens.
HWND first_button(HWND window) {
    // GW_CHILD gives the topmost child and GW_HWNDNEXT goes down the Z order, so "first" here
    // rests on that order agreeing with the focus order.
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if (screen::class_of(child) == L"Button") return child;
    ADD_FAILURE() << "no button";
    return nullptr;
}

// Null means the lookup has already recorded the failure.
void click(HWND control) {
    if (control != nullptr) screen::click_at(screen::centre_of(control));
}

// Keys go to whichever window is in the foreground, so tests wait for this before pressing one;
// otherwise the key could land in another window.
bool in_front(HWND window) {
    return screen::wait_until([&] { return GetForegroundWindow() == window; }, kPatience);
}

// Runs the real executable in a process of its own for each test, at its normal speed. SetUp
// returns with the selection window on screen; a test closes the windows itself and checks the
// exit code, and TearDown cleans up whatever is left.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(screen::arguments().empty()) << "usage: windows_e2e_tests PROGRAM.exe";
        // CreateProcessW may write into the command line it is given, so it gets a local,
        // modifiable string.
        std::wstring command = wide(screen::arguments().front());
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &m_process))
            << "cannot start " << screen::arguments().front();
        m_selection = wait_for_window(L"Infusotto");
        ASSERT_NE(m_selection, nullptr) << "the selection window never appeared";
    }

    void TearDown() override {
        // Still null when the process could not be started: there is nothing to end or close.
        if (m_process.hProcess == nullptr) return;
        // A wait of zero only asks whether the process has ended. One left running by a failed
        // test is killed, so that its windows do not take the foreground in the next test.
        if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(m_process.hProcess, 99);
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }

    HWND wait_for_window(const std::wstring& title, const wchar_t* window_class = nullptr) {
        // This member hides the free function of the same name, so the call has to be qualified.
        // Here testing is infusotto::testing; GoogleTest's namespace is written ::testing.
        return testing::wait_for_window(m_process.dwProcessId, title, window_class);
    }

    // Closes the window with a real click and waits until its handle is gone, so a window that was
    // merely hidden does not pass. The assertion leaves only this helper, not the test that called
    // it.
    void click_close_box(HWND window) {
        const auto point = screen::close_box_of(window);
        ASSERT_TRUE(point.has_value()) << "no close box";
        screen::click_at(*point);
        EXPECT_TRUE(screen::wait_until([&] { return !IsWindow(window); }, kPatience)) << "the window did not close";
    }

    bool running() { return WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT; }

    void expect_ended_with(DWORD code) {
        // The wait has to come first: for a process still running, GetExitCodeProcess gives
        // STILL_ACTIVE rather than a real code. The handles stay open for TearDown.
        ASSERT_EQ(WaitForSingleObject(m_process.hProcess, static_cast<DWORD>(kPatience.count())), WAIT_OBJECT_0)
            << "the program did not end";
        DWORD exit_code = 0;
        GetExitCodeProcess(m_process.hProcess, &exit_code);
        EXPECT_EQ(exit_code, code);
    }

    // The focus belongs to the program's thread, so it is looked up through a window of that
    // thread. For a button this gives the caption with its "&", for the text field its contents.
    std::wstring focus_caption() { return screen::text_of(screen::focus_in_thread_of(m_selection)); }

    PROCESS_INFORMATION m_process{};
    HWND m_selection = nullptr;
};

TEST_F(Program, SelectionWindowOpensAtItsPlaceWithItsControlsAndEndsWhenClosed) {
    const WindowDefinition def = program_definition(Form1);
    // RECT has no comparison operator, so both sides go through show(), which also makes a failure
    // readable.
    EXPECT_EQ(screen::show(screen::client_on_screen(m_selection)), screen::show(screen::pixel_rect(def.client)));
    EXPECT_TRUE(screen::wait_until([&] { return focus_caption() == L"&Black tea"; }, kPatience))
        << "the focus starts on the lowest TabIndex";

    // Every drawn control of the definition, at its box, with its text.
    for (const ControlDefinition& c : def.controls) {
        if (c.kind == ControlKind::Timer) continue;
        SCOPED_TRACE(c.name);
        const RECT box = screen::pixel_rect(c.box);
        // The control is looked up by position, one pixel inside its corner. Where no child lies
        // at that point the call returns the parent itself, hence the check against m_selection
        // before the child is measured.
        HWND child = ChildWindowFromPointEx(m_selection, {box.left + 1, box.top + 1}, CWP_SKIPINVISIBLE);
        ASSERT_NE(child, m_selection);
        EXPECT_EQ(screen::show(screen::rect_in_parent(child)), screen::show(box));
        if (c.kind == ControlKind::CommandButton) {
            EXPECT_EQ(screen::text_of(child), wide(c.caption));
        }
        if (c.kind == ControlKind::TextBox) {
            EXPECT_EQ(screen::text_of(child), wide(c.text));
        }
    }

    click_close_box(m_selection);
    expect_ended_with(0);
}

TEST_F(Program, TeaClickShowsTheFirstStageAndClosingBothWindowsEnds) {
    click(button(m_selection, L"&Black tea"));
    // Titles are compared exactly, so this one is not confused with the selection window's
    // "Infusotto".
    HWND stage = wait_for_window(L"infusotto...");
    ASSERT_NE(stage, nullptr) << "no stage window after the click";
    EXPECT_EQ(screen::show(screen::client_on_screen(stage)), screen::show(screen::pixel_rect(program_definition(Form2).client)));
    EXPECT_TRUE(screen::wait_until([&] { return GetForegroundWindow() == stage; }, kPatience)) << "not in front";

    click_close_box(stage);
    EXPECT_TRUE(running()) << "the selection window is still loaded";
    EXPECT_TRUE(IsWindowVisible(m_selection));
    click_close_box(m_selection);
    expect_ended_with(0);
}

TEST_F(Program, AboutShowsTheOkCancelBoxTitledInfusotto) {
    click(button(m_selection, L"&About me..."));
    // The selection window and the box share the title Infusotto; the system's dialog class #32770
    // tells them apart.
    HWND box = wait_for_window(L"Infusotto", L"#32770");
    ASSERT_NE(box, nullptr) << "no message box";
    EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
    EXPECT_NE(GetDlgItem(box, IDCANCEL), nullptr);
    // The low word holds the default button's identifier; the high word holds a flag and has to be
    // cut off.
    EXPECT_EQ(LOWORD(SendMessageW(box, DM_GETDEFID, 0, 0)), IDOK);
    EXPECT_FALSE(IsWindowEnabled(m_selection)) << "modal to the application";
    std::wstring texts;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if (screen::class_of(child) == L"Static" && IsWindowVisible(child)) texts += screen::text_of(child);
    // The name and contacts come from the constants, so only the wording around them is fixed
    // here.
    const std::string expected = "Software sviluppato dal Dott. " + std::string(kDeveloperName) + ". Scrivimi: " +
                                 std::string(kDeveloperEmail) + " o telefonami: " + std::string(kDeveloperPhone);
    EXPECT_EQ(texts, wide(expected));

    EXPECT_TRUE(screen::wait_until([&] { return GetForegroundWindow() == box; }, kPatience));
    // Esc answers a message box that has a Cancel button, and it reaches the box only once that is
    // in front.
    screen::press_key(VK_ESCAPE);
    EXPECT_TRUE(screen::wait_until([&] { return !IsWindow(box); }, kPatience)) << "Esc did not answer the box";
    EXPECT_TRUE(IsWindowEnabled(m_selection));
    EXPECT_TRUE(running());
    click_close_box(m_selection);
    expect_ended_with(0);
}

TEST_F(Program, TabGoesThroughTheFocusOrderAndAltWithAnAccessKeyPressesItsButton) {
    const WindowDefinition def = program_definition(Form1);
    std::vector<std::wstring> order;
    // The expected texts in focus order, in the form focus_caption() returns them: contents for a
    // text box, caption for the rest.
    for (std::size_t i : focus_order(def)) {
        const auto& c = def.controls[i];
        order.push_back(wide(c.kind == ControlKind::TextBox ? c.text : c.caption));
    }
    // With a single control, Tab would lead back to the same one and the loop would pass without
    // proving that the focus moves.
    ASSERT_GT(order.size(), 1U);
    ASSERT_TRUE(screen::wait_until([&] { return GetForegroundWindow() == m_selection; }, kPatience));
    for (std::size_t n = 1; n <= order.size(); ++n) {
        screen::press_key(VK_TAB);
        // The focus starts on order[0]. With 5 controls, Tabs 1 to 4 lead to order[1] to order[4],
        // and Tab 5 wraps to order[5 % 5], the first again. That is why Shift+Tab afterwards must
        // reach the last.
        const std::wstring& next = order[n % order.size()];
        EXPECT_TRUE(screen::wait_until([&] { return focus_caption() == next; }, kPatience)) << "Tab number " << n;
    }
    screen::press_key(VK_TAB, {VK_SHIFT});
    EXPECT_TRUE(screen::wait_until([&] { return focus_caption() == order.back(); }, kPatience)) << "Shift+Tab wraps";

    screen::press_key('E', {VK_MENU});  // "&Earl Grey tea"
    HWND stage = wait_for_window(L"infusotto...");
    ASSERT_NE(stage, nullptr) << "Alt+E did not press the button";
    click_close_box(stage);
    click_close_box(m_selection);
    expect_ended_with(0);
}

TEST_F(Program, EnterAndSpacePressTheFocusedButtonWhereverTheFocusCameFromButNotInTheTextField) {
    const auto about_box = [&] { return wait_for_window(L"Infusotto", L"#32770"); };
    // Leaves the selection window in front, so the next key goes to it. The assertions return from
    // the lambda alone; the test continues after a failure.
    const auto answer = [&](HWND box) {
        ASSERT_NE(box, nullptr) << "no message box";
        ASSERT_TRUE(in_front(box));
        screen::press_key(VK_ESCAPE);
        ASSERT_TRUE(screen::wait_until([&] { return !IsWindow(box); }, kPatience)) << "Esc did not answer the box";
        ASSERT_TRUE(in_front(m_selection));
    };
    click(button(m_selection, L"&About me..."));  // the focus comes by the mouse
    answer(about_box());
    ASSERT_TRUE(screen::wait_until([&] { return focus_caption() == L"&About me..."; }, kPatience))
        << "the focus goes back to the button the mouse pressed";
    // No click is needed before either key: closing the box gives the focus back to the About
    // button.
    screen::press_key(VK_RETURN);
    answer(about_box());
    screen::press_key(VK_SPACE);
    answer(about_box());

    // In the text field Enter presses nothing: no box, no stage window.
    HWND field = nullptr;
    for (HWND child = GetWindow(m_selection, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if (screen::class_of(child) == L"Edit") field = child;
    ASSERT_NE(field, nullptr);
    click(field);
    ASSERT_TRUE(screen::wait_until([&] { return screen::focus_in_thread_of(m_selection) == field; }, kPatience));
    screen::press_key(VK_RETURN);
    Sleep(500);  // what a press would open opens within this on these machines
    // The one window counted is the selection window itself.
    EXPECT_EQ(screen::windows_of(m_process.dwProcessId).size(), 1U) << "Enter in the text field opened a window";
    click_close_box(m_selection);
    expect_ended_with(0);
}

// The program on a thread of this process, its timers `time_scale` times their interval.
class FastProgram : public ::testing::Test {
protected:
    void start(double time_scale) {
        // time_scale is captured by value because start() returns while the thread is still
        // running.
        m_thread = std::thread([this, time_scale] {
            // Stored before the program starts, so that TearDown has a thread to post WM_QUIT to.
            m_thread_id = GetCurrentThreadId();
            m_exit_code = win32::run_program(GetModuleHandleW(nullptr), infusotto_program(), {.time_scale = time_scale});
            // Set last: whoever sees it true knows that run_program has returned and the exit code
            // is written.
            m_ended = true;
        });
        m_selection = wait_for(Form1);
        ASSERT_NE(m_selection, nullptr) << "the selection window never appeared";
    }

    void TearDown() override {
        // Not joinable when no thread was started or when expect_ended_with has already joined it.
        if (!m_thread.joinable()) return;
        // The test with the waiting About box also finishes with the program running and relies on
        // this. The join that follows is required, since destroying a joinable std::thread
        // terminates the whole process.
        if (!m_ended) PostThreadMessageW(m_thread_id, WM_QUIT, 99, 0);  // a test that failed half way
        m_thread.join();
    }

    // The program runs inside the test process, so its windows are found under the test's own
    // process id. Windows are told apart by caption alone, which requires the kinds compared in a
    // test to have different ones.
    HWND wait_for(FormKind kind) { return wait_for_window(GetCurrentProcessId(), caption_of(kind)); }
    HWND visible(FormKind kind) { return visible_window(GetCurrentProcessId(), caption_of(kind)); }

    void expect_ended_with(int code) {
        // A join has no time limit, so the bounded wait comes first. If it fails, the thread stays
        // joinable and TearDown ends it.
        ASSERT_TRUE(screen::wait_until([&] { return m_ended.load(); }, kPatience)) << "the program did not end";
        m_thread.join();
        EXPECT_EQ(m_exit_code, code);
    }

    std::thread m_thread;
    // The test thread reads the id and the end flag while the program runs, so both are atomic.
    // The exit code can be a plain int because it is read after the join.
    std::atomic<DWORD> m_thread_id = 0;
    std::atomic<bool> m_ended = false;
    int m_exit_code = -1;
    HWND m_selection = nullptr;
};

// COM taken in another mode on the program's thread: the pictures cannot be decoded, and
// the program says so in its error report rather than ending in silence.
TEST_F(FastProgram, WithoutCOMTheProgramEndsThroughTheErrorReport) {
    // start() cannot be used here: it waits for a selection window, and this run must not open
    // one.
    m_thread = std::thread([this] {
        m_thread_id = GetCurrentThreadId();
        // A thread keeps the COM mode it was first initialised with; a later request for a
        // different mode on it fails with RPC_E_CHANGED_MODE.
        const HRESULT other_mode = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        m_exit_code = win32::run_program(GetModuleHandleW(nullptr), infusotto_program());
        // Only a successful initialisation is balanced with CoUninitialize.
        if (SUCCEEDED(other_mode)) CoUninitialize();
        m_ended = true;
    });
    HWND report = wait_for_window(GetCurrentProcessId(), L"Infusotto", L"#32770");
    ASSERT_NE(report, nullptr) << "no error report";
    std::wstring texts;
    for (HWND child = GetWindow(report, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if (screen::class_of(child) == L"Static") texts += screen::text_of(child);
    // Only the error number is matched, so the rest of the message may change freely.
    EXPECT_NE(texts.find(L"Errore di run-time 51"), std::wstring::npos) << std::string(texts.begin(), texts.end());
    const std::string_view window_class = infusotto_program().identity.window_class;
    // Searched by the program's own window class, because the error report is itself a visible
    // window of this process.
    EXPECT_TRUE(screen::windows_of(GetCurrentProcessId(), std::wstring(window_class.begin(), window_class.end()).c_str())
                    .empty())
        << "no window opens";
    ASSERT_TRUE(in_front(report));
    screen::press_key(VK_RETURN);
    expect_ended_with(1);
}

TEST_F(FastProgram, TheCountdownShowsTheStagesInTurnThenTheReadyWindowAndFineByMouseEnds) {
    constexpr double kScale = 0.02;  // a stage of 59 s lasts 1.18 s
    using Ms = std::chrono::duration<double, std::milli>;
    constexpr Ms kStage = Ms(59'000 * kScale);
    // Each stage on both sides: never early (less a poll of the window list, 10 ms, and
    // Wine's timer rounding), and late by no more than a stage window takes to open under
    // Wine on a busy machine (10 to 30 ms here). A timer 10 % slow is 118 ms late.
    constexpr Ms kEarly = Ms(15), kLate = kStage * 0.05;
    start(kScale);
    click(button(m_selection, L"&Black tea"));
    const FormKind chain[] = {Form2, Form3, Form4, Form5, Form6};
    std::chrono::steady_clock::time_point opened[std::size(chain)];
    for (std::size_t i = 0; i < std::size(chain); ++i) {
        SCOPED_TRACE(std::string(name_of(chain[i])));
        ASSERT_NE(wait_for(chain[i]), nullptr);
        // Taken as soon as the window is seen, so it includes up to one poll of delay, which
        // kEarly allows for.
        opened[i] = std::chrono::steady_clock::now();
        // The last window has no successor to look for.
        if (i + 1 < std::size(chain)) {
            EXPECT_EQ(visible(chain[i + 1]), nullptr) << "the next stage came early";
        }
    }
    // From the first stage window on: the click's own time is the program's, not ours.
    for (std::size_t i = 1; i < std::size(chain); ++i) {
        // Five openings give four intervals; the first opening serves only as the starting point.
        const Ms took = opened[i] - opened[i - 1];
        std::printf("%s after %.1f ms (a stage: %.1f ms)\n", std::string(name_of(chain[i])).c_str(), took.count(),
                    kStage.count());
        EXPECT_GE(took, kStage - kEarly) << name_of(chain[i]) << " came early";
        EXPECT_LE(took, kStage + kLate) << name_of(chain[i]) << " came late";
    }
    // Stages are not closed by the next one: each opens over those before it, and all stay visible
    // until a button hides them.
    for (FormKind kind : chain) EXPECT_NE(visible(kind), nullptr) << name_of(kind) << " is still up";

    HWND ready = visible(Form6);
    ASSERT_TRUE(in_front(ready));
    EXPECT_EQ(screen::text_of(screen::focus_in_thread_of(ready)), L"&Fine");
    click(button(ready, L"&Fine"));
    expect_ended_with(0);
}

TEST_F(FastProgram, HideButtonsHideTheirWindowTheFirstTheSelectionTooAndTheCountdownGoesOn) {
    // 2.95 s a stage: time to press each hide button before the next stage covers it,
    // also on a loaded machine.
    start(0.05);
    click(button(m_selection, L"&Black tea"));
    HWND first = wait_for(Form2);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(in_front(first));
    // The first button of a window just opened: Enter presses it.
    screen::press_key(VK_RETURN);
    EXPECT_TRUE(screen::wait_until([&] { return !IsWindowVisible(first) && !IsWindowVisible(m_selection); },
                                   kPatience))
        << "the first hide button hides its window and the selection window";
    EXPECT_FALSE(m_ended) << "hidden windows keep the program running";

    for (FormKind kind : {Form3, Form4, Form5}) {
        SCOPED_TRACE(std::string(name_of(kind)));
        HWND stage = wait_for(kind);
        ASSERT_NE(stage, nullptr) << "the countdown stopped";
        ASSERT_TRUE(in_front(stage));
        // The first stage was hidden from the keyboard; these are hidden with the mouse, so both
        // ways are covered.
        click(first_button(stage));
        EXPECT_TRUE(screen::wait_until([&] { return !IsWindowVisible(stage); }, kPatience));
        // Zero is expected because the selection window and the earlier stages are already hidden;
        // it also shows that none of them has come back.
        EXPECT_EQ(screen::windows_of(GetCurrentProcessId()).size(), 0U) << "only its own window goes";
    }
    HWND ready = wait_for(Form6);
    ASSERT_NE(ready, nullptr);
    ASSERT_TRUE(in_front(ready));
    // Enter presses the ready window's focused button, which ends the program although the earlier
    // windows are only hidden, not closed.
    screen::press_key(VK_RETURN);
    expect_ended_with(0);
}

TEST_F(FastProgram, AltFOnTheReadyWindowEnds) {
    // A stage of 59 s lasts 118 ms at this scale, so the ready window comes about half a second
    // after the click. The stages between are not checked, as they may pass between two polls.
    start(0.002);
    click(button(m_selection, L"&Green tea"));
    HWND ready = wait_for(Form6);
    ASSERT_NE(ready, nullptr);
    ASSERT_TRUE(in_front(ready));
    screen::press_key('F', {VK_MENU});
    expect_ended_with(0);
}

TEST_F(FastProgram, AStageOpenedWhileTheAboutBoxWaitsTakesNoClickUntilTheBoxCloses) {
    start(0.1);  // the second stage opens 5.9 s after the click: the box is up by then
    click(button(m_selection, L"&Black tea"));
    HWND first = wait_for(Form2);
    ASSERT_NE(first, nullptr);
    // The selection window's title bar still shows above the stage window.
    RECT frame{};
    GetWindowRect(m_selection, &frame);
    // Aims at the middle of the title bar: with the frame's top at 100 and the client area's at
    // 126, y is 113. A click there brings the window forward without pressing a control.
    screen::click_at({frame.left + 40, frame.top + (screen::client_on_screen(m_selection).top - frame.top) / 2});
    ASSERT_TRUE(in_front(m_selection));
    click(button(m_selection, L"&About me..."));
    HWND box = wait_for_window(GetCurrentProcessId(), L"Infusotto", L"#32770");
    ASSERT_NE(box, nullptr);
    // The test needs the second stage to open while the box is up. Were it already open, the
    // checks below would not show what happens to a window created during the wait.
    ASSERT_EQ(visible(Form3), nullptr) << "the box came too late for this test";

    // The message box runs a message loop of its own on the program's thread, and that loop keeps
    // delivering timer messages.
    HWND second = wait_for(Form3);
    ASSERT_NE(second, nullptr) << "ticks go on while the box waits";
    EXPECT_FALSE(IsWindowEnabled(second));
    EXPECT_FALSE(IsWindowEnabled(first));
    EXPECT_TRUE(IsWindow(box) && IsWindowVisible(box)) << "the box stays";
    HWND hide = first_button(second);
    RECT box_rect{};
    GetWindowRect(box, &box_rect);
    const POINT on_hide = screen::centre_of(hide);
    // If the box lay over this point it would take the click itself, and the check that the stage
    // stayed visible would prove nothing.
    ASSERT_FALSE(PtInRect(&box_rect, on_hide)) << "the box covers the hide button";
    screen::click_at(on_hide);
    Sleep(500);  // a click that got through would have hidden it by now
    EXPECT_TRUE(IsWindowVisible(second)) << "the new stage window took a click";

    screen::press_key(VK_ESCAPE);
    ASSERT_TRUE(screen::wait_until([&] { return !IsWindow(box); }, kPatience));
    EXPECT_TRUE(screen::wait_until([&] { return IsWindowEnabled(second) && IsWindowEnabled(first); }, kPatience));
    EXPECT_TRUE(in_front(second)) << "shown while the box waited, it comes to the front after";
    // The same click at the same point now hides the stage, which shows that the earlier one
    // failed because of the box and not because it missed the button.
    screen::click_at(on_hide);
    EXPECT_TRUE(screen::wait_until([&] { return !IsWindowVisible(second); }, kPatience));
}

}  // namespace
}  // namespace infusotto::testing
