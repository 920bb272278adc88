#pragma once
// The caret stops blinking after a while without input, as GTK's does, so that a program
// left with the caret in a text field does not wake up for it any more. A key, a click or
// the focus coming back makes it blink again.

#include <chrono>
#include <optional>

class QLineEdit;
class QVariant;

namespace infusotto::qt {

// How long the caret blinks after the last input for the settings portal's
// cursor-blink-timeout (seconds); GTK's default of 10 s for none or a value out of range.
std::chrono::milliseconds caret_blink_timeout(const QVariant& seconds);

// Watches the field's input. The blinking is the application's (its cursor flash time),
// and so is the timeout: the last one given counts; with none, the desktop's from the
// settings portal, 10 s until and unless it says.
void stop_blinking_when_idle(QLineEdit* field, std::optional<std::chrono::milliseconds> timeout);

}  // namespace infusotto::qt
