// Infusotto.exe's command line where it has no standard output or error of its own, as when
// started from Explorer or from a console window: the answer goes to the console of the
// process that started it, or else into a message box.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/win32/screen.h"

namespace infusotto::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 10000ms;

std::wstring wide(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// Starts the program with these arguments and no standard handles, as Explorer does.
PROCESS_INFORMATION start_program(const std::wstring& arguments) {
    std::wstring command = L"\"" + wide(screen::arguments().front()) + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        << "cannot start " << screen::arguments().front();
    return process;
}

// The exit code once the process has ended; its handles closed either way.
DWORD finish(PROCESS_INFORMATION& process) {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(kPatience.count())) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        ADD_FAILURE() << "the program did not end";
        TerminateProcess(process.hProcess, 99);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// How far `icon`, drawn on the background of `box`'s corner, is from what the screen shows there.
long difference_from_screen(HICON icon, const RECT& box) {
    const int width = GetSystemMetrics(SM_CXICON);
    const int height = GetSystemMetrics(SM_CYICON);
    HDC screen = GetDC(nullptr);
    HDC drawn = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(drawn, bitmap);
    HBRUSH background = CreateSolidBrush(GetPixel(screen, box.left, box.top));
    const RECT all{0, 0, width, height};
    FillRect(drawn, &all, background);
    DeleteObject(background);
    DrawIconEx(drawn, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
    long difference = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF shown = GetPixel(screen, box.left + x, box.top + y);
            const COLORREF expected = GetPixel(drawn, x, y);
            difference += std::abs(GetRValue(shown) - GetRValue(expected)) +
                          std::abs(GetGValue(shown) - GetGValue(expected)) +
                          std::abs(GetBValue(shown) - GetBValue(expected));
        }
    }
    SelectObject(drawn, previous);
    DeleteObject(bitmap);
    DeleteDC(drawn);
    ReleaseDC(nullptr, screen);
    return difference;
}

struct BoxCase {
    const char* name;
    const wchar_t* arguments;
    DWORD status;
    std::string text;
    bool error;  // the error icon, else the information one
};

class AnswerInABox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(AnswerInABox, TitledWithTheProgramAndItsIconAndEndsWithItsStatusWhenClosed) {
    ASSERT_FALSE(screen::arguments().empty()) << "usage: windows_e2e_tests PROGRAM.exe";
    const BoxCase& c = GetParam();
    // With no console here to attach to, the program has nowhere to write but a box.
    FreeConsole();
    PROCESS_INFORMATION process = start_program(c.arguments);
    HWND box = nullptr;
    screen::wait_until(
        [&] {
            for (HWND hwnd : screen::windows_of(process.dwProcessId, L"#32770"))
                if (screen::text_of(hwnd) == L"Infusotto") box = hwnd;
            return box != nullptr;
        },
        kPatience);
    ASSERT_NE(box, nullptr) << "no message box";

    std::wstring texts;
    HWND icon = nullptr;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (screen::class_of(child) != L"Static" || !IsWindowVisible(child)) continue;
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            icon = child;
        else
            texts += screen::text_of(child);
    }
    EXPECT_EQ(texts, wide(c.text));
    ASSERT_NE(icon, nullptr) << "no icon";
    RECT icon_box{};
    GetWindowRect(icon, &icon_box);
    long error = 0;
    long information = 0;
    // Until the box is painted with one of the two, or long enough to tell which is nearer.
    screen::wait_until(
        [&] {
            error = difference_from_screen(LoadIconW(nullptr, IDI_ERROR), icon_box);
            information = difference_from_screen(LoadIconW(nullptr, IDI_INFORMATION), icon_box);
            return error == 0 || information == 0;
        },
        kPatience);
    if (c.error)
        EXPECT_LT(error, information) << "not the error icon";
    else
        EXPECT_LT(information, error) << "not the information icon";

    HWND ok = GetDlgItem(box, IDOK);
    ASSERT_NE(ok, nullptr);
    screen::click_at(screen::centre_of(ok));
    EXPECT_EQ(finish(process), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerInABox,
    ::testing::Values(BoxCase{"Version", L"--version", 0, "Infusotto " INFUSOTTO_VERSION, false},
                      BoxCase{"UnknownOption", L"--bogus", 2,
                              "infusotto: opzione sconosciuta '--bogus' (infusotto --help per le opzioni)", true}),
    [](const ::testing::TestParamInfo<BoxCase>& instance) { return std::string(instance.param.name); });

// The rows of this process's console, trailing spaces cut.
std::vector<std::wstring> console_rows() {
    std::vector<std::wstring> rows;
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return rows;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(console, &info)) {
        std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
        for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
            DWORD read = 0;
            ReadConsoleOutputCharacterW(console, row.data(), static_cast<DWORD>(row.size()), {0, y}, &read);
            std::wstring text = row.substr(0, read);
            text.erase(text.find_last_not_of(L' ') + 1);
            rows.push_back(text);
        }
    }
    CloseHandle(console);
    return rows;
}

TEST(AnswerOnTheConsole, GoesToTheConsoleOfTheProcessThatStartedIt) {
    ASSERT_FALSE(screen::arguments().empty()) << "usage: windows_e2e_tests PROGRAM.exe";
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    PROCESS_INFORMATION process = start_program(L"--bogus");
    EXPECT_EQ(finish(process), 2u);
    const std::vector<std::wstring> rows = console_rows();
    FreeConsole();
    EXPECT_EQ(rows, std::vector<std::wstring>(
                        {L"infusotto: opzione sconosciuta '--bogus' (infusotto --help per le opzioni)", L""}));
}

}  // namespace
}  // namespace infusotto::testing
