// A program on the Qt desktop backend, from main's arguments to its exit code: the desktop
// and session checks Qt needs before it starts, the application object, the runtime's run.

#include "app/qt/run.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core.h"
#include "app/qt/icon_and_catalogue.h"
#include "app/qt/qt_backend.h"

namespace infusotto::qt {

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// What the program says before it has a window goes to standard error, in Italian.
int refuse(std::string_view program, const std::string& why) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(), why.c_str());
    return 1;
}

// The platforms Qt will try, in order: the entries of QT_QPA_PLATFORM ("name:options;..."),
// or Qt's own choice, which is xcb, or wayland on a Wayland session: either will do.
std::vector<std::string> platforms_to_try() {
    const std::string requested = env("QT_QPA_PLATFORM");
    if (requested.empty()) {
        if (env("WAYLAND_DISPLAY").empty()) return {"xcb"};
        return {"xcb", "wayland"};
    }
    std::vector<std::string> names;
    for (std::size_t from = 0; from <= requested.size();) {
        const std::size_t end = std::min(requested.find(';', from), requested.size());
        const std::string entry = requested.substr(from, end - from);
        names.push_back(entry.substr(0, entry.find(':')));
        from = end + 1;
    }
    return names;
}

// The program's windows belong on a desktop: an X server or a Wayland compositor. Qt's
// other platforms would run it with no window a person can see (offscreen, minimal) or
// serve it to anyone on the network (vnc).
bool desktop_platform(const std::string& name) {
    return name == "xcb" || name == "wayland" || name.starts_with("wayland-");
}

struct XDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XConnection = std::unique_ptr<xcb_connection_t, XDisconnect>;

// Qt aborts, dumping core, when it finds no X server; the program asks first. The
// connection is held until Qt has its own, since a server whose last client leaves resets.
XConnection connect_x() {
    XConnection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get())) connection.reset();
    return connection;
}

// Where libwayland looks for the compositor, and whether something answers there.
bool wayland_reachable(std::string& display) {
    if (!env("WAYLAND_SOCKET").empty()) return true;  // handed over by the compositor itself
    display = env("WAYLAND_DISPLAY");
    if (display.empty()) display = "wayland-0";
    const std::string runtime = env("XDG_RUNTIME_DIR");
    if (display.front() != '/' && runtime.empty()) return false;
    const std::string path = display.front() == '/' ? display : runtime + "/" + display;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return false;
    path.copy(address.sun_path, path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return answered;
}

// Empty when the program can open its windows: every platform to try is a desktop one, and
// the display of one of them answers. Otherwise what to tell the person who started it.
std::optional<std::string> desktop_problem(XConnection& x_server) {
    const std::vector<std::string> platforms = platforms_to_try();
    for (const std::string& name : platforms) {
        if (!desktop_platform(name))
            return "la piattaforma \u00AB" + name + "\u00BB (QT_QPA_PLATFORM=" + env("QT_QPA_PLATFORM") +
                   ") non \u00E8 ammessa: le finestre si aprono sul desktop, con xcb o wayland.";
    }
    std::string unreachable;
    for (const std::string& name : platforms) {
        if (!unreachable.empty()) unreachable += "; ";
        std::string display;
        if (name == "xcb") {
            display = env("DISPLAY");
            if (display.empty()) {
                unreachable += "nessun display X (DISPLAY non \u00E8 impostata)";
                continue;
            }
            if ((x_server = connect_x())) return std::nullopt;
            unreachable += "il display X \u00AB" + display + "\u00BB non risponde";
        } else {
            if (wayland_reachable(display)) return std::nullopt;
            unreachable += "il display Wayland \u00AB" + display + "\u00BB non risponde";
        }
    }
    return "non c'\u00E8 un desktop su cui aprire le finestre: " + unreachable + ".";
}

// Qt's accessibility bridge asks for the session bus. With no address and no bus at
// $XDG_RUNTIME_DIR/bus, libdbus autolaunches a dbus-daemon that outlives the program and
// writes ~/.dbus; an address that names no transport makes the lookup fail at once.
void no_bus_autolaunch() {
    if (!env("DBUS_SESSION_BUS_ADDRESS").empty()) return;
    const std::string runtime = env("XDG_RUNTIME_DIR");
    struct stat bus {};
    if (!runtime.empty() && lstat((runtime + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode) &&
        bus.st_uid == getuid())
        return;
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// With XDG_RUNTIME_DIR unset, Qt makes $TMPDIR/runtime-$USER and warns, only to look in
// it for a sandbox's "flatpak-info". It is given a private directory that is gone already:
// made, opened and removed at once, reached through the open descriptor. Nothing can be
// made in it and nothing is left behind.
void runtime_dir_that_leaves_nothing() {
    if (!env("XDG_RUNTIME_DIR").empty()) return;
    const std::string tmp = env("TMPDIR");
    std::string made = (tmp.empty() ? std::string("/tmp") : tmp) + "/infusotto-XXXXXX";
    if (mkdtemp(made.data()) == nullptr) return;
    const int fd = open(made.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    rmdir(made.c_str());
    if (fd < 0) return;
    const std::string path = "/proc/self/fd/" + std::to_string(fd) + "/.";
    struct stat dir {};
    if (stat(path.c_str(), &dir) != 0) {  // no /proc: Qt's own way, then
        close(fd);
        return;
    }
    setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
}

}  // namespace

int run_program(char** argv, const ProgramDescription& program, const DesktopIdentity& desktop) {
    // On a Wayland session a client cannot place its windows; XWayland lets them open
    // where their definitions say.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    XConnection x_server;
    if (auto problem = desktop_problem(x_server)) return refuse(program.identity.title, *problem);
    no_bus_autolaunch();
    runtime_dir_that_leaves_nothing();

    // The program takes no command line: Qt sees only the program's name.
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication application(qt_argc, qt_argv);
    x_server.reset();
    QApplication::setApplicationName(QString::fromUtf8(program.identity.title.data(),
                                                       static_cast<qsizetype>(program.identity.title.size())));
    QApplication::setApplicationVersion(QString::fromUtf8(desktop.version));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(desktop.desktop_file));
    speak_italian();

    // Given to each window rather than set as the application's: an application icon goes to
    // the X server twice for every window, a window's own once.
    QtBackend backend({.window_icon = program_icon()});
    FormsRuntime runtime(program, backend);
    return runtime.run();
}

}  // namespace infusotto::qt
