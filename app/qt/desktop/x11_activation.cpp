#include "app/qt/desktop/x11_activation.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <memory>

namespace infusotto::qt {

namespace {

constexpr std::uint32_t kSourceApplication = 1;  // EWMH source indication

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(qstrlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Sets the window's startup id and asks to be activated at the time the id carries, as a
// launched program does with its DESKTOP_STARTUP_ID.
void hand_over(xcb_connection_t* connection, xcb_window_t window, const QByteArray& id) {
    const xcb_atom_t startup_id = atom(connection, "_NET_STARTUP_ID");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    const xcb_atom_t active = atom(connection, "_NET_ACTIVE_WINDOW");
    if (startup_id == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE || active == XCB_ATOM_NONE) return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, startup_id, utf8, 8,
                        static_cast<std::uint32_t>(id.size()), id.constData());
    const unsigned long time = startup_id_time(QString::fromUtf8(id));
    if (time != 0) {
        const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
        if (tree) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = active;
            message.data.data32[0] = kSourceApplication;
            message.data.data32[1] = static_cast<std::uint32_t>(time);
            xcb_send_event(connection, 0, tree->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&message));
        }
    }
    xcb_flush(connection);
}

}  // namespace

unsigned long startup_id_time(const QString& id) {
    const qsizetype at = id.lastIndexOf(QStringLiteral("_TIME"));
    if (at < 0) return 0;
    bool ok = false;
    const unsigned long time = id.mid(at + 5).toULong(&ok);
    return ok ? time : 0;
}

void activate_on_request(QWidget* window, const QString& token) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 == nullptr ? nullptr : x11->connection();
    if (connection != nullptr && !token.isEmpty())
        hand_over(connection, static_cast<xcb_window_t>(window->winId()), token.toUtf8());
    window->activateWindow();
}

}  // namespace infusotto::qt
