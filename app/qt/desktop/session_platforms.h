#pragma once
// Which of Qt's platforms the program may run on and which are installed, looked at before
// Qt starts: Qt aborts where a platform it is told to use has no plugin.

#include <set>
#include <string>
#include <vector>

namespace infusotto::qt {

// One platform entry of QT_QPA_PLATFORM: "name:options".
struct PlatformEntry {
    std::string text;  // as given, options included
    std::string name;  // lowercased, as Qt matches it
};

// The platforms to try, in order: the entries of QT_QPA_PLATFORM, or X and then, on a
// Wayland session, Wayland: on a Wayland session a client cannot place its windows, and
// XWayland lets them open where their definitions say.
std::vector<PlatformEntry> platforms_to_try();

// The program's windows belong on a desktop: an X server or a Wayland compositor. Qt's
// other platforms would run it with no window a person can see (offscreen, minimal) or
// serve it to anyone on the network (vnc).
bool desktop_platform(const std::string& name);

// Whether Qt may lack the platform's plugin. xcb's comes with Qt's GUI library, in the
// folder Qt always looks in: only another platform's plugin is looked for.
bool plugin_may_be_missing(const std::string& name);

// The names of the platform plugins Qt would find, lowercased: the keys each plugin
// declares, read from the files without loading them, in the folders Qt looks in.
std::set<std::string> installed_platforms();

}  // namespace infusotto::qt
