/*
 * Drives and observes windows from outside through the Win32 API: synthetic mouse and keyboard
 * events go into the system's input queue, and text, geometry, focus and pixels are read back. The
 * click and key functions return once their events are queued, so a caller follows them with
 * wait_until, which pumps this thread's messages until the effect shows. Click and pixel points
 * are screen coordinates; MapWindowPoints converts between those and client coordinates. The
 * argument list is the only state kept between calls.
 */
#include "tests/win32/screen.h"

namespace infusotto::testing::screen {

namespace {

// One SendInput call for the whole gesture keeps its events together: the system puts no other
// input between them.
void send_inputs(std::vector<INPUT>& inputs) {
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

INPUT key_input(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

}  // namespace

std::vector<std::string>& arguments() {
    static std::vector<std::string> list;
    return list;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                const std::function<void(MSG&)>& pump) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (pump) {
                pump(message);
            } else {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        // The condition is looked at after the queue is drained and before the deadline, so even a
        // zero limit gives it one look.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // New input ends this wait at once; the 10 ms limit covers conditions that change without
        // a message to this thread.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void click_at(POINT screen_point) {
    SetCursorPos(screen_point.x, screen_point.y);
    // Each event carries the point too: a pointer motion the X server reports late could
    // otherwise move Wine's cursor back between the warp and the press.
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    std::vector<INPUT> inputs(3);
    for (auto& input : inputs) {
        input.type = INPUT_MOUSE;
        // Absolute coordinates run from 0 to 65535 over the primary screen, so the last pixel,
        // width - 1, maps to 65535. On a screen 1024 wide, x = 512 becomes 32800.
        input.mi.dx = MulDiv(screen_point.x, 65535, width - 1);
        input.mi.dy = MulDiv(screen_point.y, 65535, height - 1);
        input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    }
    inputs[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
    inputs[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
    send_inputs(inputs);
}

void press_key(WORD key, std::initializer_list<WORD> modifiers) {
    std::vector<INPUT> inputs;
    for (WORD m : modifiers) inputs.push_back(key_input(m, false));
    inputs.push_back(key_input(key, false));
    inputs.push_back(key_input(key, true));
    // Modifiers come up in the reverse of the order they went down: Shift down, Tab down, Tab up,
    // Shift up.
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) inputs.push_back(key_input(*it, true));
    send_inputs(inputs);
}

std::vector<HWND> windows_of(DWORD process, const wchar_t* window_class) {
    // EnumWindows takes a plain function pointer, so the lambda captures nothing and finds its
    // criteria and results through the LPARAM.
    struct Search {
        DWORD process;
        const wchar_t* window_class;
        std::vector<HWND> found;
    } search{process, window_class, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s.process && IsWindowVisible(hwnd) &&
                (s.window_class == nullptr || class_of(hwnd) == s.window_class))
                s.found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring text_of(HWND window) {
    // Asked of the window itself: GetWindowText does not ask a control of another process.
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return {};
    // WM_GETTEXT counts the terminating null in the buffer size but not in its result: "tea" needs
    // 4 characters and is trimmed back to 3.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied = SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

std::wstring class_of(HWND window) {
    wchar_t name[256] = {};
    const int length = GetClassNameW(window, name, 256);
    return std::wstring(name, static_cast<std::size_t>(length > 0 ? length : 0));
}

RECT client_on_screen(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    // A RECT is laid out as two POINTs, hence the count of 2.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

RECT rect_in_parent(HWND child) {
    RECT box{};
    GetWindowRect(child, &box);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&box), 2);
    return box;
}

POINT centre_of(HWND window) {
    RECT box{};
    GetWindowRect(window, &box);
    return {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
}

std::optional<POINT> close_box_of(HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    RECT client = client_on_screen(window);
    // Along the middle of the title bar, from the right edge inwards.
    const LONG y = (frame.top + client.top) / 2;
    std::optional<LONG> right;
    // If x = 770 to 789 answer HTCLOSE, right becomes 789 and the miss at 769 gives (770 + 789) /
    // 2 = 779. A run still open at the frame's left edge gives nothing.
    for (LONG x = frame.right - 1; x > frame.left; --x) {
        const bool on_close_box = SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE;
        if (on_close_box && !right) right = x;
        if (!on_close_box && right) return POINT{(x + 1 + *right) / 2, y};
    }
    return std::nullopt;
}

COLORREF screen_pixel(POINT screen_point) {
    HDC screen = GetDC(nullptr);
    const COLORREF colour = GetPixel(screen, screen_point.x, screen_point.y);
    ReleaseDC(nullptr, screen);
    return colour;
}

HWND focus_in_thread_of(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    // GetFocus sees only the calling thread's queue; this also answers for other threads.
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

RECT pixel_rect(const Box& twips, int dpi) {
    const Box box = to_pixels(twips, dpi);
    return {box.left, box.top, box.left + box.width, box.top + box.height};
}

std::string show(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

}  // namespace infusotto::testing::screen
