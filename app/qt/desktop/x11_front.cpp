#include "app/qt/desktop/x11_front.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/qt/desktop/x11.h"

namespace infusotto::qt {

namespace {

// As a pager asks (EWMH's source indication 2): to the top of the window's layer.
void send_restack(QWindow* window) {
    const auto id = static_cast<xcb_window_t>(window->winId());
    ask_window_manager(id, [id](xcb_ewmh_connection_t* ewmh, int screen) {
        xcb_ewmh_request_restack_window(ewmh, screen, id, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE);
    });
}

// A manager restacks only the windows it manages: a window just shown waits for its map,
// which its first exposure follows.
class RestackWhenExposed final : public QObject {
public:
    explicit RestackWhenExposed(QWindow* window) : QObject(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window->isExposed()) {
            window->removeEventFilter(this);
            send_restack(window);
            deleteLater();
        }
        return false;
    }
};

}  // namespace

void raise_without_focus(QWidget* widget) {
    QWindow* window = widget->windowHandle();
    if (window == nullptr || x11_connection() == nullptr) return;
    if (window->isExposed()) {
        send_restack(window);
        return;
    }
    // By its C++ type: without a meta-object of its own, findChild would take any child.
    const QObjectList& children = window->children();
    if (std::none_of(children.begin(), children.end(),
                     [](const QObject* child) { return dynamic_cast<const RestackWhenExposed*>(child) != nullptr; }))
        new RestackWhenExposed(window);
}

}  // namespace infusotto::qt
