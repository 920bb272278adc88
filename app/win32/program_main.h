#pragma once
// A program on the Win32 backend, from the thread's set-up to the exit code: what WinMain
// calls, and what the end-to-end tests run on a thread of their own with a faster clock.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/core.h"
#include "app/program.h"

namespace infusotto::win32 {

// Runs on the calling thread, which it initialises for COM; returns the exit code. Every
// way out but End and the last window closing passes through the standard error report.
int run_program(HINSTANCE instance, const ProgramDescription& program, FormsRuntime::Options options = {});

// The process's arguments after its name, in UTF-8, split as CommandLineToArgvW splits them.
std::vector<std::string> command_line_arguments();

// Gives a command line's answer (UTF-8) as a GUI program well behaved should: on the standard
// output and error it was handed (a file, a pipe), else on the console of the process that
// started it, else in a message box titled `title` (Windows-1252): `out` as information,
// `err` as an error. False when a stream it was handed or found refused the text.
bool tell_command_line_answer(std::string_view title, std::string_view out, std::string_view err);

}  // namespace infusotto::win32
