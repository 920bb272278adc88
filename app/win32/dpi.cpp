/*
 * Answers density questions by falling back from the newest call to the oldest: the window, then
 * the monitor nearest to it, then the screen's device context, then 96. The newer calls are looked
 * up by name, and apart from the one in become_dpi_aware the result is kept in a function-local
 * static, so a missing call is searched for only once.
 */
#include "app/win32/dpi.h"

#include <shellscalingapi.h>

namespace infusotto::win32 {

namespace {

// Null when the module or the function is missing. The module is never freed, which keeps the
// pointers held in statics valid.
template <class Function>
Function* from_module(const wchar_t* module, const char* name) {
    HMODULE handle = GetModuleHandleW(module);
    if (handle == nullptr) handle = LoadLibraryW(module);  // shcore is not loaded by default
    if (handle == nullptr) return nullptr;
    // GetProcAddress hands back a generic function pointer; the caller names its true type.
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

}  // namespace

void become_dpi_aware() {
    if (auto set_context =
            from_module<decltype(SetProcessDpiAwarenessContext)>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        // The second version scales the frame too; the first is all that Windows 10 1607 knows.
        if (set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ||
            set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE))
            return;
    }
    // Reached when the newer call is missing or refuses both contexts.
    SetProcessDPIAware();
}

UINT system_dpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

UINT dpi_at(const RECT& area) {
    static const auto for_monitor = from_module<decltype(GetDpiForMonitor)>(L"shcore.dll", "GetDpiForMonitor");
    if (for_monitor != nullptr) {
        UINT x = 0, y = 0;
        if (SUCCEEDED(for_monitor(MonitorFromRect(&area, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &x, &y)) &&
            y > 0)
            return y;
    }
    return system_dpi();
}

UINT dpi_of(HWND window) {
    static const auto for_window = from_module<decltype(GetDpiForWindow)>(L"user32.dll", "GetDpiForWindow");
    if (for_window != nullptr) {
        if (const UINT dpi = for_window(window); dpi > 0) return dpi;
    }
    RECT area{};
    GetWindowRect(window, &area);
    return dpi_at(area);
}

// Grows the rectangle in place from client area to whole window; FALSE stands for no menu bar.
bool frame_around(RECT& client, DWORD style, DWORD ex_style, UINT dpi) {
    static const auto adjust_for_dpi =
        from_module<decltype(AdjustWindowRectExForDpi)>(L"user32.dll", "AdjustWindowRectExForDpi");
    if (adjust_for_dpi != nullptr) return adjust_for_dpi(&client, style, FALSE, ex_style, dpi) != FALSE;
    return AdjustWindowRectEx(&client, style, FALSE, ex_style) != FALSE;  // the system's one density
}

HFONT gui_font(UINT dpi, bool& owned) {
    owned = false;
    auto stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW font{};
    if (GetObjectW(stock, sizeof(font), &font) != sizeof(font)) return stock;
    // Negative asks for character height rather than cell height. At 96 dpi, 8 * 96 / 72 rounds to
    // 11, giving -11; at 144 dpi it gives -16.
    const LONG height = -MulDiv(8, static_cast<int>(dpi), 72);
    if (font.lfHeight == height) return stock;
    font.lfHeight = height;
    // Zero lets the system pick the width that suits the new height.
    font.lfWidth = 0;
    HFONT scaled = CreateFontIndirectW(&font);
    if (scaled == nullptr) return stock;
    owned = true;
    return scaled;
}

}  // namespace infusotto::win32
