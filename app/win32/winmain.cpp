// Hands the program description to the forms runtime on the Win32 backend.

#include <objbase.h>
#include <windows.h>

#include "app/core.h"
#include "program/infusotto.h"
#include "app/win32/win32_backend.h"

// The program takes no command line.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // The program's locale is Italian, and so are the system's own texts (the message box's
    // buttons) where the system has them in Italian.
    const LANGID italian = MAKELANGID(LANG_ITALIAN, SUBLANG_ITALIAN);
    SetThreadLocale(MAKELCID(italian, SORT_DEFAULT));
    SetThreadUILanguage(italian);
    // The system's JPEG decoder is a COM component.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) return 1;
    int exit_code = 0;
    {
        infusotto::win32::Win32Backend backend(instance);
        infusotto::FormsRuntime runtime(infusotto::infusotto_program(), backend);
        runtime.start();
        exit_code = runtime.ended() ? runtime.exit_code() : backend.run();
    }
    CoUninitialize();
    return exit_code;
}
