#pragma once
// Tells the desktop that a window wants the user: one notification through the session
// bus's notification service, which stays until dealt with and whose default action brings
// the window forward. It does not decide when: the backend calls it. Nothing here waits for
// the bus; with no bus, or no service answering, there is no notice. The sound is the
// caller's: it is told when no service took the notice to play its sound.

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class QWidget;

namespace infusotto::qt {

class DesktopNotice final : public QObject {
    Q_OBJECT

public:
    // icon: the program's, sent along with its theme name for a desktop that has not
    // installed it. action: the label of the button that brings the window forward.
    // chosen hears of the window the user brings forward so, before it is activated.
    explicit DesktopNotice(QIcon icon, QString action = {}, std::function<void(QWidget*)> chosen = {});
    // Withdraws the notice it knows of, without waiting for any answer: the program ends.
    ~DesktopNotice() override;
    DesktopNotice(const DesktopNotice&) = delete;
    DesktopNotice& operator=(const DesktopNotice&) = delete;

    // Announces the window, replacing what was out; withdrawn when the window is activated
    // or withdraw() is called for it. play_here is called at most once, within a second,
    // unless a service that plays sounds (its "sound" capability) took the notice.
    void post(QWidget* window, const QString& summary, const QString& body, std::function<void()> play_here);
    void withdraw(const QWidget* window);

private Q_SLOTS:
    void action_invoked(uint id, const QString& action);
    void activation_token(uint id, const QString& token);
    void notification_closed(uint id, uint reason);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void notify(const QDBusConnection& bus);
    void notified(int generation, const QDBusMessage& reply);
    void listen_to(const QString& service);
    void close(const QString& service, uint id);
    void sound_decided(bool service_plays);

    QIcon m_icon;
    QString m_action;
    std::function<void(QWidget*)> m_chosen;
    std::optional<QDBusConnection> m_bus;
    QPointer<QWidget> m_window;  // the window announced; null once withdrawn
    QString m_summary;
    QString m_body;
    int m_generation = 0;  // of the latest post: an older Notify's answer is closed at once
    bool m_notifying = false;  // the latest post's Notify still to go out
    QString m_service;         // the unique name that answered Notify, the one listened to
    uint m_id = 0;             // that service's id for the latest post's notice; 0 for none
    QString m_token;           // the activation token the service gave for m_id
    std::function<void()> m_play_here;  // until the sound is decided
    std::optional<bool> m_plays_sound;  // the service's "sound" capability, once known
    bool m_taken = false;               // the latest Notify answered with an id
    bool m_played_here = false;         // the latest post's sound, played by the program
    QTimer m_sound_deadline;
};

}  // namespace infusotto::qt
