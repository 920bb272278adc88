#pragma once
// The widgets of a window: the window itself with its colour and anchored picture, a push
// button whose caption wraps, and an image control.

#include <QImage>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

namespace infusotto::qt {

// A top-level window. Its picture sits at the client area's top-left corner at its own
// size, never scaled or tiled; where the client area reaches beyond it, the colour shows.
class FormWidget final : public QWidget {
public:
    FormWidget(std::optional<QColor> back_color, QImage picture, std::function<void()> on_close_box);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::optional<QColor> m_back_color;
    QImage m_picture;
    std::function<void()> m_on_close_box;
};

// QPushButton does not wrap its text. This one keeps the push button's bevel, focus,
// access key and accessible name, and breaks its caption into centred lines at spaces.
class WrappingButton final : public QPushButton {
public:
    WrappingButton(const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An image control: its picture at its own size from its box's top-left, cut by the box.
class PictureView final : public QWidget {
public:
    PictureView(QImage picture, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

}  // namespace infusotto::qt
