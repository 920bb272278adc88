#pragma once
// A program on the Win32 backend, from the thread's set-up to the exit code: what WinMain
// calls, and what the end-to-end tests run on a thread of their own with a faster clock.

#include <windows.h>

#include "app/core.h"
#include "app/program.h"

namespace infusotto::win32 {

// Runs on the calling thread, which it initialises for COM; returns the exit code. Every
// way out but End and the last window closing passes through the standard error report.
int run_program(HINSTANCE instance, const ProgramDescription& program, FormsRuntime::Options options = {});

}  // namespace infusotto::win32
