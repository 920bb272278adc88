// The ready moment's notice and its sound: the program plays the sound itself, once and
// within a second, unless a notification service that plays sounds took the notice. Run by
// portal_standin.py on a private bus, each case with the tests' notification service as it
// asks (notification_server.py), or with no bus at all.

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QWidget>
#include <QtTest>

#include "app/qt/desktop/notification.h"

using namespace infusotto;

class NotificationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void soundHereUnlessTheServiceTookIt_data() {
        QTest::addColumn<QStringList>("service");  // its arguments; none for no service
        QTest::addColumn<bool>("here");
        QTest::newRow("no service") << QStringList() << true;
        QTest::newRow("a service that plays sounds") << QStringList{QStringLiteral("--capabilities"),
                                                                   QStringLiteral("actions,body,sound")}
                                                     << false;
        QTest::newRow("a service without sound") << QStringList{QStringLiteral("--capabilities"),
                                                               QStringLiteral("actions,body")}
                                                 << true;
        QTest::newRow("a service that never answers") << QStringList{QStringLiteral("--hang")} << true;
    }
    void soundHereUnlessTheServiceTookIt() {
        QFETCH(QStringList, service);
        QFETCH(bool, here);
        if (qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").startsWith(u"disabled"))
            QSKIP("run on a private bus");
        QProcess server;
        if (!service.isEmpty()) {
            server.start(QStringLiteral("/usr/bin/python3"),
                         QStringList{QStringLiteral(INFUSOTTO_NOTIFICATION_SERVER)} + service);
            QVERIFY(server.waitForReadyRead(10000));  // its first line: the name is owned
        }
        announce_and_hear(here);
        server.terminate();
        server.waitForFinished();
    }

    // The window went (or was activated) before the service answered: the notice is
    // withdrawn as soon as its id is known.
    void lateAnswerWithdrawnAtOnce() {
        if (qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").startsWith(u"disabled"))
            QSKIP("run on a private bus");
        QProcess server;
        server.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(INFUSOTTO_NOTIFICATION_SERVER),
                                                                     QStringLiteral("--notify-reply-ms"),
                                                                     QStringLiteral("800")});
        QVERIFY(server.waitForReadyRead(10000));
        QByteArray said;
        auto heard = [&](const char* what) {
            said += server.readAllStandardOutput();
            return said.contains(what);
        };
        QWidget window;
        qt::DesktopNotice notice{QIcon()};
        notice.post(&window, QStringLiteral("Pronto"), QStringLiteral("Fatto."), [] {});
        QTRY_VERIFY(heard("\"Notify\""));
        notice.withdraw(&window);
        QTRY_VERIFY_WITH_TIMEOUT(heard("\"answered\""), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(heard("\"CloseNotification\""), 300);
        QVERIFY2(said.contains("\"id\": 1"), said.constData());
        server.terminate();
        server.waitForFinished();
    }

    void soundHereWithNoBus() {
        if (!qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").startsWith(u"disabled"))
            QSKIP("run with no bus (DBUS_SESSION_BUS_ADDRESS=disabled:)");
        announce_and_hear(true);
    }

private:
    static void announce_and_hear(bool here) {
        QWidget window;  // hidden: one shown here would be active, and its notice withdrawn at once
        qt::DesktopNotice notice{QIcon()};
        int played = 0;
        QElapsedTimer since;
        since.start();
        notice.post(&window, QStringLiteral("Pronto"), QStringLiteral("Fatto."), [&played] { ++played; });
        if (here) {
            QTRY_COMPARE_WITH_TIMEOUT(played, 1, 1500);
            QVERIFY2(since.elapsed() < 1300, qPrintable(QString::number(since.elapsed())));
        }
        // Past the second the service is given: an absence can only be waited out.
        QTest::qWait(1300);
        QCOMPARE(played, here ? 1 : 0);
    }
};

QTEST_MAIN(NotificationTest)
#include "notification_test.moc"
