// The settings portal's values as the desktop ring reads them: the switch for event sounds
// given to whoever follows it, and a setting the portal does not have never reported. Run
// by portal_standin.py, whose portal has event sounds off.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QtTest>
#include <optional>

#include "app/qt/desktop/portal_settings.h"

using namespace infusotto;

class PortalSettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eventSoundsOff() {
        qt::PortalSettings settings;
        std::optional<bool> on;
        int unknown = 0;
        qt::follow_event_sounds(settings, [&on](bool value) { on = value; });
        settings.follow(QStringLiteral("org.gnome.desktop.sound"), QStringLiteral("input-feedback-sounds"),
                        [&unknown](const QVariant&) { ++unknown; });
        QTRY_VERIFY(on.has_value());
        QCOMPARE(*on, false);
        // The portal's error for the other setting came before a ping's answer on the same
        // connection, and called nothing.
        QDBusConnection(QStringLiteral("infusotto-session"))
            .call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                 QStringLiteral("/org/freedesktop/portal/desktop"),
                                                 QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
        QCoreApplication::processEvents();
        QCOMPARE(unknown, 0);
    }
};

QTEST_GUILESS_MAIN(PortalSettingsTest)
#include "portal_settings_test.moc"
