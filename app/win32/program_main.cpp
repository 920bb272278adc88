#include "app/win32/program_main.h"

#include <objbase.h>
#include <shellapi.h>

#include <utility>

#include <string>

#include "app/win32/dpi.h"
#include "app/win32/text.h"
#include "app/win32/win32_backend.h"

namespace infusotto::win32 {

namespace {

std::wstring from_utf8(std::string_view text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string to_utf8(std::wstring_view text) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// A GUI program started from a console may still be handed that console's handle values,
// which are not its own: only a handle the system can tell the type of is one.
bool is_open(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    SetLastError(NO_ERROR);
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

// A console is written in UTF-16, which it shows whatever its code page; a file or a pipe
// gets the UTF-8 bytes.
bool write_all(HANDLE handle, std::string_view text) {
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        std::wstring wide = from_utf8(text);
        std::wstring_view rest = wide;
        while (!rest.empty()) {
            DWORD written = 0;
            if (!WriteConsoleW(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) || written == 0)
                return false;
            rest.remove_prefix(written);
        }
        return true;
    }
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0)
            return false;
        text.remove_prefix(written);
    }
    return true;
}

// The console of the process that started this one, opened for writing; null when it has none.
HANDLE parent_console() {
    // Access denied: this process is attached to a console already.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return nullptr;
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    return console == INVALID_HANDLE_VALUE ? nullptr : console;
}

}  // namespace

std::vector<std::string> command_line_arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(to_utf8(argv[i]));
    LocalFree(argv);
    return arguments;
}

bool tell_command_line_answer(std::string_view title, std::string_view out, std::string_view err) {
    bool written = true;
    std::string boxed;
    bool boxed_error = false;
    HANDLE console = nullptr;
    bool console_sought = false;
    for (const auto& [which, text] : {std::pair{STD_OUTPUT_HANDLE, out}, std::pair{STD_ERROR_HANDLE, err}}) {
        if (text.empty()) continue;
        HANDLE handle = GetStdHandle(which);
        if (!is_open(handle)) {
            if (!std::exchange(console_sought, true)) console = parent_console();
            handle = console;
        }
        if (handle != nullptr) {
            written = write_all(handle, text) && written;
        } else {
            boxed.append(text);
            boxed_error = boxed_error || which == STD_ERROR_HANDLE;
        }
    }
    if (console != nullptr) CloseHandle(console);
    if (!boxed.empty()) {
        while (!boxed.empty() && boxed.back() == '\n') boxed.pop_back();
        const std::wstring heading = from_cp1252(title).value_or(L"");
        MessageBoxW(nullptr, from_utf8(boxed).c_str(), heading.c_str(),
                    MB_OK | MB_SETFOREGROUND | (boxed_error ? MB_ICONERROR : MB_ICONINFORMATION));
    }
    return written;
}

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
