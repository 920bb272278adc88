// Infusotto.exe end to end under Wine on an X server, used as a person would: mouse clicks
// and keys through the system's input queue, and what its windows show read back.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "program/infusotto.h"
#include "app/win32/text.h"
#include "tests/windows/screen.h"
#include "windows/selection/developer.h"

namespace infusotto::testing {
namespace {

using namespace std::chrono_literals;

// Each test starts the real program afresh, drives it with mouse clicks and keys, and compares
// what its windows show with expected values. Some of those are literals; others come from the
// window definitions linked into this test. SetUp launches the process and finds the selection
// window, and the tests reach every other window from there. Because the program runs in its own
// process, each effect of an input is polled for up to this limit. A test closes the windows
// itself and then checks the exit code, so TearDown kills the process only when a test stopped
// early.
constexpr auto kPatience = 10000ms;  // Wine starts a program, or ends it, in its own time

// Asks the same kinds table that the program's code provides, so expected layouts follow a change
// of design. A failure is recorded but does not stop the caller, which goes on with whatever def
// holds.
WindowDefinition program_definition(FormKind kind) {
    WindowDefinition def;
    std::string problem;
    EXPECT_EQ(infusotto_program().kinds[index_of(kind)].definition(def, problem), Status::Ok) << problem;
    return def;
}

std::wstring wide(std::string_view bytes) { return win32::from_cp1252(bytes).value_or(L"?"); }

// Rectangles are compared as text so that a mismatch prints readably: edges 16, 72, 97, 105 become
// "16,72 81x33".
std::string show(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// Divides the edges, not the size, so the rounding depends on position. At 15 twips to a pixel,
// left 20 and width 25 give edges 1 and 3, thus 2 pixels, though 25 / 15 alone gives 1.
RECT pixel_rect(const Box& twips) {
    const auto px = [](std::int32_t t) { return static_cast<LONG>(t / kTwipsPerPixel); };
    return {px(twips.left), px(twips.top), px(twips.left + twips.width), px(twips.top + twips.height)};
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(screen::arguments().empty()) << "usage: windows_e2e_tests PROGRAM.exe";
        std::wstring command = wide(screen::arguments().front());
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        // CreateProcessW may write into its command line, hence the mutable string. A fatal
        // failure in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &m_process))
            << "cannot start " << screen::arguments().front();
        m_selection = wait_for_window(L"Infusotto");
        ASSERT_NE(m_selection, nullptr) << "the selection window never appeared";
    }

    void TearDown() override {
        // A null handle means SetUp never got a process started, so there is nothing to end or
        // close.
        if (m_process.hProcess == nullptr) return;
        if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(m_process.hProcess, 99);
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }

    // The program's visible top-level window with this title, once there.
    HWND wait_for_window(const std::wstring& title, const wchar_t* window_class = nullptr) {
        // Stays null if the time runs out, which callers must check. If several windows match, the
        // last one listed wins.
        HWND found = nullptr;
        screen::wait_until(
            [&] {
                // Limited to this process. The class is needed where titles coincide: the message
                // box and the selection window are both titled "Infusotto".
                for (HWND hwnd : screen::windows_of(m_process.dwProcessId, window_class))
                    if (screen::text_of(hwnd) == title) found = hwnd;
                return found != nullptr;
            },
            kPatience);
        return found;
    }

    // Looks at direct children only and matches the whole text, "&" included. Null comes with a
    // recorded failure, and click() ignores it.
    HWND button(HWND window, const std::wstring& caption) {
        for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
            if (screen::text_of(child) == caption) return child;
        ADD_FAILURE() << "no control captioned " << std::string(caption.begin(), caption.end());
        return nullptr;
    }

    void click(HWND control) {
        if (control != nullptr) screen::click_at(screen::centre_of(control));
    }

    void click_close_box(HWND window) {
        const auto point = screen::close_box_of(window);
        // ASSERT returns from this helper only; the calling test carries on.
        ASSERT_TRUE(point.has_value()) << "no close box";
        screen::click_at(*point);
        EXPECT_TRUE(screen::wait_until([&] { return !IsWindow(window); }, kPatience)) << "the window did not close";
    }

    bool running() { return WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT; }

    void expect_ended_with(DWORD code) {
        // The wait must come first: for a live process GetExitCodeProcess reports STILL_ACTIVE
        // (259), not a real exit code.
        ASSERT_EQ(WaitForSingleObject(m_process.hProcess, static_cast<DWORD>(kPatience.count())), WAIT_OBJECT_0)
            << "the program did not end";
        DWORD exit_code = 0;
        GetExitCodeProcess(m_process.hProcess, &exit_code);
        EXPECT_EQ(exit_code, code);
    }

    std::wstring focus_caption() { return screen::text_of(screen::focus_in_thread_of(m_selection)); }

    PROCESS_INFORMATION m_process{};
    HWND m_selection = nullptr;
};

TEST_F(Program, SelectionWindowOpensAtItsPlaceWithItsControlsAndEndsWhenClosed) {
    EXPECT_EQ(show(screen::client_on_screen(m_selection)), "397,45 348x413");
    const RECT black_tea = screen::rect_in_parent(button(m_selection, L"&Black tea"));
    EXPECT_EQ(show(black_tea), "16,72 81x33");
    EXPECT_TRUE(screen::wait_until([&] { return focus_caption() == L"&Black tea"; }, kPatience))
        << "the focus starts on the lowest TabIndex";

    // Every drawn control of the definition, at its box, with its text.
    const WindowDefinition def = program_definition(FormKind::Form1);
    for (const ControlDefinition& c : def.controls) {
        // A timer has no window on the form to find.
        if (c.kind == ControlKind::Timer) continue;
        SCOPED_TRACE(c.name);
        const RECT box = pixel_rect(c.box);
        // Probes one pixel inside the box. Where no child lies there, the call returns the parent
        // itself, which the next check rules out.
        HWND child = ChildWindowFromPointEx(m_selection, {box.left + 1, box.top + 1}, CWP_SKIPINVISIBLE);
        ASSERT_NE(child, m_selection);
        EXPECT_EQ(show(screen::rect_in_parent(child)), show(box));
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
    HWND stage = wait_for_window(L"infusotto...");
    ASSERT_NE(stage, nullptr) << "no stage window after the click";
    EXPECT_EQ(show(screen::client_on_screen(stage)), show(pixel_rect(program_definition(FormKind::Form2).client)));
    EXPECT_TRUE(screen::wait_until([&] { return GetForegroundWindow() == stage; }, kPatience)) << "not in front";

    click_close_box(stage);
    EXPECT_TRUE(running()) << "the selection window is still loaded";
    EXPECT_TRUE(IsWindowVisible(m_selection));
    click_close_box(m_selection);
    expect_ended_with(0);
}

TEST_F(Program, AboutShowsTheOkCancelBoxTitledInfusotto) {
    click(button(m_selection, L"&About me..."));
    HWND box = wait_for_window(L"Infusotto", L"#32770");
    ASSERT_NE(box, nullptr) << "no message box";
    EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
    EXPECT_NE(GetDlgItem(box, IDCANCEL), nullptr);
    // The reply carries DC_HASDEFID in its high word and the button's identifier in the low one.
    EXPECT_EQ(LOWORD(SendMessageW(box, DM_GETDEFID, 0, 0)), IDOK);
    EXPECT_FALSE(IsWindowEnabled(m_selection)) << "modal to the application";
    std::wstring texts;
    // Joins every visible static text, so any extra wording in the box fails the comparison too.
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if (screen::class_of(child) == L"Static" && IsWindowVisible(child)) texts += screen::text_of(child);
    const std::string expected = "Software sviluppato dal Dott. " + std::string(kDeveloperName) + ". Scrivimi: " +
                                 std::string(kDeveloperEmail) + " o telefonami: " + std::string(kDeveloperPhone);
    EXPECT_EQ(texts, wide(expected));

    // Keys go to whichever window has the focus, so Esc must wait until the box is in front.
    EXPECT_TRUE(screen::wait_until([&] { return GetForegroundWindow() == box; }, kPatience));
    screen::press_key(VK_ESCAPE);
    EXPECT_TRUE(screen::wait_until([&] { return !IsWindow(box); }, kPatience)) << "Esc did not answer the box";
    EXPECT_TRUE(IsWindowEnabled(m_selection));
    EXPECT_TRUE(running());
    click_close_box(m_selection);
    expect_ended_with(0);
}

TEST_F(Program, TabGoesThroughTheFocusOrderAndAltWithAnAccessKeyPressesItsButton) {
    const WindowDefinition def = program_definition(FormKind::Form1);
    std::vector<std::wstring> order;
    for (std::size_t i : focus_order(def)) {
        const auto& c = def.controls[i];
        // A text box is known by its content, which is what focus_caption() reads back from it.
        order.push_back(wide(c.kind == ControlKind::TextBox ? c.text : c.caption));
    }
    ASSERT_GT(order.size(), 1U);
    ASSERT_TRUE(screen::wait_until([&] { return GetForegroundWindow() == m_selection; }, kPatience));
    // Focus starts on order[0]. With three controls the Tabs expect entries 1, 2, 0, so the last
    // one proves the wrap to the start, from which Shift+Tab must reach the end.
    for (std::size_t n = 1; n <= order.size(); ++n) {
        screen::press_key(VK_TAB);
        const std::wstring& next = order[n % order.size()];
        EXPECT_TRUE(screen::wait_until([&] { return focus_caption() == next; }, kPatience)) << "Tab number " << n;
    }
    screen::press_key(VK_TAB, {VK_SHIFT});
    EXPECT_TRUE(screen::wait_until([&] { return focus_caption() == order.back(); }, kPatience)) << "Shift+Tab wraps";

    // Letter key codes are the upper-case ASCII values, so 'E' here is the key, not a capital
    // letter.
    screen::press_key('E', {VK_MENU});  // "&Earl Grey tea"
    HWND stage = wait_for_window(L"infusotto...");
    ASSERT_NE(stage, nullptr) << "Alt+E did not press the button";
    click_close_box(stage);
    click_close_box(m_selection);
    expect_ended_with(0);
}

}  // namespace
}  // namespace infusotto::testing
