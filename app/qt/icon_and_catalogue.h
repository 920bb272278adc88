#pragma once
// The program's identity in Qt's terms: its icon, and its locale with Qt's own texts in its
// language, both handed over by the program. Nothing is read from a file.

#include <QIcon>

#include "app/program.h"

namespace infusotto::qt {

// The program's locale as Qt's default, and its catalogue of Qt's own texts where it gives one.
void speak_program_language(const AppIdentity& identity);

// The program's icon at the sizes it gives, for title bars and window switchers.
QIcon program_icon(const AppIdentity& identity);

}  // namespace infusotto::qt
