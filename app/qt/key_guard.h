#pragma once
// Holds the keyboard off a window for its first second when it opens while another
// application is active. A compositor that gives every new window the keyboard would
// otherwise hand it the keys a person is typing into that application, and a Space or an
// access key would press its buttons. Only keys are held back: the pointer acts at once.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <vector>

class QEvent;
class QTimer;
class QWidget;

namespace infusotto::qt {

class KeyGuard final : public QObject {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kHold{1000};

    // `clock` tells the time the guard counts by; the steady clock when empty.
    explicit KeyGuard(Clock clock = {});
    ~KeyGuard() override;

    // From now, for kHold, every key press and release, shortcut and access key meant for
    // `window` or one of its controls is dropped.
    void hold(QWidget* window);

    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    struct Held {
        QPointer<QWidget> window;
        std::chrono::steady_clock::time_point until;
    };

    std::chrono::steady_clock::time_point now() const;
    void tidy();

    Clock m_clock;
    std::vector<Held> m_held;
    QTimer* m_tidy = nullptr;  // takes the filter off once no window is held
    bool m_installed = false;
};

}  // namespace infusotto::qt
