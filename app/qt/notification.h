#pragma once
// Tells the desktop that a window wants the user: one notification through the session
// bus's notification service, whose default action brings the window forward, and the
// sound theme's event played here where the service plays no sound. It does not decide
// when: the backend calls it. The service is reached only then, never waited for; with no
// bus, or no service answering, nothing happens.

#include <QDBusPendingCall>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <map>
#include <vector>

class QWidget;
struct ca_context;

namespace infusotto::qt {

class DesktopNotice final : public QObject {
    Q_OBJECT

public:
    // icon: the program's, sent along with its theme name for a desktop that has not
    // installed it.
    explicit DesktopNotice(QIcon icon);
    // Withdraws what is still out, waiting a moment for the bus to take the last calls:
    // the program is about to end, and a notice left behind would point at nothing.
    ~DesktopNotice() override;
    DesktopNotice(const DesktopNotice&) = delete;
    DesktopNotice& operator=(const DesktopNotice&) = delete;

    // Announces the window with the summary, replacing what was out. Withdrawn when the
    // window is activated or withdraw() is called for it.
    void post(QWidget* window, const QString& summary);
    void withdraw(const QWidget* window);

private Q_SLOTS:
    void action_invoked(uint id, const QString& action);
    void notification_closed(uint id, uint reason);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void notified(int generation, const QDBusPendingCall& reply);
    void close(uint id);
    void play_sound(const QString& summary);

    QIcon m_icon;
    QPointer<QWidget> m_window;  // the window announced; null once withdrawn
    int m_generation = 0;        // of the latest post: an older Notify's answer is closed at once
    uint m_id = 0;               // the service's id for the latest post's notice; 0 for none
    std::map<int, QDBusPendingCall> m_notifying;  // Notify calls not yet answered, by generation
    std::vector<QDBusPendingCall> m_closing;      // CloseNotification calls, waited for at the end
    bool m_subscribed = false;
    ca_context* m_sound = nullptr;
};

}  // namespace infusotto::qt
