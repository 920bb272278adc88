#include "app/qt/widgets.h"

#include <QCloseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace infusotto::qt {

FormWidget::FormWidget(std::optional<QColor> back_color, QImage picture, std::function<void()> on_close_box)
    : m_back_color(back_color), m_picture(std::move(picture)), m_on_close_box(std::move(on_close_box)) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // paintEvent covers every pixel
}

void FormWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_back_color.value_or(palette().color(QPalette::Window)));
    if (!m_picture.isNull()) painter.drawImage(QPoint(0, 0), m_picture);
}

void FormWidget::closeEvent(QCloseEvent* event) {
    // The runtime decides: it unloads the window, and the widget goes with it.
    event->ignore();
    m_on_close_box();
}

WrappingButton::WrappingButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setAutoDefault(false);
}

void WrappingButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);  // bevel and focus frame

    option.text = caption;
    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    if (isDown()) {
        area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    const int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    painter.drawItemText(area, flags, palette(), isEnabled(), caption, QPalette::ButtonText);
}

PictureView::PictureView(QImage picture, QWidget* parent) : QWidget(parent), m_picture(std::move(picture)) {}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_picture);
}

}  // namespace infusotto::qt
