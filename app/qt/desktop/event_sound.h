#pragma once
// An event of the freedesktop sound theme, played once through libcanberra where the
// desktop has event sounds on. Playing writes nothing and starts nothing: no lookup cache,
// no sound server spawned, no runtime folder or cookie made, nothing printed by the sound
// libraries; where no sound server or card answers it is silent.

#include <QString>
#include <cstdint>
#include <optional>

struct ca_context;

namespace infusotto::qt {

// Settles the sound libraries' environment before the program's first thread starts; the
// sounds then change only values in it.
void prepare_sound_environment();

// Off where either switch says off: the settings portal's org.gnome.desktop.sound
// event-sounds, XSETTINGS' Net/EnableEventSounds (0 is off). On where neither answers.
bool event_sounds_on(std::optional<bool> portal, std::optional<std::int32_t> xsettings);

class EventSound {
public:
    EventSound() = default;
    ~EventSound();
    EventSound(const EventSound&) = delete;
    EventSound& operator=(const EventSound&) = delete;

    // The settings portal's event-sounds as it last answered; none where it did not.
    void set_portal_event_sounds(std::optional<bool> on) { m_portal = on; }

    // The theme's event (e.g. "complete"), described for a sound server's listing. The
    // libraries are loaded at the first sound, not at the program's start.
    void play(const char* event, const QString& description);

private:
    std::optional<bool> m_portal;
    ca_context* m_context = nullptr;
};

}  // namespace infusotto::qt
