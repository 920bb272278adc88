#pragma once
// The program's entry on a dock or task manager: a progress bar and an urgent mark, through
// the com.canonical.Unity.LauncherEntry Update signal that KDE Plasma's task manager, Dash
// to Dock and Plank read for the application's desktop entry. It sends nothing before it is
// handed a bus connection, then the latest state; with no bus, nothing at all.

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <optional>

class QWidget;

namespace infusotto::qt {

class LauncherEntry final : public QObject {
public:
    LauncherEntry() = default;
    LauncherEntry(const LauncherEntry&) = delete;
    LauncherEntry& operator=(const LauncherEntry&) = delete;

    // The session bus, once it is there; what changed before goes out now.
    void connected(const QDBusConnection& bus);

    // From 0 to 1.
    void show_progress(double fraction);
    // Urgent until the window is activated or goes.
    void mark_urgent(QWidget* window);
    // Neither bar nor mark: the program is ending.
    void clear();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void let_go_of_urgent_window();
    void no_longer_urgent();
    void changed();
    void send();

    std::optional<QDBusConnection> m_bus;
    std::optional<double> m_progress;
    bool m_urgent = false;
    bool m_changed = false;  // since the last signal, or ever before the bus came
    QPointer<QWidget> m_urgent_window;
};

}  // namespace infusotto::qt
