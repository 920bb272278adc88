/*
 * Borrows the X connection that Qt holds and builds on it the EWMH data, the window's screen and
 * the atom lookup. Lookups that need a reply block until the server answers or the request fails.
 * The application object must exist before the first call.
 */
#include "app/qt/desktop/x11.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace infusotto::qt {

xcb_connection_t* x11_connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->connection();
}

xcb_ewmh_connection_t* x11_ewmh() {
    // Qt's connection stays for the program's life, and so does this.
    static xcb_ewmh_connection_t ewmh{};
    // The lambda runs once and its result stays, a failure included: later calls do not try again.
    static bool ready = [] {
        xcb_connection_t* connection = x11_connection();
        if (connection == nullptr) return false;
        xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection, &ewmh);
        return cookies != nullptr && xcb_ewmh_init_atoms_replies(&ewmh, cookies, nullptr) != 0;
    }();
    return ready ? &ewmh : nullptr;
}

int x11_screen_of(xcb_window_t window) {
    xcb_ewmh_connection_t* ewmh = x11_ewmh();
    if (ewmh == nullptr) return -1;
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(ewmh->connection, xcb_query_tree(ewmh->connection, window), nullptr), &std::free);
    // A window that no longer exists gives an error instead of a tree.
    if (!tree) return -1;
    for (int i = 0; i < ewmh->nb_screens; ++i)
        if (ewmh->screens[i]->root == tree->root) return i;
    return -1;
}

void ask_window_manager(xcb_window_t window, const std::function<void(xcb_ewmh_connection_t*, int)>& ask) {
    xcb_ewmh_connection_t* ewmh = x11_ewmh();
    const int screen = x11_screen_of(window);
    if (ewmh == nullptr || screen < 0) return;
    ask(ewmh, screen);
    // xcb only queues requests; without the flush this one could wait in the buffer.
    xcb_flush(ewmh->connection);
}

xcb_atom_t x11_atom(std::string_view name) {
    xcb_connection_t* connection = x11_connection();
    if (connection == nullptr) return XCB_ATOM_NONE;
    // The 0 is only_if_exists: a name the server does not know yet is created, not refused.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace infusotto::qt
