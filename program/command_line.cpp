/*
 * Works out the whole answer as text and a status: nothing is printed and nothing exits here,
 * which is left to the entry point that reads the answer.
 */
#include "program/command_line.h"

namespace infusotto {

namespace {

constexpr std::string_view kHelp =
    "Uso: infusotto [OPZIONE]\n"
    "Il timer per il tè: scegli un tè e quattro finestre, una ogni 59 secondi,\n"
    "seguono l'infusione; dopo 3 minuti e 56 secondi l'ultima dice che è pronto.\n"
    "\n"
    "Opzioni:\n"
    "  -h, --help     mostra questo aiuto ed esce\n"
    "      --version  mostra la versione ed esce\n";

// The usage error's status, as getopt's programs give it.
constexpr int kUsageStatus = 2;

// Given "-x" as an unknown option, `err` becomes: infusotto: opzione sconosciuta '-x' (infusotto
// --help per le opzioni).
CommandLineAnswer refused(std::string_view what, std::string_view given) {
    std::string line = "infusotto: ";
    line.append(what).append(" '").append(given).append("' (infusotto --help per le opzioni)\n");
    return {.run = false, .status = kUsageStatus, .out = {}, .err = std::move(line)};
}

}  // namespace

CommandLineAnswer answer_command_line(std::span<const char* const> args, std::string_view version,
                                      std::string_view manual) {
    // Read in order, as getopt does: the first answer ends the reading.
    bool options_end = false;
    for (std::string_view arg : args) {
        if (!options_end && arg == "--") {
            options_end = true;
        } else if (!options_end && (arg == "--help" || arg == "-h")) {
            // kHelp ends in a newline, so the "\n" that opens the manual's line leaves a blank
            // line before it.
            std::string help(kHelp);
            if (!manual.empty()) help.append("\nIl manuale completo: ").append(manual).append("\n");
            return {.run = false, .status = 0, .out = std::move(help), .err = {}};
        } else if (!options_end && arg == "--version") {
            std::string line = "Infusotto ";
            line.append(version).append("\n");
            return {.run = false, .status = 0, .out = std::move(line), .err = {}};
        } else if (!options_end && arg.size() > 1 && arg.front() == '-') {
            // An empty argument or a lone "-" fails the size test and is refused below as an
            // argument, as is whatever follows "--", a second "--" included.
            return refused("opzione sconosciuta", arg);
        } else {
            return refused("argomento non previsto", arg);
        }
    }
    // Reached with no arguments or with a single "--": the defaults mean run, status 0.
    return {};
}

}  // namespace infusotto
