#include "app/qt/widgets.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "app/definition.h"

namespace infusotto::qt {

namespace {

// Windows are frames with their caption as name; pictures are graphics. Plain widgets
// would be anonymous panes.
QAccessibleInterface* accessible_for(const QString&, QObject* object) {
    if (auto* form = dynamic_cast<FormWidget*>(object)) return new QAccessibleWidget(form, QAccessible::Window);
    if (auto* view = dynamic_cast<PictureView*>(object)) return new QAccessibleWidget(view, QAccessible::Graphic);
    return nullptr;
}

QMargins frame_margins(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// The window manager's frame is known only once a window is mapped; later windows open
// with the last one seen.
QMargins g_known_frame;

}  // namespace

QFont design_font() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    font.setStretch(QFont::Unstretched);
    // Whole-pixel glyph advances, as the bitmap design font had, on every desktop.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

QRect place_on_screen(const QRect& client, const QMargins& frame) {
    QScreen* screen = QGuiApplication::screenAt(client.topLeft());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return client;
    const QRect area = screen->availableGeometry();
    const QRect outer = client.marginsAdded(frame);
    return client.translated(shift_inside(outer.left(), outer.right(), area.left(), area.right()),
                             shift_inside(outer.top(), outer.bottom(), area.top(), area.bottom()));
}

FormWidget::FormWidget(std::optional<QColor> back_color, std::function<void()> on_close_box)
    : m_back_color(back_color), m_on_close_box(std::move(on_close_box)) {
    static const bool factory_installed = (QAccessible::installFactory(&accessible_for), true);
    (void)factory_installed;
    setAttribute(Qt::WA_OpaquePaintEvent);  // paintEvent covers every pixel
    setFont(design_font());
}

void FormWidget::place(const QRect& design_client) {
    m_design_client = design_client;
    m_placed_with_frame = false;
    setGeometry(place_on_screen(design_client, g_known_frame));  // a top-level's geometry is its client area
}

void FormWidget::showEvent(QShowEvent*) {
    // The focus frame shows from the moment the window opens, not from the first Tab;
    // Qt clears this mark as a window is shown.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

void FormWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_back_color.value_or(palette().color(QPalette::Window)));
    if (!m_placed_with_frame && isVisible() && !m_design_client.isNull()) {
        // The first drawing on screen comes after the window manager has framed the window.
        m_placed_with_frame = true;
        const QMargins frame = frame_margins(this);
        if (frame != g_known_frame && !frame.isNull()) {
            g_known_frame = frame;
            QTimer::singleShot(0, this, [this] {
                const QRect wanted = place_on_screen(m_design_client, g_known_frame);
                if (wanted != geometry()) setGeometry(wanted);
            });
        }
    }
}

void FormWidget::closeEvent(QCloseEvent* event) {
    // The runtime decides: it unloads the window, and the widget goes with it.
    event->ignore();
    m_on_close_box();
}

WrappingButton::WrappingButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setAutoDefault(false);
}

QRect WrappingButton::caption_area() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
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

void WrappingButton::keyPressEvent(QKeyEvent* event) {
    // A command button is pressed by Enter while it has the focus, as by Space.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (!event->isAutoRepeat()) click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

PictureView::PictureView(QPixmap picture, const QString& shows, QWidget* parent)
    : QWidget(parent), m_picture(std::move(picture)) {
    setAccessibleName(shows);
    setFocusPolicy(Qt::NoFocus);
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // One picture pixel to one logical pixel: at a display scale above 1 the picture is
    // scaled with the rest of the design, smoothly.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(QPoint(0, 0), m_picture.deviceIndependentSize().toSize()), m_picture);
}

void OneLineMessageBox::showEvent(QShowEvent* event) {
    // QMessageBox sizes itself to its layout's minimum: a label that may not be narrower
    // than its text keeps it on one line. QMessageBox never grows past its hard limit.
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label != nullptr && layout() != nullptr && screen() != nullptr) {
        const int screen_width = screen()->availableGeometry().width();
        const int hard_limit = screen_width <= 1024 ? screen_width : std::min(screen_width - 480, 1000);
        const QMargins margins = layout()->contentsMargins();
        const int room = hard_limit - margins.left() - margins.right();
        label->setMinimumWidth(std::min(label->fontMetrics().horizontalAdvance(label->text()) + 1, room));
    }
    QMessageBox::showEvent(event);
}

}  // namespace infusotto::qt
