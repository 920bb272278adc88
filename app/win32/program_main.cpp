#include "app/win32/program_main.h"

#include <objbase.h>

#include "app/core.h"
#include "app/win32/dpi.h"

namespace infusotto::win32 {

int run_program(HINSTANCE instance, const ProgramDescription& program, Win32Backend::Options options) {
    // The program's locale is Italian, and so are the system's own texts (the message box's
    // buttons) where the system has them in Italian.
    const LANGID italian = MAKELANGID(LANG_ITALIAN, SUBLANG_ITALIAN);
    SetThreadLocale(MAKELCID(italian, SORT_DEFAULT));
    SetThreadUILanguage(italian);
    become_dpi_aware();

    // The system's JPEG decoder is a COM component.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    int exit_code = 1;
    {
        Win32Backend backend(instance, options);
        FormsRuntime runtime(program, backend);
        if (FAILED(com)) {
            runtime.report(Operation::Start, Status::SystemError);
        } else {
            runtime.start();
            if (!runtime.ended() && !backend.run()) runtime.report(Operation::Start, Status::SystemError);
        }
        // End, the last window and the report leave their code with the core; a quit that
        // came from elsewhere leaves it with the loop.
        exit_code = runtime.ended() ? runtime.exit_code() : backend.quit_code().value_or(1);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return exit_code;
}

}  // namespace infusotto::win32
