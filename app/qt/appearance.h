#pragma once
// Follows the desktop's light or dark style where the XDG settings portal tells it
// (org.freedesktop.appearance color-scheme): prefer-dark gives every window and box a dark
// palette, and a change while running is followed. With no bus or no portal nothing
// changes. The portal is asked without waiting: the first window never waits for it.

#include <QObject>
#include <QPalette>
#include <optional>

class QDBusVariant;

namespace infusotto::qt {

class Appearance final : public QObject {
    Q_OBJECT

public:
    Appearance();
    ~Appearance() override;  // the palette as it was

    bool dark() const { return m_light.has_value(); }

private Q_SLOTS:
    void setting_changed(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void follow(const QVariant& color_scheme);

    std::optional<QPalette> m_light;  // the palette before the dark one, while dark
};

// The dark palette: GNOME's dark style (Adwaita dark) in the roles Qt's styles draw with.
QPalette dark_palette();

}  // namespace infusotto::qt
