#pragma once
// The desktop backend on Qt 6 Widgets: top-level windows, their controls, real timers that
// count through suspend, the message box and the error report, and the event loop's end.
// It decides nothing: which window is loaded, shown or ends the program is the core's rule.

#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "app/backend.h"
#include "app/program.h"
#include "app/qt/desktop/event_sound.h"
#include "app/qt/desktop/key_guard.h"

class QWidget;

namespace infusotto::qt {

class Appearance;
class BootTimer;
class DesktopNotice;
class FormWidget;
class LauncherEntry;
class PortalSettings;

class QtBackend final : public Backend {
public:
    struct Options {
        // On every window and message box; none when null.
        QIcon window_icon = {};
        // The key rule's desktop, clock and bell for windows opened in the background;
        // tests set them.
        KeyGuard::Options keys = {};
        // How long a caret blinks after the last input; the desktop's when not given.
        std::optional<std::chrono::milliseconds> caret_blink_timeout = {};
        // The program's kinds, for what an announcement says beside its summary, and the
        // label of its action (UTF-8).
        std::span<const KindDescription> kinds = {};
        std::string_view notice_action = {};
    };

    explicit QtBackend(Options options);
    QtBackend() : QtBackend(Options{}) {}
    ~QtBackend() override;

    // The window of a kind once it has been shown or hidden, for tests.
    QWidget* window(FormKind kind) const;
    std::optional<int> quit_code() const { return m_quit_code; }
    // The ready moment's sound, which follows the desktop's switch for event sounds.
    EventSound& event_sound() { return m_sound; }

    void attach(EventSink& sink) override { m_sink = &sink; }
    Status create_window(FormKind kind, const WindowDefinition& def,
                         std::span<const std::size_t> focus_order) override;
    void destroy_window(FormKind kind) override;
    Status show_window(FormKind kind) override;
    Status hide_window(FormKind kind) override;
    void announce(FormKind kind, std::string_view summary) override;
    void show_progress(std::optional<double> fraction) override;
    Status arm_timer(FormKind kind, std::size_t control, std::uint32_t ms) override;
    void disarm_timer(FormKind kind, std::size_t control) override;
    Status message_box(std::string_view text, std::string_view title, MessageBoxStyle style,
                       MessageBoxAnswer& answer) override;
    void error_report(std::string_view text, std::string_view title) override;
    void quit(int exit_code) override;
    std::optional<int> run() override;

private:
    // Widgets and timers may go while one of their own signals is being handled.
    struct LaterDeleter {
        void operator()(QObject* object) const { object->deleteLater(); }
    };
    using TimerKey = std::pair<FormKind, std::size_t>;
    // A loaded window. Its widgets are built when it is first shown or hidden, so the
    // stage timers armed during the load count from the load's start.
    struct Loaded {
        WindowDefinition def;
        std::vector<std::size_t> focus_order;
        std::unique_ptr<FormWidget, LaterDeleter> widget;
    };

    Status build(FormKind kind, Loaded& loaded);
    QWidget* make_control(FormKind kind, std::size_t index, const ControlDefinition& control, QWidget* form);
    std::optional<QPixmap> picture(const Picture& jpeg);
    LauncherEntry& launcher_entry();
    KeyGuard::Options key_options();

    Options m_options;
    EventSink* m_sink = nullptr;
    std::map<FormKind, Loaded> m_windows;
    std::map<QByteArray, QPixmap> m_pictures;  // decoded once, shared by every window
    std::map<TimerKey, std::unique_ptr<BootTimer, LaterDeleter>> m_timers;
    std::optional<int> m_quit_code;
    std::unique_ptr<Appearance> m_appearance;  // light or dark, as the desktop says
    bool m_shown_any = false;
    KeyGuard m_key_guard{key_options()};
    EventSound m_sound;  // before the notice, which may ask for it
    std::unique_ptr<PortalSettings> m_sound_settings;  // the portal's switch for event sounds
    std::unique_ptr<DesktopNotice> m_notice;  // made at the first announcement
    std::unique_ptr<LauncherEntry> m_launcher_entry;  // made at the first progress or announcement
};

}  // namespace infusotto::qt
