#include "app/qt/desktop/x11.h"

#include <QGuiApplication>

namespace infusotto::qt {

xcb_connection_t* x11_connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->connection();
}

xcb_ewmh_connection_t* x11_ewmh() {
    // Qt's connection stays for the program's life, and so does this.
    static xcb_ewmh_connection_t ewmh{};
    static bool ready = [] {
        xcb_connection_t* connection = x11_connection();
        if (connection == nullptr) return false;
        xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection, &ewmh);
        return cookies != nullptr && xcb_ewmh_init_atoms_replies(&ewmh, cookies, nullptr) != 0;
    }();
    return ready ? &ewmh : nullptr;
}

}  // namespace infusotto::qt
