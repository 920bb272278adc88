#pragma once
// The desktop session as the program finds it, looked at before Qt starts: Qt aborts,
// hangs or dumps core where a platform is missing, a display does not answer, a limit is
// too low or a scale is absurd. What stops the program is said in Italian instead, and
// what Qt would misread is settled in the environment it reads. Each concern has its own
// unit: session_limits, session_platforms, session_displays, session_environment.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/program.h"

struct xcb_connection_t;

namespace infusotto::qt {

class Session {
public:
    // The program's title begins every line said on stderr; its folder prefix names the
    // private runtime folder.
    explicit Session(const AppIdentity& identity) : m_title(identity.title), m_folder_prefix(identity.folder_prefix) {}

    // The problem that stops the program here, in Italian, or none. Chooses the platform
    // entry Qt is to use: the first one whose plugin is installed and whose display answers.
    std::optional<std::string> problem();

    // Before QApplication: the chosen platform alone for Qt, scale values it can use (one
    // line on stderr for each one left out), a runtime directory that leaves nothing, one
    // heap for every thread, and a thread that cannot start ending the program with the
    // error report on stderr.
    void prepare();

    // Once QApplication exists: Qt holds its own connection, and the title of a window
    // reaches the window manager right whatever the locale's character set.
    void started();

    // Says why the program does not start, on stderr; the exit code.
    int refuse(const std::string& why) const;

private:
    struct XDisconnect {
        void operator()(xcb_connection_t* connection) const;
    };

    std::optional<std::string> platform_problem();

    std::string_view m_title;
    std::string_view m_folder_prefix;
    std::string m_platform;         // the QT_QPA_PLATFORM entry to use, options included
    std::string m_wayland_socket;   // where its compositor answered, on Wayland
    // Held until Qt has its own: a server whose last client leaves resets.
    std::unique_ptr<xcb_connection_t, XDisconnect> m_x_server;
};

}  // namespace infusotto::qt
