#include "app/win32/program_main.h"

#include <objbase.h>

#include <string>

#include "app/win32/dpi.h"
#include "app/win32/win32_backend.h"

namespace infusotto::win32 {

int run_program(HINSTANCE instance, const ProgramDescription& program, FormsRuntime::Options options) {
    // The program's locale is the thread's, and so is the language of the system's own texts
    // (the message box's buttons) where the system has them in it.
    const std::wstring locale(program.identity.locale.begin(), program.identity.locale.end());  // ASCII
    if (const LCID lcid = LocaleNameToLCID(locale.c_str(), 0); lcid != 0) {
        SetThreadLocale(lcid);
        SetThreadUILanguage(LANGIDFROMLCID(lcid));
    }
    become_dpi_aware();

    // The system's JPEG decoder is a COM component.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    int exit_code = 1;
    {
        Win32Backend backend(instance, program.identity);
        FormsRuntime runtime(program, backend, options);
        if (FAILED(com)) {
            runtime.report(Operation::Start, Status::SystemError);
            exit_code = runtime.exit_code();
        } else {
            exit_code = runtime.run();
        }
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return exit_code;
}

}  // namespace infusotto::win32
