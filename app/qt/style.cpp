#include "app/qt/style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

namespace infusotto::qt {

namespace {

constexpr int kRingWidth = 2;
constexpr int kRingInset = 2;  // from the button's edge: inside the frame, the geometry kept
// Asked of the colours the style is likely to draw with, with room for its gradients.
constexpr double kWantedContrast = 4.5;

double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

double contrast(const QColor& a, const QColor& b) {
    const auto [dark, light] = std::minmax({luminance(a), luminance(b)});  // values: a pair of references would dangle
    return (light + 0.05) / (dark + 0.05);
}

QColor mixed(const QColor& a, const QColor& b, double towards_b) {
    const auto mix = [towards_b](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * towards_b)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// The highlight, taken towards the button's text until it stands out from the face and
// from the border (as Fusion draws them: the face a little lighter than the button colour,
// the border the window colour darkened); the text colour itself when nothing between does.
QColor ring_colour(const QPalette& palette) {
    const QColor button = palette.color(QPalette::Button);
    const QColor face = button.lighter(100 + std::max(1, (180 - qGray(button.rgb())) / 6));
    const QColor border = palette.color(QPalette::Window).darker(140);
    const QColor highlight = palette.color(QPalette::Highlight);
    const QColor text = palette.color(QPalette::ButtonText);
    for (int step = 0; step <= 10; ++step) {
        const QColor candidate = mixed(highlight, text, step / 10.0);
        if (std::min({contrast(candidate, button), contrast(candidate, face), contrast(candidate, border)}) >=
            kWantedContrast)
            return candidate;
    }
    return text;
}

bool focus_shown(const QStyleOption* option) {
    return (option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_KeyboardFocusChange);
}

}  // namespace

void RuntimeStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element != CE_PushButton || !focus_shown(option)) return;
    const QRect outer = option->rect.adjusted(kRingInset, kRingInset, -kRingInset, -kRingInset);
    const QRect inner = outer.adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth);
    if (inner.isEmpty()) return;
    const QColor colour = ring_colour(option->palette);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(QRect(outer.topLeft(), QSize(outer.width(), kRingWidth)), colour);
    painter->fillRect(QRect(QPoint(outer.left(), inner.bottom() + 1), QSize(outer.width(), kRingWidth)), colour);
    painter->fillRect(QRect(QPoint(outer.left(), inner.top()), QSize(kRingWidth, inner.height())), colour);
    painter->fillRect(QRect(QPoint(inner.right() + 1, inner.top()), QSize(kRingWidth, inner.height())), colour);
    painter->restore();
}

// A push button's focus is its ring; the style's own thin frame would run beside it.
void RuntimeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    if (element == PE_FrameFocusRect && qobject_cast<const QAbstractButton*>(widget) != nullptr) return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void use_runtime_style() {
    QStyle* current = QApplication::style();
    if (dynamic_cast<RuntimeStyle*>(current) == nullptr) QApplication::setStyle(new RuntimeStyle(current));
}

int RuntimeStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* data) const {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons &&
        QProxyStyle::styleHint(SH_DialogButtonLayout, option, widget, data) == QDialogButtonBox::GnomeLayout)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, data);
}

}  // namespace infusotto::qt
