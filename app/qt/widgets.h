#pragma once
// The widgets of a window: the window itself with its colour, a push button whose caption
// wraps and that Enter presses, a picture view, and a message box that keeps its text on
// one line. Also the runtime's own font, and where a window opens on its screen.

#include <QMargins>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

class QScreen;

namespace infusotto::qt {

// The font every window and control is drawn in, whatever the desktop sets: the windows
// were laid out for the classic 8-point sans serif at 96 dpi, and Liberation Sans at 11 px
// has its cap height, x-height and widths. Sized in pixels, so it scales with the display.
QFont design_font();

// Where a window whose client area is designed at `client` opens: there, unless its frame
// would leave the available area of the screen that holds the design position; then
// moved just enough to lie inside it (the title bar kept in reach when it cannot).
QRect place_on_screen(const QRect& client, const QMargins& frame);

// A top-level window, its client area filled with its colour; its picture is a child.
class FormWidget final : public QWidget {
public:
    FormWidget(std::optional<QColor> back_color, std::function<void()> on_close_box);

    // The design place of the client area; the window opens there or as near as the
    // screen allows, and keeps that once the window manager's frame is known.
    void place(const QRect& design_client);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::optional<QColor> m_back_color;
    std::function<void()> m_on_close_box;
    QRect m_design_client;
    bool m_placed_with_frame = false;
};

// QPushButton does not wrap its text, and outside a dialog Enter does not press it. This
// one keeps the push button's bevel, focus, access key and accessible name, breaks its
// caption into centred lines at spaces, and is pressed by Enter and keypad Enter.
class WrappingButton final : public QPushButton {
public:
    WrappingButton(const QString& caption, QWidget* parent);

    // The rectangle the caption is laid out in: the style's contents, inside the bevel.
    QRect caption_area() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A picture at its own logical size from its box's top-left, cut by the box, named for
// assistive technologies by what it shows. The pixmap is shared, never copied.
class PictureView final : public QWidget {
public:
    PictureView(QPixmap picture, const QString& shows, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};

// QMessageBox wraps any text wider than half the screen. This box is as wide as its text
// needs, up to the widest QMessageBox gets, so a one-line message stays one line.
class OneLineMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace infusotto::qt
