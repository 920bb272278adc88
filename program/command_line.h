#pragma once
// The program's command line, answered before any desktop is opened: --help and --version
// print and end, anything else given is refused. The texts are the program's, in Italian.

#include <span>
#include <string>
#include <string_view>

namespace infusotto {

struct CommandLineAnswer {
    bool run = true;  // nothing given: start the program; otherwise end with `status`
    int status = 0;
    std::string out;  // for standard output, UTF-8
    std::string err;  // for standard error, one line
};

// args are argv after the program's name, in UTF-8; version is the build's; manual is the
// command --help names for the full manual, or empty where the system has none to name.
CommandLineAnswer answer_command_line(std::span<const char* const> args, std::string_view version,
                                      std::string_view manual);

}  // namespace infusotto
