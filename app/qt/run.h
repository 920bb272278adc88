#pragma once
// A program on the Qt desktop backend: what its main calls, and all it calls.

#include "app/program.h"

namespace infusotto::qt {

// How the desktop knows the program, beside its title.
struct DesktopIdentity {
    const char* version;       // UTF-8
    const char* desktop_file;  // the desktop entry's name, without ".desktop"
};

// Checks that there is a desktop to open windows on (and says on standard error why not),
// sets up the session, then runs the program and returns its exit code. The program takes
// no command line: Qt sees only argv[0].
int run_program(char** argv, const ProgramDescription& program, const DesktopIdentity& desktop);

}  // namespace infusotto::qt
