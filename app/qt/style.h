#pragma once
// The desktop's own style, with what the runtime changes in it: the focused push button
// carries a ring 2 px wide inside its frame, in a colour that stands out 3:1 from the
// button's face and from an unfocused button's border, whatever the palette; dialog buttons
// carry icons only where the desktop's own dialogs do.

#include <QProxyStyle>

namespace infusotto::qt {

class RuntimeStyle final : public QProxyStyle {
public:
    // Over `base`, or over the desktop's style when none is given; it takes ownership.
    explicit RuntimeStyle(QStyle* base = nullptr) : QProxyStyle(base) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    // Qt's GNOME theme, and the gtk3 theme built on it, claim icons for dialog buttons, which
    // GTK 3 leaves out (gtk-button-images): where the style lays buttons out as GNOME does,
    // none. Elsewhere the style's own answer stands: KDE's follows the user's setting.
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* data = nullptr) const override;
};

// Puts the runtime's style over the application's, once.
void use_runtime_style();

}  // namespace infusotto::qt
