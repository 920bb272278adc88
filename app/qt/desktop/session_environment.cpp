#include "app/qt/desktop/session_environment.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QList>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace infusotto::qt {

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A number as Italian writes it: "0,5", "8".
std::string italian_number(double value) {
    std::string text = QByteArray::number(value, 'g', 6).toStdString();
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

constexpr int kDesignDpi = 96;  // the density a scale of 1 stands for

// Leaves out a value Qt cannot use, with one line on stderr.
void say_left_out(std::string_view title, const char* name, QByteArray value, const std::string& what) {
    for (char& c : value)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';  // the line stays one line
    std::fprintf(stderr, "%.*s: %s=\u00AB%s\u00BB non \u00E8 %s: non se ne tiene conto.\n",
                 static_cast<int>(title.size()), title.data(), name, value.constData(), what.c_str());
}

void ignore_unusable(std::string_view title, const char* name, bool (*usable)(const QByteArray&),
                     const std::string& what) {
    const QByteArray value = qgetenv(name);
    if (value.isEmpty() || usable(value)) return;
    say_left_out(title, name, value, what);
    unsetenv(name);
}

// The Xft.dpi of the X server's resources (the root window's RESOURCE_MANAGER, as xrdb sets
// it), which Qt's X platform takes as the font DPI and the scale; empty where none is set.
QByteArray xft_dpi(xcb_connection_t* connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen == nullptr) return {};
    const auto cookie = xcb_get_property(connection, 0, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING,
                                         0, 1 << 20);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply) return {};
    const QByteArray resources(static_cast<const char*>(xcb_get_property_value(reply.get())),
                               xcb_get_property_value_length(reply.get()));
    QByteArray found;
    for (const QByteArray& line : resources.split('\n'))
        if (line.startsWith("Xft.dpi:")) found = line.mid(8).trimmed();  // the last one counts
    return found;
}

}  // namespace

bool usable_scale(const QByteArray& text) {
    bool ok = false;
    const double factor = text.toDouble(&ok);
    return ok && std::isfinite(factor) && factor >= kMinScale && factor <= kMaxScale;
}

bool usable_screen_scales(const QByteArray& text) {
    for (const QByteArray& spec : text.split(';')) {
        if (spec.trimmed().isEmpty()) continue;
        if (!usable_scale(spec.mid(spec.lastIndexOf('=') + 1))) return false;
    }
    return true;
}

bool usable_font_dpi(const QByteArray& text) {
    bool ok = false;
    const int dpi = text.toInt(&ok, 0);
    return ok && dpi >= kMinScale * kDesignDpi && dpi <= kMaxScale * kDesignDpi;
}


std::string scale_range() { return "da " + italian_number(kMinScale) + " a " + italian_number(kMaxScale); }

std::string font_dpi_range() {
    return "da " + italian_number(kMinScale * kDesignDpi) + " a " + italian_number(kMaxScale * kDesignDpi);
}

void leave_out_unusable_scales(std::string_view title, xcb_connection_t* x_server) {
    const std::string dpi = "una risoluzione utilizzabile (" + font_dpi_range() + " punti per pollice)";
    ignore_unusable(title, "QT_SCALE_FACTOR", usable_scale, "una scala utilizzabile (" + scale_range() + ")");
    ignore_unusable(title, "QT_SCREEN_SCALE_FACTORS", usable_screen_scales,
                    "un elenco di scale utilizzabili (" + scale_range() + ")");
    ignore_unusable(title, "QT_FONT_DPI", usable_font_dpi, dpi);
    // QT_FONT_DPI stands over Xft.dpi; without either Qt takes the design density.
    if (x_server == nullptr || !qgetenv("QT_FONT_DPI").isEmpty()) return;
    const QByteArray xft = xft_dpi(x_server);
    bool number = false;
    xft.toInt(&number);  // Qt's X platform takes only a whole number
    if (xft.isEmpty() || !number || usable_font_dpi(xft)) return;
    say_left_out(title, "Xft.dpi", xft, dpi);
    setenv("QT_FONT_DPI", std::to_string(kDesignDpi).c_str(), 1);
}

// Qt would warn, then make $TMPDIR/runtime-$USER or the folder itself, and leave it.
std::string usable_runtime_dir() {
    const std::string runtime = env("XDG_RUNTIME_DIR");
    struct stat dir {};
    if (runtime.empty() || runtime.front() != '/' || stat(runtime.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode) ||
        dir.st_uid != geteuid() || (dir.st_mode & 0777) != 0700)
        return {};
    return runtime;
}

// Qt's accessibility bridge asks for the session bus. With no address and no bus at
// $XDG_RUNTIME_DIR/bus, libdbus autolaunches a dbus-daemon that outlives the program and
// writes ~/.dbus; an address that names no transport makes the lookup fail at once.
void no_bus_autolaunch(const std::string& runtime) {
    if (!env("DBUS_SESSION_BUS_ADDRESS").empty()) return;
    struct stat bus {};
    if (!runtime.empty() && lstat((runtime + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode) &&
        bus.st_uid == getuid())
        return;
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// With no usable XDG_RUNTIME_DIR, Qt makes $TMPDIR/runtime-$USER and warns, only to look
// in it for a sandbox's "flatpak-info". It is given a private directory that is gone
// already: made, opened and removed at once, reached through the open descriptor. Nothing
// can be made in it and nothing is left behind. A TMPDIR that names no folder is treated
// as unset: Qt would make "/runtime-$USER" at the root.
void runtime_dir_that_leaves_nothing(const std::string& usable, std::string_view prefix) {
    if (!usable.empty()) return;
    std::string tmp = env("TMPDIR");
    struct stat dir {};
    if (!tmp.empty() && (tmp.front() != '/' || stat(tmp.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))) {
        unsetenv("TMPDIR");
        tmp.clear();
    }
    const std::string name = "/" + std::string(prefix.empty() ? "forms" : prefix) + "-XXXXXX";
    std::string made = (tmp.empty() ? std::string("/tmp") : tmp) + name;
    if (mkdtemp(made.data()) == nullptr) {
        made = "/tmp" + name;
        if (mkdtemp(made.data()) == nullptr) return;
    }
    const int fd = open(made.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    rmdir(made.c_str());
    if (fd < 0) return;
    const std::string path = "/proc/self/fd/" + std::to_string(fd) + "/.";
    if (stat(path.c_str(), &dir) != 0) {  // no /proc: Qt's own way, then
        close(fd);
        unsetenv("XDG_RUNTIME_DIR");
        return;
    }
    setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
}

void titles_in_utf8() {
    // Qt hands titles to Xlib as UTF-8 whatever the locale says, and Xlib reads them in
    // the locale's character set: in C, POSIX or ISO-8859-1, "è" became "Ã¨" in WM_NAME.
    // Qt 6.4 sets the locale from the environment as it starts; the character set is
    // made UTF-8 after it, the language kept.
    const std::string codeset = lower(nl_langinfo(CODESET));
    if (codeset == "utf-8" || codeset == "utf8") return;
    std::string name = std::setlocale(LC_CTYPE, nullptr);
    name = name.substr(0, std::min(name.find('.'), name.find('@')));
    if (name == "C" || name == "POSIX" || std::setlocale(LC_CTYPE, (name + ".UTF-8").c_str()) == nullptr)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace infusotto::qt
