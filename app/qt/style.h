#pragma once
// The desktop's own style, with what the runtime answers in its place: dialog buttons carry
// icons only where the desktop's own dialogs do.

#include <QProxyStyle>

namespace infusotto::qt {

class RuntimeStyle final : public QProxyStyle {
public:
    // Over `base`, or over the desktop's style when none is given; it takes ownership.
    explicit RuntimeStyle(QStyle* base = nullptr) : QProxyStyle(base) {}

    // Qt's GNOME theme, and the gtk3 theme built on it, claim icons for dialog buttons, which
    // GTK 3 leaves out (gtk-button-images): where the style lays buttons out as GNOME does,
    // none. Elsewhere the style's own answer stands: KDE's follows the user's setting.
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* data = nullptr) const override;
};

}  // namespace infusotto::qt
