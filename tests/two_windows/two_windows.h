#pragma once
// A second program on the same forms runtime, to show that the runtime knows none: two
// window kinds, a main window whose button opens the other, and the other, whose timer
// takes the main window off the screen once and whose button ends the program.

#include "app/program.h"

namespace two_windows {

inline constexpr infusotto::FormKind Main{0};
inline constexpr infusotto::FormKind Other{1};

inline constexpr std::uint32_t kOtherTimerMs = 500;

const infusotto::ProgramDescription& program();

}  // namespace two_windows
