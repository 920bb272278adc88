#pragma once
// Where the program's Windows-1252 texts meet Qt's Unicode strings; the Italian catalogue
// of Qt's own texts; the program's icon. All built in: nothing is read from a file.

#include <QIcon>
#include <QString>
#include <optional>
#include <string_view>

namespace infusotto::qt {

// Every byte sequence decodes; the optional stays for the callers written against a codec
// that could be missing.
std::optional<QString> from_cp1252(std::string_view bytes);

// Italian locale and Qt's Italian catalogue, built into the executable.
void speak_italian();

// The program's icon at every size it is drawn in, built into the executable.
QIcon program_icon();

}  // namespace infusotto::qt
