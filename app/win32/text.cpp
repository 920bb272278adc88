/*
 * Converts in two passes, one to measure the UTF-16 length and one to fill a string of that size.
 */
#include "app/win32/text.h"

#include <windows.h>

#include <limits>

namespace infusotto::win32 {

namespace {

constexpr UINT kWindows1252 = 1252;

}  // namespace

std::optional<std::wstring> from_cp1252(std::string_view bytes) {
    // MultiByteToWideChar fails on a zero length, so empty text succeeds here.
    if (bytes.empty()) return std::wstring();
    // The API takes an int length; the cast below must not overflow.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    const int length = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(kWindows1252, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (needed <= 0) return std::nullopt;
    std::wstring text(static_cast<std::size_t>(needed), L'\0');
    if (MultiByteToWideChar(kWindows1252, MB_ERR_INVALID_CHARS, bytes.data(), length, text.data(), needed) != needed)
        return std::nullopt;
    return text;
}

}  // namespace infusotto::win32
