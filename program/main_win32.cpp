// Infusotto on Windows: its description handed to the forms runtime.

#include <windows.h>

#include "app/win32/program_main.h"
#include "program/infusotto.h"

// The program takes no command line.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return infusotto::win32::run_program(instance, infusotto::infusotto_program());
}
