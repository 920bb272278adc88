/*
 * Puts a window on top of the stack over Qt's own xcb connection, by sending a client message to
 * the root window. raise_without_focus chooses the moment: an exposed window gets its message at
 * once, while RestackWhenExposed holds the message back until the window's exposure. A widget
 * without a window handle, or a platform without an X11 connection, gets nothing. The cached atom
 * is the one piece of state shared between calls.
 */
#include "app/qt/x11_front.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace infusotto::qt {

namespace {

constexpr std::uint32_t kSourcePager = 2;  // EWMH source indication of a pager or taskbar

// The server is asked once and the answer kept. A failed reply leaves the atom at XCB_ATOM_NONE,
// so the next call asks again.
xcb_atom_t restack_atom(xcb_connection_t* connection) {
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom != XCB_ATOM_NONE) return atom;
    static constexpr char kName[] = "_NET_RESTACK_WINDOW";
    const auto cookie = xcb_intern_atom(connection, 0, sizeof kName - 1, kName);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    if (reply) atom = reply->atom;
    return atom;
}

xcb_window_t root_of(xcb_connection_t* connection, xcb_window_t window) {
    // xcb replies come from malloc, hence the deleter is free. A null reply becomes
    // XCB_WINDOW_NONE, on which send_restack gives up.
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
    return tree ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
}

// Qt's connection to the X server; none on other platforms (offscreen answers with none).
xcb_connection_t* x11_connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->connection();
}

void send_restack(QWindow* window) {
    xcb_connection_t* connection = x11_connection();
    if (connection == nullptr) return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t atom = restack_atom(connection);
    const xcb_window_t root = root_of(connection, id);
    if (atom == XCB_ATOM_NONE || root == XCB_WINDOW_NONE) return;
    // EWMH: source, sibling (none: the top of the window's layer), stack mode.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = atom;
    message.data.data32[0] = kSourcePager;
    message.data.data32[1] = XCB_WINDOW_NONE;
    message.data.data32[2] = XCB_STACK_MODE_ABOVE;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // xcb buffers its requests; without the flush the message could wait for some later request.
    xcb_flush(connection);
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
            // The filter is removed first, so that another exposure before the deferred deletion
            // cannot send a second message. The deletion is deferred because this object is still
            // running its own method.
            window->removeEventFilter(this);
            send_restack(window);
            deleteLater();
        }
        // False lets the event go on to the window, which must still handle its exposure.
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
    if (window->findChild<RestackWhenExposed*>(QString(), Qt::FindDirectChildrenOnly) == nullptr)
        new RestackWhenExposed(window);
}

}  // namespace infusotto::qt
