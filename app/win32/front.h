#pragma once
// A window shown in front without taking the keyboard from another program, on Win32.

#include <windows.h>

namespace infusotto::win32 {

// Whether another program has the foreground: a foreground window that is not this
// thread's (the program's windows and its message boxes all live on the one thread that
// runs its message loop). With no foreground window at all, nobody has the keyboard.
bool another_program_in_front();

// Visible (restored when minimised) and on top of every window that is not topmost, without
// activation: the foreground window keeps the keyboard, and nothing stays topmost.
void show_in_front_quietly(HWND window);

}  // namespace infusotto::win32
