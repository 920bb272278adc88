#pragma once
// What the Windows tests do as a person would, and what they look at: mouse clicks and
// keys through the system's input queue, windows found by process and class, pixels read
// back from the screen.

#include <windows.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "app/definition.h"

namespace infusotto::testing::screen {

// The test program's own arguments, those GoogleTest left; set by its main.
std::vector<std::string>& arguments();

// Polls `done` until it holds or `limit` has passed, handing this thread's messages to
// `pump` in between (translated and dispatched when none is given).
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                const std::function<void(MSG&)>& pump = {});

void click_at(POINT screen_point);
// Presses and releases `key` while the modifiers are held down.
void press_key(WORD key, std::initializer_list<WORD> modifiers = {});

// Visible top-level windows of a process, front first; of one class, when given.
std::vector<HWND> windows_of(DWORD process, const wchar_t* window_class = nullptr);
std::wstring text_of(HWND window);
std::wstring class_of(HWND window);
RECT client_on_screen(HWND window);
RECT rect_in_parent(HWND child);
POINT centre_of(HWND window);
// A point of the window's frame where a click lands on its close box.
std::optional<POINT> close_box_of(HWND window);
COLORREF screen_pixel(POINT screen_point);
// The window that has the keyboard focus in the thread that owns `window`.
HWND focus_in_thread_of(HWND window);

// A box of a definition in pixels at dpi; "left,top widthxheight", for messages that say
// where a box is.
RECT pixel_rect(const Box& twips, int dpi = kDesignDpi);
std::string show(const RECT& r);

}  // namespace infusotto::testing::screen
