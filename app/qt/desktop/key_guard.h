#pragma once
// The key rule (app/key_rule.h) on Qt: tells it the keys, activations and pointer presses
// of the windows it judges, and carries out its verdicts: a key swallowed reaches no
// widget, and a window's first one rings the desktop's bell. Decides nothing itself.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include "app/key_rule.h"

class QEvent;
class QWidget;

namespace infusotto::qt {

class KeyGuard final : public QObject {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    struct Options {
        // How windows get the keyboard; from the platform when not given: native Wayland
        // hands every new window the keyboard, X11 leaves it where the user put it.
        std::optional<KeyRule::Desktop> desktop = {};
        Clock clock = {};               // the steady clock when empty
        std::function<void()> bell = {};  // QApplication::beep when empty
    };

    explicit KeyGuard(Options options);
    ~KeyGuard() override;

    // Whether a window shown now opens behind another application, `active` being the
    // application's active window.
    bool opens_behind(const QWidget* active) const;
    // `window` was shown, while another application was active when `behind`.
    void opened(FormKind kind, QWidget* window, bool behind);
    void closed(FormKind kind);
    // The user chose `window` outside it (the notice's action): its keys count from now.
    void chosen(const QWidget* window);

    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    KeyRule::Time now() const;
    // The filter sees every event of the application, so it is there only while a window
    // is judged.
    void watch_while_guarded();

    Options m_options;
    KeyRule m_rule;
    std::map<FormKind, QPointer<QWidget>> m_windows;
    bool m_installed = false;
};

}  // namespace infusotto::qt
