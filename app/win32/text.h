#pragma once
// Where the program's Windows-1252 texts meet the W API's UTF-16: converted once, by the
// system, as a window or control is made.

#include <optional>
#include <string>
#include <string_view>

namespace infusotto::win32 {

// Empty when the system cannot convert the bytes.
std::optional<std::wstring> from_cp1252(std::string_view bytes);

}  // namespace infusotto::win32
