#pragma once
// This program's description: the six window kinds, each bound to its stored definition
// and to its handlers in windows/, with Form1 as the startup window. The entry points
// (main_qt.cpp, main_win32.cpp) hand it to the runtime, which knows no program.

#include "app/program.h"
#include "windows/kinds.h"

namespace infusotto {

const ProgramDescription& infusotto_program();

}  // namespace infusotto
