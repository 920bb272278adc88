#pragma once
// Follows the desktop's light or dark style: Qt's colour scheme where Qt 6.5 and later
// knows it, on 6.4 the XDG settings portal's (org.freedesktop.appearance color-scheme).
// Dark gives every window and box a dark palette, and a change while running is followed.
// With no bus or no portal nothing changes; the first window never waits for either.

#include <QObject>
#include <QPalette>
#include <optional>

namespace infusotto::qt {

class Appearance final : public QObject {
    Q_OBJECT

public:
    Appearance();
    ~Appearance() override;  // the palette as it was

    bool dark() const { return m_light.has_value(); }

private:
    void follow(bool dark);

    std::optional<QPalette> m_light;  // the palette before the dark one, while dark
};

// The dark palette: GNOME's dark style (Adwaita dark) in the roles Qt's styles draw with.
QPalette dark_palette();

}  // namespace infusotto::qt
