#include "app/qt/desktop/event_sound.h"

#include <canberra.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QGuiApplication>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/qt/desktop/xsettings.h"

namespace infusotto::qt {

namespace {

// libcanberra and the sound libraries under it are loaded at the one moment a sound is
// played, not at every start: seven libraries bound at load time cost the first window
// milliseconds. Looked up in the global scope, where a library preloaded before it comes
// first.
struct Canberra {
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_change_props) change_props = nullptr;
    decltype(&ca_context_play) play = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;

    static const Canberra* get() {
        static const Canberra loaded = [] {
            Canberra c;
            if (dlopen("libcanberra.so.0", RTLD_NOW | RTLD_GLOBAL) == nullptr) return c;
            c.create = reinterpret_cast<decltype(create)>(dlsym(RTLD_DEFAULT, "ca_context_create"));
            c.change_props = reinterpret_cast<decltype(change_props)>(dlsym(RTLD_DEFAULT, "ca_context_change_props"));
            c.play = reinterpret_cast<decltype(play)>(dlsym(RTLD_DEFAULT, "ca_context_play"));
            c.destroy = reinterpret_cast<decltype(destroy)>(dlsym(RTLD_DEFAULT, "ca_context_destroy"));
            return c;
        }();
        const bool whole = loaded.create && loaded.change_props && loaded.play && loaded.destroy;
        return whole ? &loaded : nullptr;
    }
};

// ALSA reports a missing card or device on stderr unless given a handler of its own;
// libcanberra's ALSA backend, or ALSA's own configuration, would print them.
extern "C" void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

void silence_alsa() {
    static const bool done = [] {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (alsa == nullptr) return true;  // no ALSA: nothing of it to print
        if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(&quiet_alsa);
        return true;
    }();
    (void)done;
}

bool exists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The cache and config homes, pointed elsewhere while a sound is set up and put back
// afterwards: libcanberra and libpulse read them then. Only values are swapped, never a
// variable added or taken away, once other threads may be reading the environment:
// prepare_sound_environment() gave each one its place at start.
class Scoped {
public:
    Scoped() = default;
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    // A variable that has no place is left alone.
    void set(const char* name, const std::string& value) {
        const char* before = std::getenv(name);
        if (before == nullptr) return;
        m_saved.emplace_back(name, before);
        ::setenv(name, value.c_str(), 1);
    }
    ~Scoped() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) ::setenv(it->first, it->second.c_str(), 1);
    }

private:
    std::vector<std::pair<const char*, std::string>> m_saved;
};

// What keeps the libraries from leaving anything behind while a sound is set up:
// - libcanberra keeps a lookup cache under XDG_CACHE_HOME, whatever the cache control
//   says; a cache home that cannot hold a folder leaves it off.
// - libpulse writes a new cookie into the user's config home when it finds none; a
//   server of the same user takes the client without one (its credentials).
void leave_no_trace(Scoped& scoped) {
    scoped.set("XDG_CACHE_HOME", "/dev/null");
    std::string config = env("XDG_CONFIG_HOME");
    if (config.empty() && !env("HOME").empty()) config = env("HOME") + "/.config";
    // Only where the user has no PulseAudio settings, which would be read from there too.
    if (env("PULSE_COOKIE").empty() && !exists(config + "/pulse")) scoped.set("XDG_CONFIG_HOME", "/dev/null");
}

}  // namespace

void prepare_sound_environment() {
    // Read by libpulse alone. Given no server, it makes its runtime folder to look for the
    // user's socket and spawns a server where there is none; named, the user's socket is
    // looked for alone (a server started later is found there all the same). Its
    // complaints, such as a missing cookie, go to the journal with other clients'.
    if (env("PULSE_SERVER").empty()) {
        const std::string runtime = env("XDG_RUNTIME_DIR");
        const std::string socket = runtime.empty() ? std::string() : runtime + "/pulse/native";
        // With no runtime folder there is no user's server to find: a name that is none.
        if (!exists(socket)) ::setenv("PULSE_SERVER", socket.empty() ? "unix:/dev/null" : ("unix:" + socket).c_str(), 1);
    }
    if (env("PULSE_LOG_JOURNAL").empty()) ::setenv("PULSE_LOG_SYSLOG", "1", 1);
    // Unset, these homes are set to what the XDG base directories make of them (empty is
    // not the same to every reader: fontconfig takes it as it is).
    const std::string home = env("HOME");
    if (home.empty()) return;
    for (const auto& [name, folder] : {std::pair{"XDG_CACHE_HOME", "/.cache"}, std::pair{"XDG_CONFIG_HOME", "/.config"}})
        if (env(name).empty()) ::setenv(name, (home + folder).c_str(), 1);
}

bool event_sounds_on(std::optional<bool> portal, std::optional<std::int32_t> xsettings) {
    return portal.value_or(true) && xsettings.value_or(1) != 0;
}

EventSound::~EventSound() {
    if (m_context != nullptr) Canberra::get()->destroy(m_context);
}

void EventSound::play(const char* event, const QString& description) {
    if (!event_sounds_on(m_portal, xsettings::integer("Net/EnableEventSounds"))) return;
    silence_alsa();
    const Canberra* canberra = Canberra::get();
    if (canberra == nullptr) return;
    Scoped scoped;
    leave_no_trace(scoped);
    if (m_context == nullptr) {
        if (canberra->create(&m_context) != CA_SUCCESS) {
            m_context = nullptr;
            return;
        }
        const QByteArray name = QGuiApplication::applicationName().toUtf8();
        const QByteArray entry = QGuiApplication::desktopFileName().toUtf8();
        canberra->change_props(m_context, CA_PROP_APPLICATION_NAME, name.constData(), CA_PROP_APPLICATION_ID,
                               entry.constData(), CA_PROP_APPLICATION_ICON_NAME, entry.constData(),
                               CA_PROP_CANBERRA_CACHE_CONTROL, "never", nullptr);
    }
    // The first play opens the sound server's connection, within this call.
    const QByteArray text = description.toUtf8();
    canberra->play(m_context, 0, CA_PROP_EVENT_ID, event, CA_PROP_EVENT_DESCRIPTION, text.constData(),
                   CA_PROP_CANBERRA_CACHE_CONTROL, "never", nullptr);
}

}  // namespace infusotto::qt
