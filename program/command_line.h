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

// args are argv after the program's name; version is the build's.
CommandLineAnswer answer_command_line(std::span<const char* const> args, std::string_view version);

}  // namespace infusotto
