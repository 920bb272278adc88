#include "app/qt/desktop/x11_attention.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include "app/qt/desktop/x11.h"

namespace infusotto::qt {

namespace {

// The manager has mapped the window by its first exposure, and set what it sets at a map:
// asked as a pager asks (EWMH's source indication 2), both marks go.
void give_taskbar_entry_back(QWindow* window) {
    const auto id = static_cast<xcb_window_t>(window->winId());
    ask_window_manager(id, [id](xcb_ewmh_connection_t* ewmh, int screen) {
        xcb_ewmh_request_change_wm_state(ewmh, screen, id, XCB_EWMH_WM_STATE_REMOVE, ewmh->_NET_WM_STATE_SKIP_TASKBAR,
                                         ewmh->_NET_WM_STATE_DEMANDS_ATTENTION, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    });
}

// Off the taskbar from the show event, which comes before the window is mapped, to its
// first exposure.
class OffTheTaskbarForTheMap final : public QObject {
public:
    explicit OffTheTaskbarForTheMap(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) {
            auto* widget = static_cast<QWidget*>(watched);
            widget->removeEventFilter(this);
            QWindow* window = widget->windowHandle();
            xcb_ewmh_connection_t* ewmh = x11_ewmh();
            if (window == nullptr || ewmh == nullptr) {
                deleteLater();
                return false;
            }
            // Qt keeps the states it finds on the unmapped window when it adds its own.
            xcb_change_property(ewmh->connection, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window->winId()),
                                ewmh->_NET_WM_STATE, XCB_ATOM_ATOM, 32, 1, &ewmh->_NET_WM_STATE_SKIP_TASKBAR);
            window->installEventFilter(this);
        } else if (event->type() == QEvent::Expose) {
            auto* window = static_cast<QWindow*>(watched);
            if (!window->isExposed()) return false;
            window->removeEventFilter(this);
            give_taskbar_entry_back(window);
            deleteLater();
        }
        return false;
    }
};

}  // namespace

void show_without_attention(QWidget* widget) {
    if (x11_connection() != nullptr && !widget->isVisible()) new OffTheTaskbarForTheMap(widget);
}

}  // namespace infusotto::qt
