#pragma once
// Where the program's Windows-1252 texts meet Qt's Unicode strings.

#include <QString>
#include <string_view>

namespace infusotto::qt {

// Every byte sequence decodes: each byte is one code point.
QString from_cp1252(std::string_view bytes);

}  // namespace infusotto::qt
