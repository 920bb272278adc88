#pragma once
// Settings of the desktop as the XDG settings portal gives them (org.freedesktop.portal.
// Settings): each read without waiting once the session bus is there, and followed as it
// changes. Only the portal is listened to: the unique name that answered the first Read.
// With no bus or no portal, nothing is ever reported.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

class QDBusVariant;

namespace infusotto::qt {

class PortalSettings final : public QObject {
    Q_OBJECT

public:
    using Changed = std::function<void(const QVariant& value)>;

    explicit PortalSettings(QObject* parent = nullptr);

    // Calls changed with the setting's value once it is read, and again at each change
    // (the value unwrapped of its variants). Call before the bus is there, or after.
    void follow(const QString& group, const QString& key, Changed changed);

private Q_SLOTS:
    void setting_changed(const QString& group, const QString& key, const QDBusVariant& value);

private:
    struct Followed {
        QString group;
        QString key;
        Changed changed;
    };
    void read(const Followed& followed);
    void listen_to(const QString& portal);

    std::vector<Followed> m_followed;
    std::optional<QDBusConnection> m_bus;
    QString m_portal;  // the portal's unique name, once it has answered
};

// The desktop's switch for event sounds (org.gnome.desktop.sound event-sounds): called with
// it once read and at each change; never where the portal does not say.
void follow_event_sounds(PortalSettings& settings, std::function<void(bool on)> changed);

}  // namespace infusotto::qt
