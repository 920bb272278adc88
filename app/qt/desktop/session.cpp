/*
 * Settles which platform entry Qt will use by trying the candidates in order, and keeps what the
 * probe found for the later steps. The calls must run in order: problem() fills the platform, the
 * Wayland socket and the X connection, prepare() writes them into the environment before Qt reads
 * it, and started() lets the X connection go. When problem() returns a text, refuse() prints it
 * and gives the exit code.
 */
#include "app/qt/desktop/session.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "app/qt/desktop/session_displays.h"
#include "app/qt/desktop/session_environment.h"
#include "app/qt/desktop/session_limits.h"
#include "app/qt/desktop/session_platforms.h"

namespace infusotto::qt {

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

void Session::XDisconnect::operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }

// The title is a string_view with no promised terminating null, so its length is passed along with
// "%.*s".
int Session::refuse(const std::string& why) const {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(m_title.size()), m_title.data(), why.c_str());
    return 1;
}

// Limits come first: when they already stop the program, no display is contacted.
std::optional<std::string> Session::problem() {
    if (auto problem = limits_problem()) return problem;
    return platform_problem();
}

std::optional<std::string> Session::platform_problem() {
    const std::vector<PlatformEntry> entries = platforms_to_try();
    // Every entry is vetted before any display is tried, so one inadmissible name refuses the
    // whole list, even when an earlier entry would have worked.
    for (const PlatformEntry& entry : entries) {
        if (!desktop_platform(entry.name))
            return "la piattaforma \u00AB" + entry.name + "\u00BB (QT_QPA_PLATFORM=" + env("QT_QPA_PLATFORM") +
                   ") non \u00E8 ammessa: le finestre si aprono sul desktop, con xcb o wayland.";
    }
    // Read only once an entry needs them: the plugins' files are the costliest look here.
    std::optional<std::set<std::string>> installed;

    // Gathers one reason per failed entry, joined by "; ", and is shown only if none succeeds: two
    // failures read "first; second.".
    std::string trouble;
    for (const PlatformEntry& entry : entries) {
        if (!trouble.empty()) trouble += "; ";
        if (plugin_may_be_missing(entry.name)) {
            if (!installed) installed = installed_platforms();
            if (!installed->contains(entry.name)) {
                std::string wayland;
                // Names the related plugins that are present: with only "wayland-egl" installed
                // and "wayland" asked for, the message ends in "(ci sono wayland-egl)".
                for (const std::string& key : *installed)
                    if (key.starts_with("wayland")) wayland += (wayland.empty() ? "" : ", ") + key;
                trouble += "la piattaforma \u00AB" + entry.name + "\u00BB non \u00E8 installata" +
                           (wayland.empty() ? " (\u00E8 nel pacchetto qt6-wayland)" : " (ci sono " + wayland + ")");
                continue;
            }
        }
        std::string display;
        if (entry.name == "xcb") {
            display = env("DISPLAY");
            if (display.empty()) {
                trouble += "nessun display X (DISPLAY non \u00E8 impostata)";
                continue;
            }
            // xcb_connect never returns null: a failed attempt is still an object to be
            // disconnected, hence the error check here and the reset below.
            m_x_server.reset(xcb_connect(nullptr, nullptr));
            if (!xcb_connection_has_error(m_x_server.get())) {
                m_platform = entry.text;
                return std::nullopt;
            }
            m_x_server.reset();
            trouble += "il display X \u00AB" + display + "\u00BB non risponde";
        } else {
            // The variable carries an already open connection, which a probe would use up.
            // m_wayland_socket stays empty, so prepare() leaves WAYLAND_DISPLAY alone.
            if (!env("WAYLAND_SOCKET").empty()) {  // handed over by the compositor itself
                m_platform = entry.text;
                return std::nullopt;
            }
            // Also fills display, which the failure text below needs even when the socket comes
            // back empty.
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

    // Needs the X connection, so it must come before started(); on Wayland the pointer is null.
    leave_out_unusable_scales(m_title, m_x_server.get());

    const std::string runtime = usable_runtime_dir();
    no_bus_autolaunch(runtime);
    runtime_dir_that_leaves_nothing(runtime, m_folder_prefix);

    end_when_a_thread_cannot_start(m_title);

    // The program's own work is one thread. Each of Qt's helper threads would otherwise
    // reserve a heap of its own, 64 MB of address space apiece.
    mallopt(M_ARENA_MAX, 1);
}

void Session::started() {
    m_x_server.reset();
    titles_in_utf8();
}

}  // namespace infusotto::qt
