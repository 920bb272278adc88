#pragma once
// Where the program's Windows-1252 texts meet Qt's Unicode strings.

#include <QString>
#include <optional>
#include <string_view>

namespace infusotto::qt {

// Every byte sequence decodes; the optional stays for the callers written against a codec
// that could be missing.
std::optional<QString> from_cp1252(std::string_view bytes);

}  // namespace infusotto::qt
