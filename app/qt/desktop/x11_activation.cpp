/*
 * Restores, shows and raises a window, then on X11 passes the token to the window manager before
 * Qt's own activation request. The token is written to the window as its startup id, and the time
 * read from its end goes into an EWMH activation request. A token with no time skips only that
 * request; Qt's follows either way.
 */
#include "app/qt/desktop/x11_activation.h"

#include <QWidget>
#include <cstdint>

#include "app/qt/desktop/x11.h"

namespace infusotto::qt {

namespace {

// Sets the window's startup id and asks to be activated at the time the id carries, as a
// launched program does with its DESKTOP_STARTUP_ID.
void hand_over(xcb_window_t window, const QByteArray& id) {
    xcb_ewmh_connection_t* ewmh = x11_ewmh();
    const xcb_atom_t startup_id = x11_atom("_NET_STARTUP_ID");
    if (ewmh == nullptr || startup_id == XCB_ATOM_NONE) return;
    xcb_change_property(ewmh->connection, XCB_PROP_MODE_REPLACE, window, startup_id, ewmh->UTF8_STRING, 8,
                        static_cast<std::uint32_t>(id.size()), id.constData());
    // Sent here because the return below, for an id with no time, comes before the flush in
    // ask_window_manager.
    xcb_flush(ewmh->connection);
    const unsigned long time = startup_id_time(QString::fromUtf8(id));
    if (time == 0) return;
    ask_window_manager(window, [window, time](xcb_ewmh_connection_t* wm, int screen) {
        xcb_ewmh_request_change_active_window(wm, screen, window, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL,
                                              static_cast<xcb_timestamp_t>(time), XCB_WINDOW_NONE);
    });
}

}  // namespace

unsigned long startup_id_time(const QString& id) {
    // The last mark counts, since the text before it may hold one too: "a_TIME1_TIME25" gives 25,
    // and "a_TIME" gives 0.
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
    if (x11_connection() != nullptr && !token.isEmpty())
        hand_over(static_cast<xcb_window_t>(window->winId()), token.toUtf8());
    window->activateWindow();
}

}  // namespace infusotto::qt
