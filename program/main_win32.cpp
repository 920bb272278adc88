// Infusotto on Windows: its command line answered, then its description handed to the forms
// runtime.

#include <windows.h>

#include <string>
#include <vector>

#include "app/win32/program_main.h"
#include "program/command_line.h"
#include "program/infusotto.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    const std::vector<std::string> arguments = infusotto::win32::command_line_arguments();
    std::vector<const char*> args;
    for (const std::string& argument : arguments) args.push_back(argument.c_str());
    // Windows has no manual page to name.
    const auto answer = infusotto::answer_command_line(args, INFUSOTTO_VERSION, {});
    const infusotto::ProgramDescription& program = infusotto::infusotto_program();
    if (!answer.run) {
        return infusotto::win32::tell_command_line_answer(program.identity.title, answer.out, answer.err)
                   ? answer.status
                   : 1;
    }
    return infusotto::win32::run_program(instance, program);
}
