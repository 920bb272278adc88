#pragma once
// This program's description: the six window kinds, each bound to its stored definition
// and to its handlers in windows/, with Form1 as the startup window. The entry points hand
// it to the runtime core, which knows nothing of windows/.

#include "app/program.h"

namespace infusotto {

const ProgramDescription& infusotto_program();

}  // namespace infusotto
