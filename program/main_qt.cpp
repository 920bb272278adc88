// Infusotto on the Qt desktop: its description handed to the forms runtime.

#include "app/qt/run.h"
#include "program/infusotto.h"

int main(int, char** argv) {
    return infusotto::qt::run_program(argv, infusotto::infusotto_program(),
                                      {.version = INFUSOTTO_VERSION, .desktop_file = "it.infusotto.infusotto"});
}
