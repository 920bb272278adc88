#pragma once
// Dots per inch as the system reports them for a monitor or a window, and a picture's own
// size turned into pixels at that density. The calls that newer systems have are looked up
// at run time, so the program still starts where they are missing.

#include <windows.h>

#include <cstdint>

namespace infusotto::win32 {

inline constexpr UINT kBaseDpi = 96;  // where a twip is 1/15 of a pixel

// Per-monitor aware where the system knows of monitors with a density of their own
// (Windows 10), else aware of the system's one density. Once per process, before any window.
void become_dpi_aware();

UINT system_dpi();
// The density of the monitor that holds most of `area`; the system's where a monitor has none.
UINT dpi_at(const RECT& area);
UINT dpi_of(HWND window);

// A length in pixels at 96 dpi (a picture's own size), at `dpi`.
constexpr int logical_to_pixels(int pixels, UINT dpi) {
    return static_cast<int>(static_cast<std::int64_t>(pixels) * dpi / kBaseDpi);
}

// The frame around a client area at `dpi`.
bool frame_around(RECT& client, DWORD style, DWORD ex_style, UINT dpi);

// The dialog font of the system (DEFAULT_GUI_FONT, 8 points) at `dpi`. Owned by the caller
// unless it is the stock object itself, which it is at the density that object was made for.
HFONT gui_font(UINT dpi, bool& owned);

}  // namespace infusotto::win32
