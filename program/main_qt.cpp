// Infusotto on the Qt desktop: its command line answered, then its description handed to the
// forms runtime.

#include <cstdio>
#include <span>

#include "app/qt/run.h"
#include "program/command_line.h"
#include "program/infusotto.h"

int main(int argc, char** argv) {
    const auto answer = infusotto::answer_command_line(
        std::span<const char* const>(argv + (argc > 0 ? 1 : 0), argc > 1 ? static_cast<std::size_t>(argc - 1) : 0),
        INFUSOTTO_VERSION, "man infusotto");
    if (!answer.run) {
        std::fputs(answer.out.c_str(), stdout);
        std::fputs(answer.err.c_str(), stderr);
        return std::fflush(stdout) == 0 ? answer.status : 1;
    }
    return infusotto::qt::run_program(argv, infusotto::infusotto_program(),
                                      {.version = INFUSOTTO_VERSION, .desktop_file = "it.infusotto.infusotto"});
}
