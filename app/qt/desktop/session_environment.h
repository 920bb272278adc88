#pragma once
// The environment as Qt will read it, settled before Qt starts: scales it cannot use left
// out (one line on stderr each), a runtime folder that leaves nothing behind, no session
// bus launched for the program, and window titles that reach X right in every locale.

#include <xcb/xcb.h>

#include <QByteArray>
#include <string>
#include <string_view>

namespace infusotto::qt {

// Scales at which the windows still open on a screen and can be read. Qt takes any number:
// 0, nan, inf or 1e9 give no window and a program that never ends, -1 crashes painting,
// and a font DPI of 100000 opens the windows far off the screen.
inline constexpr double kMinScale = 0.5;
inline constexpr double kMaxScale = 8;

bool usable_scale(const QByteArray& text);
bool usable_screen_scales(const QByteArray& text);  // "1.5;2" or "name=1.5;other=2", as Qt reads it
bool usable_font_dpi(const QByteArray& text);        // as qEnvironmentVariableIntValue reads it

// What the ranges are, as the lines on stderr say them: "da 0,5 a 8", "da 48 a 768".
std::string scale_range();
std::string font_dpi_range();

// QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS and QT_FONT_DPI where Qt cannot use them, and on
// X an Xft.dpi of the server's resources that QT_FONT_DPI does not override: left out, one
// line on stderr each, headed by the program's title.
void leave_out_unusable_scales(std::string_view title, xcb_connection_t* x_server);

// XDG_RUNTIME_DIR as Qt accepts it: an absolute path to a folder of this user's, which only
// this user may enter. Empty when it is unset or unusable.
std::string usable_runtime_dir();

// Qt's accessibility bridge asks for the session bus: with none, libdbus would launch one
// that outlives the program. An address that names no transport makes the lookup fail.
void no_bus_autolaunch(const std::string& runtime);

// With no usable runtime folder, Qt is given a private one that is gone already, its name
// beginning with `prefix` (ASCII).
void runtime_dir_that_leaves_nothing(const std::string& usable, std::string_view prefix);

// Once Qt has set the locale from the environment: its character set made UTF-8, the language
// kept, so that titles reach the window manager right.
void titles_in_utf8();

}  // namespace infusotto::qt
