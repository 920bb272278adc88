// xmapwatch: watches an X display and prints one JSON line per event, stamped with
// CLOCK_MONOTONIC as the event is read, so that tests and the benchmark can time windows
// to well under a millisecond instead of polling for them.
//
//   xmapwatch [--exec PROGRAM [ARG...]]
//
// Lines ("t" is seconds of CLOCK_MONOTONIC):
//   ready    the watch is in place; later events are all seen
//   exec     PROGRAM was started (t is taken just before the fork), with its pid
//   create   a top-level window was created
//   map      a watched window was mapped: its _NET_WM_NAME (or WM_NAME), WM_CLASS and the
//            absolute geometry of its client area
//   paint    the first drawing into a window after it was mapped (XDamage)
//   unmap, destroy
//   press, release   a pointer button (XInput 2 raw events, seen whoever has the grab);
//            "xtime" is the server's timestamp and "at" the same moment on CLOCK_MONOTONIC
//   exit     PROGRAM ended, with its exit code or signal
// It runs until SIGTERM or SIGINT, or until the X server goes away.

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

template <typename T>
struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

std::string json_string(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;  // UTF-8 passes through as it is
        }
    }
    return out + "\"";
}

void emit(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string stamp(const char* ev, double t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "{\"ev\":\"%s\",\"t\":%.6f", ev, t);
    return buf;
}

struct Watched {
    bool mapped = false;
    bool paint_pending = false;
};

class Watcher {
public:
    explicit Watcher(xcb_connection_t* c) : m_c(c) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        m_net_wm_name = atom("_NET_WM_NAME");
        m_utf8 = atom("UTF8_STRING");
        m_clock_atom = atom("_XMAPWATCH_CLOCK");
    }

    bool init() {
        if (!init_damage() || !init_xinput()) return false;
        calibrate_clock();

        const uint32_t root_mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &root_mask);
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr));
        if (tree) {
            const xcb_window_t* kids = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
                if (kids[i] != m_clock_window) watch(kids[i]);
        }
        sync();
        return true;
    }

    // One event; t is when it was read.
    void handle(xcb_generic_event_t* e, double t) {
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            auto* ev = reinterpret_cast<xcb_create_notify_event_t*>(e);
            if (ev->parent != m_root || ev->window == m_clock_window || m_watched.contains(ev->window)) return;
            const bool already_mapped = watch(ev->window);
            emit(stamp("create", t) + ",\"win\":" + std::to_string(ev->window) +
                 ",\"override_redirect\":" + (ev->override_redirect ? "true" : "false") + "}");
            // Mapped before the watch took hold: reported late rather than never.
            if (already_mapped) {
                m_watched[ev->window].paint_pending = true;
                emit(stamp("map", t) + ",\"win\":" + std::to_string(ev->window) + describe(ev->window) +
                     ",\"late\":true}");
            }
        } else if (type == XCB_MAP_NOTIFY) {
            // A child of the root is reported twice (through the root and through itself):
            // the state tells the copies apart.
            auto* ev = reinterpret_cast<xcb_map_notify_event_t*>(e);
            auto it = m_watched.find(ev->window);
            if (it == m_watched.end() || it->second.mapped) return;
            it->second.mapped = true;
            it->second.paint_pending = true;
            emit(stamp("map", t) + ",\"win\":" + std::to_string(ev->window) + describe(ev->window) + "}");
        } else if (type == XCB_UNMAP_NOTIFY) {
            auto* ev = reinterpret_cast<xcb_unmap_notify_event_t*>(e);
            auto it = m_watched.find(ev->window);
            if (it == m_watched.end() || !it->second.mapped) return;
            it->second.mapped = false;
            it->second.paint_pending = false;
            emit(stamp("unmap", t) + ",\"win\":" + std::to_string(ev->window) + "}");
        } else if (type == XCB_DESTROY_NOTIFY) {
            auto* ev = reinterpret_cast<xcb_destroy_notify_event_t*>(e);
            if (m_watched.erase(ev->window) == 0) return;
            emit(stamp("destroy", t) + ",\"win\":" + std::to_string(ev->window) + "}");
        } else if (type == m_damage_event) {
            auto* ev = reinterpret_cast<xcb_damage_notify_event_t*>(e);
            auto it = m_watched.find(ev->drawable);
            if (it == m_watched.end() || !it->second.paint_pending) return;
            it->second.paint_pending = false;
            char buf[96];
            std::snprintf(buf, sizeof buf, ",\"win\":%u,\"area\":[%d,%d,%u,%u]}", ev->drawable, ev->area.x,
                          ev->area.y, ev->area.width, ev->area.height);
            emit(stamp("paint", t) + buf);
        } else if (type == XCB_GE_GENERIC) {
            auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(e);
            if (ge->extension != m_xi_opcode) return;
            if (ge->event_type != XCB_INPUT_RAW_BUTTON_PRESS && ge->event_type != XCB_INPUT_RAW_BUTTON_RELEASE)
                return;
            auto* ev = reinterpret_cast<xcb_input_raw_button_press_event_t*>(e);
            char buf[128];
            std::snprintf(buf, sizeof buf, ",\"button\":%u,\"xtime\":%u,\"at\":%.6f}", ev->detail, ev->time,
                          server_to_mono(ev->time));
            emit(stamp(ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS ? "press" : "release", t) + buf);
        }
    }

private:
    xcb_atom_t atom(const char* name) {
        Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
        return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    bool init_damage() {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_c, &xcb_damage_id);
        if (!ext || !ext->present) {
            std::fputs("xmapwatch: the X server has no DAMAGE extension\n", stderr);
            return false;
        }
        m_damage_event = static_cast<uint8_t>(ext->first_event + XCB_DAMAGE_NOTIFY);
        std::free(xcb_damage_query_version_reply(m_c, xcb_damage_query_version(m_c, 1, 1), nullptr));
        return true;
    }

    bool init_xinput() {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_c, &xcb_input_id);
        if (!ext || !ext->present) {
            std::fputs("xmapwatch: the X server has no XInputExtension\n", stderr);
            return false;
        }
        m_xi_opcode = ext->major_opcode;
        Reply<xcb_input_xi_query_version_reply_t> v(
            xcb_input_xi_query_version_reply(m_c, xcb_input_xi_query_version(m_c, 2, 2), nullptr));
        if (!v || (v->major_version < 2 || (v->major_version == 2 && v->minor_version < 1))) {
            std::fputs("xmapwatch: XInput 2.1 is needed for raw events\n", stderr);
            return false;
        }
        struct {
            xcb_input_event_mask_t head;
            uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
               XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
        xcb_input_xi_select_events(m_c, m_root, 1, &mask.head);
        return true;
    }

    // The server stamps input in milliseconds of its own clock. A property change on a
    // window of ours is stamped too; the tightest of a few round trips ties the two clocks.
    void calibrate_clock() {
        m_clock_window = xcb_generate_id(m_c);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_c, 0, m_clock_window, m_root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        sync();
        double best_span = 1e9;
        for (int i = 0; i < 8; ++i) {
            const double before = now();
            xcb_change_property(m_c, XCB_PROP_MODE_APPEND, m_clock_window, m_clock_atom, XCB_ATOM_CARDINAL, 32, 0,
                                nullptr);
            xcb_flush(m_c);
            while (xcb_generic_event_t* e = xcb_wait_for_event(m_c)) {
                const double after = now();
                if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                    auto* ev = reinterpret_cast<xcb_property_notify_event_t*>(e);
                    if (after - before < best_span) {
                        best_span = after - before;
                        m_cal_xtime = ev->time;
                        // the stamp is the millisecond that was running: its middle
                        m_cal_mono = (before + after) / 2 - 0.0005;
                    }
                    std::free(e);
                    break;
                }
                std::free(e);
            }
        }
    }

    double server_to_mono(xcb_timestamp_t xtime) const {
        const auto delta_ms = static_cast<int32_t>(xtime - m_cal_xtime);  // wraps every 49 days
        return m_cal_mono + static_cast<double>(delta_ms) / 1000.0;
    }

    // Returns whether the window is mapped already.
    bool watch(xcb_window_t w) {
        m_watched.emplace(w, Watched{});
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, w, XCB_CW_EVENT_MASK, &mask);
        // Every drawing is reported, so the first one after a map cannot slip between the
        // map and a re-arm.
        xcb_damage_create(m_c, xcb_generate_id(m_c), w, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr));
        const bool mapped = a && a->map_state != XCB_MAP_STATE_UNMAPPED;
        m_watched[w].mapped = mapped;
        return mapped;
    }

    std::string property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, prop, type, 0, 4096), nullptr));
        if (!r || r->format != 8) return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                           static_cast<size_t>(xcb_get_property_value_length(r.get())));
    }

    std::string describe(xcb_window_t w) {
        std::string name = property(w, m_net_wm_name, m_utf8);
        if (name.empty()) name = property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        std::string wm_class = property(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        // WM_CLASS is "instance\0class\0": keep the class
        if (const auto nul = wm_class.find('\0'); nul != std::string::npos) wm_class = wm_class.substr(nul + 1);
        if (const auto nul = wm_class.find('\0'); nul != std::string::npos) wm_class.resize(nul);

        auto geo_cookie = xcb_get_geometry(m_c, w);
        auto pos_cookie = xcb_translate_coordinates(m_c, w, m_root, 0, 0);
        Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(m_c, geo_cookie, nullptr));
        Reply<xcb_translate_coordinates_reply_t> pos(xcb_translate_coordinates_reply(m_c, pos_cookie, nullptr));
        char buf[96] = "";
        if (geo && pos)
            std::snprintf(buf, sizeof buf, ",\"x\":%d,\"y\":%d,\"w\":%u,\"h\":%u", pos->dst_x, pos->dst_y,
                          geo->width, geo->height);
        return std::string(buf) + ",\"name\":" + json_string(name) + ",\"class\":" + json_string(wm_class);
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = XCB_NONE;
    xcb_window_t m_clock_window = XCB_NONE;
    xcb_atom_t m_net_wm_name = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
    xcb_atom_t m_clock_atom = XCB_ATOM_NONE;
    uint8_t m_damage_event = 0;
    uint8_t m_xi_opcode = 0;
    xcb_timestamp_t m_cal_xtime = 0;
    double m_cal_mono = 0;
    std::unordered_map<xcb_window_t, Watched> m_watched;
};

pid_t spawn(char** argv, const sigset_t& old_mask) {
    const double t = now();
    const pid_t pid = fork();
    if (pid == 0) {
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        dup2(STDERR_FILENO, STDOUT_FILENO);  // our stdout carries only events
        execvp(argv[0], argv);
        std::perror(argv[0]);
        _exit(127);
    }
    if (pid < 0) {
        std::perror("fork");
        return -1;
    }
    emit(stamp("exec", t) + ",\"pid\":" + std::to_string(pid) + "}");
    return pid;
}

void reap(pid_t child) {
    int status = 0;
    while (true) {
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0) return;
        if (pid != child) continue;
        const double t = now();
        std::string tail = WIFEXITED(status) ? ",\"code\":" + std::to_string(WEXITSTATUS(status))
                                             : ",\"signal\":" + std::to_string(WTERMSIG(status));
        emit(stamp("exit", t) + ",\"pid\":" + std::to_string(pid) + tail + "}");
    }
}

int run(xcb_connection_t* c, int sfd, char** program, const sigset_t& old_mask) {
    Watcher watcher(c);
    if (!watcher.init()) return 1;
    emit(stamp("ready", now()) + "}");

    const pid_t child = program ? spawn(program, old_mask) : -1;
    if (program && child < 0) return 1;

    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {sfd, POLLIN, 0}};
    while (true) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            watcher.handle(e, now());
            std::free(e);
        }
        xcb_flush(c);
        if (xcb_connection_has_error(c)) return 0;  // the server went away
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo si{};
            if (read(sfd, &si, sizeof si) != sizeof si) continue;
            if (si.ssi_signo != SIGCHLD) return 0;
            reap(child);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    char** program = nullptr;
    if (argc >= 3 && std::string_view(argv[1]) == "--exec") {
        program = argv + 2;
    } else if (argc != 1) {
        std::fputs("usage: xmapwatch [--exec PROGRAM [ARG...]]\n", stderr);
        return 2;
    }

    sigset_t mask, old_mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGCHLD);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigprocmask(SIG_BLOCK, &mask, &old_mask);
    const int sfd = signalfd(-1, &mask, SFD_CLOEXEC);

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fputs("xmapwatch: cannot open the display\n", stderr);
        xcb_disconnect(c);
        return 1;
    }
    const int status = run(c, sfd, program, old_mask);
    xcb_disconnect(c);
    return status;
}
