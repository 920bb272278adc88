#include "app/qt/desktop/x11_attention.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace infusotto::qt {

namespace {

constexpr std::uint32_t kRemove = 0;       // _NET_WM_STATE's actions
constexpr std::uint32_t kSourcePager = 2;  // EWMH source indication of a pager or taskbar

struct Atoms {
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t skip_taskbar = XCB_ATOM_NONE;
    xcb_atom_t demands_attention = XCB_ATOM_NONE;
};

const Atoms* atoms(xcb_connection_t* connection) {
    static const Atoms known = [connection] {
        constexpr std::array<std::string_view, 3> names{"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR",
                                                        "_NET_WM_STATE_DEMANDS_ATTENTION"};
        std::array<xcb_intern_atom_cookie_t, 3> cookies{};
        for (std::size_t i = 0; i < names.size(); ++i)
            cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(names[i].size()), names[i].data());
        std::array<xcb_atom_t, 3> got{};
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
                xcb_intern_atom_reply(connection, cookies[i], nullptr), &std::free);
            got[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        }
        return Atoms{got[0], got[1], got[2]};
    }();
    const bool whole = known.state != XCB_ATOM_NONE && known.skip_taskbar != XCB_ATOM_NONE &&
                       known.demands_attention != XCB_ATOM_NONE;
    return whole ? &known : nullptr;
}

// Qt's connection to the X server; none on other platforms (offscreen answers with none).
xcb_connection_t* connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->connection();
}

xcb_window_t root_of(xcb_connection_t* connection, xcb_window_t window) {
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
    return tree ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
}

// The manager has mapped the window by its first exposure, and set what it sets at a map.
void give_taskbar_entry_back(QWindow* window) {
    xcb_connection_t* x = connection();
    const Atoms* a = x == nullptr ? nullptr : atoms(x);
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = a == nullptr ? xcb_window_t{XCB_WINDOW_NONE} : root_of(x, id);
    if (root == XCB_WINDOW_NONE) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = a->state;
    message.data.data32[0] = kRemove;
    message.data.data32[1] = a->skip_taskbar;
    message.data.data32[2] = a->demands_attention;
    message.data.data32[3] = kSourcePager;
    xcb_send_event(x, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(x);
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
            xcb_connection_t* x = connection();
            const Atoms* a = x == nullptr ? nullptr : atoms(x);
            if (window == nullptr || a == nullptr) {
                deleteLater();
                return false;
            }
            // Qt keeps the states it finds on the unmapped window when it adds its own.
            xcb_change_property(x, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window->winId()), a->state,
                                XCB_ATOM_ATOM, 32, 1, &a->skip_taskbar);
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
    if (connection() != nullptr && !widget->isVisible()) new OffTheTaskbarForTheMap(widget);
}

}  // namespace infusotto::qt
