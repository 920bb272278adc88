#pragma once
// The process's limits as Qt needs them, looked at before Qt starts: below them Qt fails deep
// inside (GLib traps when it cannot make its wakeup pipe, a Qt thread that cannot start
// leaves its caller waiting for ever). And what a thread that cannot start does instead.

#include <sys/resource.h>

#include <optional>
#include <string>
#include <string_view>

namespace infusotto::qt {

// What Qt needs of the process beyond the program's own work, with room to spare: the
// descriptors of a whole run (X connection, event loop wakeups, one timer each, the
// accessibility bus, the desktop theme's) and the address space (Qt, the theme, the fonts
// and a stack for each of Qt's helper threads).
inline constexpr long kDescriptorsNeeded = 64;
inline constexpr rlim_t kAddressSpaceNeeded = rlim_t{512} << 20;

// The limit that stops the program, in Italian, or none. A soft limit on descriptors below
// the hard one is only a default: it is raised as far as is needed first.
std::optional<std::string> limits_problem();

// From now on a Qt thread that cannot start ends the program with the error report on
// stderr, headed by the program's title (which must outlive the program's run).
void end_when_a_thread_cannot_start(std::string_view title);

}  // namespace infusotto::qt
