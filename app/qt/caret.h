#pragma once
// The caret stops blinking after a while without input, as GTK's does, so that a program
// left with the caret in a text field does not wake up for it any more. A key, a click or
// the focus coming back makes it blink again.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

class QLineEdit;

namespace infusotto::qt {

// How long the caret blinks after the last input: the desktop's Gtk/CursorBlinkTimeout
// where its XSETTINGS manager gives one (on X11), otherwise GTK's default of 10 s.
std::chrono::milliseconds desktop_caret_blink_timeout();

// The integer setting `name` in an _XSETTINGS_SETTINGS property; none when it is not
// there or the property is malformed.
std::optional<std::int32_t> xsettings_integer(std::span<const std::uint8_t> property, std::string_view name);

// Watches the field's input. The blinking is the application's (its cursor flash time),
// and so is the timeout: the last one given counts; with none, the desktop's, read when
// a caret first needs it.
void stop_blinking_when_idle(QLineEdit* field, std::optional<std::chrono::milliseconds> timeout);

}  // namespace infusotto::qt
