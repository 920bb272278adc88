#include "app/qt/session.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <malloc.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "app/core.h"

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

// What Qt needs of the process beyond the program's own work, with room to spare: the
// descriptors of a whole run (X connection, event loop wakeups, one timer each, the
// accessibility bus, the desktop theme's) and the address space (Qt, the theme, the fonts
// and a stack for each of Qt's helper threads). Below them Qt fails deep inside: GLib
// traps when it cannot make its wakeup pipe, and a Qt thread that cannot start leaves
// its caller waiting for ever.
constexpr long kDescriptorsNeeded = 64;
constexpr rlim_t kAddressSpaceNeeded = rlim_t{512} << 20;

// Descriptors open now: those inherited, and whatever the C library holds.
std::optional<long> open_descriptors() {
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return std::nullopt;
    long count = -1;  // the listing's own descriptor
    while (const dirent* entry = readdir(fds))
        if (entry->d_name[0] != '.') ++count;
    closedir(fds);
    return count;
}

// One platform entry of QT_QPA_PLATFORM: "name:options".
struct Entry {
    std::string text;  // as given, options included
    std::string name;  // lowercased, as Qt matches it
};

// The platforms to try, in order: the entries of QT_QPA_PLATFORM, or X and then, on a
// Wayland session, Wayland: on a Wayland session a client cannot place its windows, and
// XWayland lets them open where their definitions say.
std::vector<Entry> platforms_to_try() {
    std::vector<Entry> entries;
    const std::string requested = env("QT_QPA_PLATFORM");
    for (std::size_t from = 0; from <= requested.size();) {
        const std::size_t end = std::min(requested.find(';', from), requested.size());
        const std::string text = requested.substr(from, end - from);
        if (!text.empty()) entries.push_back({text, lower(text.substr(0, text.find(':')))});
        from = end + 1;
    }
    if (!entries.empty()) return entries;
    entries.push_back({"xcb", "xcb"});
    if (!env("WAYLAND_DISPLAY").empty() || !env("WAYLAND_SOCKET").empty()) entries.push_back({"wayland", "wayland"});
    return entries;
}

// The program's windows belong on a desktop: an X server or a Wayland compositor. Qt's
// other platforms would run it with no window a person can see (offscreen, minimal) or
// serve it to anyone on the network (vnc).
bool desktop_platform(const std::string& name) {
    return name == "xcb" || name == "wayland" || name.starts_with("wayland-");
}

// The names of the platform plugins Qt would find, lowercased: the keys each plugin
// declares, read from the files without loading them, in the folders Qt looks in.
std::set<std::string> installed_platforms() {
    QStringList folders;
    if (const QString direct = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !direct.isEmpty())
        folders << direct;
    for (const QString& path :
         qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts))
        folders << path + QStringLiteral("/platforms");
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    folders << QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/platforms");

    std::set<std::string> keys;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            if (!QLibrary::isLibrary(file)) continue;
            const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData();
            if (meta.value(QStringLiteral("IID")).toString() !=
                QStringLiteral("org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3"))
                continue;
            const QJsonArray names =
                meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
            for (const auto& key : names) keys.insert(key.toString().toLower().toStdString());
        }
    }
    return keys;
}

// Where libwayland looks for the compositor: WAYLAND_DISPLAY, "wayland-0" by default,
// under XDG_RUNTIME_DIR unless it is a path. Empty when it cannot be told.
std::string wayland_socket(std::string& display) {
    display = env("WAYLAND_DISPLAY");
    if (display.empty()) display = "wayland-0";
    if (display.front() == '/') return display;
    const std::string runtime = env("XDG_RUNTIME_DIR");
    return runtime.empty() ? std::string() : runtime + "/" + display;
}

// Whether a compositor answers at the socket: a wl_display.sync whose callback comes back
// in time. A socket whose compositor is gone refuses the connection; one that is stopped
// would leave Qt waiting, and one that hangs up makes Qt exit without trying the next entry.
bool wayland_answers(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
    path.copy(address.sun_path, path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool answered = false;
    // wl_display (object 1) request 0, sync, 12 bytes, new wl_callback 2.
    const std::array<std::uint32_t, 3> sync{1, (12u << 16) | 0u, 2};
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        send(fd, sync.data(), sizeof(sync), MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(sync))) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        std::vector<unsigned char> got;
        for (bool open = true; open && !answered;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd wait{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
            unsigned char chunk[512];
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            got.insert(got.end(), chunk, chunk + n);
            // Events: object, then size << 16 | opcode. wl_callback 2's event 0 is done.
            while (got.size() >= 8) {
                std::uint32_t header[2];
                std::memcpy(header, got.data(), sizeof header);
                const std::size_t size = header[1] >> 16;
                if (size < 8) { open = false; break; }
                if (got.size() < size) break;
                if (header[0] == 2 && (header[1] & 0xffff) == 0) answered = true;
                if (header[0] == 1 && (header[1] & 0xffff) == 0) open = false;  // wl_display.error
                got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(size));
            }
        }
    }
    close(fd);
    return answered;
}

// XDG_RUNTIME_DIR as Qt accepts it: an absolute path to a folder of this user's, which
// only this user may enter. Empty when it is unset or unusable; Qt would warn, then make
// $TMPDIR/runtime-$USER or the folder itself, and leave it.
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

// Scales at which the windows still open on a screen and can be read. Qt takes any number:
// 0, nan, inf or 1e9 give no window and a program that never ends, -1 crashes painting,
// and a font DPI of 100000 opens the windows far off the screen.
constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 8;

bool usable_scale(const QByteArray& text) {
    bool ok = false;
    const double factor = text.toDouble(&ok);
    return ok && std::isfinite(factor) && factor >= kMinScale && factor <= kMaxScale;
}

// "1.5;2" or "name=1.5;other=2", as Qt reads it.
bool usable_screen_scales(const QByteArray& text) {
    for (const QByteArray& spec : text.split(';')) {
        if (spec.trimmed().isEmpty()) continue;
        if (!usable_scale(spec.mid(spec.lastIndexOf('=') + 1))) return false;
    }
    return true;
}

bool usable_font_dpi(const QByteArray& text) {
    bool ok = false;
    const int dpi = text.toInt(&ok, 0);  // as qEnvironmentVariableIntValue reads it
    return ok && dpi >= kMinScale * 96 && dpi <= kMaxScale * 96;
}

// Leaves out a value Qt cannot use, with one line on stderr.
void ignore_unusable(std::string_view title, const char* name, bool (*usable)(const QByteArray&),
                     const char* what) {
    QByteArray value = qgetenv(name);
    if (value.isEmpty() || usable(value)) return;
    for (char& c : value)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';  // the line stays one line
    std::fprintf(stderr, "%.*s: %s=\u00AB%s\u00BB non \u00E8 %s: non se ne tiene conto.\n",
                 static_cast<int>(title.size()), title.data(), name, value.constData(), what);
    unsetenv(name);
}

// A Qt thread that cannot start (no room for its stack) leaves its starter waiting for it
// for ever: the bus connection, a painting task. A box there would nest an event loop in
// that wait, and destructors would wait too: the report goes to stderr, the process ends.
std::string_view g_title;
QtMessageHandler g_next_handler = nullptr;

void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // qErrnoWarning's form, a critical message: the message, then the system's reason in brackets.
    static const QString failed = QStringLiteral("QThread::start: Thread creation error (");
    if (type != QtCriticalMsg || !message.startsWith(failed) || !message.endsWith(u')')) {
        if (g_next_handler != nullptr) g_next_handler(type, context, message);
        return;
    }
    const QByteArray reason = message.mid(failed.size(), message.size() - failed.size() - 1).toUtf8();
    // pthread_create says EAGAIN where a stack cannot be mapped.
    const bool memory = reason == std::strerror(EAGAIN) || reason == std::strerror(ENOMEM);
    const std::string text =
        std::string(g_title) + ": " +
        report_text(Operation::Start, memory ? Status::OutOfMemory : Status::SystemError,
                    "Il sistema non ha avviato un thread (" + reason.toStdString() + ").") +
        "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::_Exit(1);
}

}  // namespace

void Session::XDisconnect::operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }

int Session::refuse(const std::string& why) const {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(m_title.size()), m_title.data(), why.c_str());
    return 1;
}

std::optional<std::string> Session::problem() {
    if (auto problem = limits_problem()) return problem;
    return platform_problem();
}

std::optional<std::string> Session::limits_problem() {
    rlimit files{};
    if (const auto open = open_descriptors(); open && getrlimit(RLIMIT_NOFILE, &files) == 0 &&
                                               files.rlim_cur != RLIM_INFINITY) {
        // A soft limit below the hard one is only a default: raised as far as is needed.
        if (static_cast<long>(files.rlim_cur) - *open < kDescriptorsNeeded && files.rlim_cur < files.rlim_max) {
            rlimit raised = files;
            raised.rlim_cur = std::min<rlim_t>(files.rlim_max, static_cast<rlim_t>(*open + kDescriptorsNeeded));
            if (setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
        }
        const long free = static_cast<long>(files.rlim_cur) - *open;
        if (free < kDescriptorsNeeded)
            return "il limite dei file aperti (ulimit -n " + std::to_string(files.rlim_cur) + ") lascia " +
                   std::to_string(std::max(free, 0L)) + " descrittori liberi, ne servono almeno " +
                   std::to_string(kDescriptorsNeeded) + ".";
    }
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY && space.rlim_cur < kAddressSpaceNeeded)
        return "il limite della memoria virtuale (ulimit -v " + std::to_string(space.rlim_cur >> 10) +
               ") \u00E8 di " + std::to_string(space.rlim_cur >> 20) + " MB, ne servono almeno " +
               std::to_string(kAddressSpaceNeeded >> 20) + ".";
    return std::nullopt;
}

std::optional<std::string> Session::platform_problem() {
    const std::vector<Entry> entries = platforms_to_try();
    for (const Entry& entry : entries) {
        if (!desktop_platform(entry.name))
            return "la piattaforma \u00AB" + entry.name + "\u00BB (QT_QPA_PLATFORM=" + env("QT_QPA_PLATFORM") +
                   ") non \u00E8 ammessa: le finestre si aprono sul desktop, con xcb o wayland.";
    }
    const std::set<std::string> installed = installed_platforms();
    std::string wayland_installed;
    for (const std::string& key : installed)
        if (key.starts_with("wayland")) wayland_installed += (wayland_installed.empty() ? "" : ", ") + key;

    std::string trouble;
    for (const Entry& entry : entries) {
        if (!trouble.empty()) trouble += "; ";
        if (!installed.contains(entry.name)) {
            trouble += "la piattaforma \u00AB" + entry.name + "\u00BB non \u00E8 installata";
            if (entry.name != "xcb")
                trouble += wayland_installed.empty() ? " (\u00E8 nel pacchetto qt6-wayland)"
                                                     : " (ci sono " + wayland_installed + ")";
            continue;
        }
        std::string display;
        if (entry.name == "xcb") {
            display = env("DISPLAY");
            if (display.empty()) {
                trouble += "nessun display X (DISPLAY non \u00E8 impostata)";
                continue;
            }
            m_x_server.reset(xcb_connect(nullptr, nullptr));
            if (!xcb_connection_has_error(m_x_server.get())) {
                m_platform = entry.text;
                return std::nullopt;
            }
            m_x_server.reset();
            trouble += "il display X \u00AB" + display + "\u00BB non risponde";
        } else {
            if (!env("WAYLAND_SOCKET").empty()) {  // handed over by the compositor itself
                m_platform = entry.text;
                return std::nullopt;
            }
            const std::string socket = wayland_socket(display);
            if (wayland_answers(socket)) {
                m_platform = entry.text;
                m_wayland_socket = socket;
                return std::nullopt;
            }
            trouble += "il display Wayland \u00AB" + display + "\u00BB non risponde";
        }
    }
    return "non c'\u00E8 un desktop su cui aprire le finestre: " + trouble + ".";
}

void Session::prepare() {
    // Qt alone would try every entry again, and stop at one that hangs up.
    setenv("QT_QPA_PLATFORM", m_platform.c_str(), 1);
    // Found through XDG_RUNTIME_DIR, which may be set aside below.
    if (!m_wayland_socket.empty()) setenv("WAYLAND_DISPLAY", m_wayland_socket.c_str(), 1);

    ignore_unusable(m_title, "QT_SCALE_FACTOR", usable_scale, "una scala utilizzabile (da 0,5 a 8)");
    ignore_unusable(m_title, "QT_SCREEN_SCALE_FACTORS", usable_screen_scales, "un elenco di scale utilizzabili (da 0,5 a 8)");
    ignore_unusable(m_title, "QT_FONT_DPI", usable_font_dpi, "una risoluzione utilizzabile (da 48 a 768 punti per pollice)");

    const std::string runtime = usable_runtime_dir();
    no_bus_autolaunch(runtime);
    runtime_dir_that_leaves_nothing(runtime, m_folder_prefix);

    g_title = m_title;
    g_next_handler = qInstallMessageHandler(on_qt_message);

    // The program's own work is one thread. Each of Qt's helper threads would otherwise
    // reserve a heap of its own, 64 MB of address space apiece.
    mallopt(M_ARENA_MAX, 1);
}

void Session::started() {
    m_x_server.reset();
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
