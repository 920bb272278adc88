#include "app/qt/desktop/portal_settings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "app/qt/desktop/session_bus.h"

namespace infusotto::qt {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");

// Read answers a variant in a variant (older portals) or a plain one.
QVariant unwrapped(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

}  // namespace

PortalSettings::PortalSettings(QObject* parent) : QObject(parent) {
    when_session_bus(this, [this](const QDBusConnection& bus) {
        m_bus = bus;
        for (const Followed& followed : m_followed) read(followed);
    });
}

void PortalSettings::follow(const QString& group, const QString& key, Changed changed) {
    m_followed.push_back({group, key, std::move(changed)});
    if (m_bus) read(m_followed.back());
}

void PortalSettings::read(const Followed& followed) {
    QDBusMessage message = QDBusMessage::createMethodCall(kPortal, kPath, kSettings, QStringLiteral("Read"));
    message << followed.group << followed.key;
    auto* answer = new QDBusPendingCallWatcher(m_bus->asyncCall(message), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this, group = followed.group, key = followed.key](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusMessage reply = call->reply();
                // The bus passes on an answer only from the name called; the bus's own
                // errors (no such service) come from the bus.
                if (reply.service().startsWith(u':')) listen_to(reply.service());
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return;
                for (const Followed& f : m_followed)
                    if (f.group == group && f.key == key) f.changed(unwrapped(reply.arguments()[0]));
            });
}

void PortalSettings::listen_to(const QString& portal) {
    if (portal == m_portal) return;
    if (!m_portal.isEmpty())
        m_bus->disconnect(m_portal, kPath, kSettings, QStringLiteral("SettingChanged"), this,
                          SLOT(setting_changed(QString,QString,QDBusVariant)));
    m_portal = portal;
    // The slot's argument types are found by name, known only once the type is registered.
    qRegisterMetaType<QDBusVariant>();
    // A unique name as the sender: the match rule names it, and Qt looks nothing up.
    m_bus->connect(m_portal, kPath, kSettings, QStringLiteral("SettingChanged"), this,
                   SLOT(setting_changed(QString,QString,QDBusVariant)));
}

void PortalSettings::setting_changed(const QString& group, const QString& key, const QDBusVariant& value) {
    for (const Followed& followed : m_followed)
        if (followed.group == group && followed.key == key) followed.changed(unwrapped(value.variant()));
}

void follow_event_sounds(PortalSettings& settings, std::function<void(bool on)> changed) {
    settings.follow(QStringLiteral("org.gnome.desktop.sound"), QStringLiteral("event-sounds"),
                    [changed = std::move(changed)](const QVariant& value) {
                        if (value.metaType() == QMetaType::fromType<bool>()) changed(value.toBool());
                    });
}

}  // namespace infusotto::qt
