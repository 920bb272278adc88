#pragma once
// The program's identity in Qt's terms, built into the executable: its icon, and the Italian
// locale with Qt's own Italian texts. Nothing is read from a file.

#include <QIcon>

namespace infusotto::qt {

// Italian locale and Qt's Italian catalogue, built into the executable.
void speak_italian();

// The program's icon at the sizes a title bar and a window switcher draw.
QIcon program_icon();

}  // namespace infusotto::qt
