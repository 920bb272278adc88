#pragma once
// The desktop's own style, with what the runtime changes in it: the focused push button
// carries a ring 2 px wide inside its frame, in a colour that stands out 3:1 from the
// button's face and from an unfocused button's border, whatever the palette.

#include <QProxyStyle>

namespace infusotto::qt {

class RuntimeStyle final : public QProxyStyle {
public:
    explicit RuntimeStyle(QStyle* base) : QProxyStyle(base) {}  // takes `base` over

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};

// Puts the runtime's style over the application's, once.
void use_runtime_style();

}  // namespace infusotto::qt
