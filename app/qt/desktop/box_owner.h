#pragma once
// A message box belongs to the window of ours that has the focus as it opens: it is
// transient for that window (centred on it, and its parent on Wayland), and the focus goes
// back to the control that had it when the box closes.

#include <QPointer>
#include <QWidget>

namespace infusotto::qt {

class BoxOwner {
public:
    // Marks the button whose click is being handled: a box opened meanwhile belongs to its
    // window when none of ours is active (a press by an assistive technology, or on a
    // compositor that gives no window the keyboard).
    class Clicked {
    public:
        explicit Clicked(QWidget* button);
        ~Clicked();
        Clicked(const Clicked&) = delete;
        Clicked& operator=(const Clicked&) = delete;

    private:
        QPointer<QWidget> m_outer;
    };

    BoxOwner();  // takes the active window now if it is one of ours, else the clicked one
    ~BoxOwner();  // gives the focus back, if that window is still shown
    BoxOwner(const BoxOwner&) = delete;
    BoxOwner& operator=(const BoxOwner&) = delete;

    // The box's parent; null when none of our windows is active.
    QWidget* window() const { return m_window; }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
    bool m_had_active = false;
};

}  // namespace infusotto::qt
