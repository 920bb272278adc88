// The desktop's dark style, as the settings portal gives it, on the windows and the About
// box, followed while running; with no portal or no bus the look stays Qt's own. Run by
// portal_standin.py on a private bus with a stand-in portal, or with no bus at all.

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "app/core.h"
#include "app/qt/qt_backend.h"
#include "program/infusotto.h"

using namespace infusotto;

namespace {

struct QtApp {
    QtApp() : runtime(infusotto_program(), backend) { runtime.start(); }
    QWidget* first() const { return backend.window(infusotto_program().startup); }
    qt::QtBackend backend;
    FormsRuntime runtime;
};

bool dark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 80 && palette.color(QPalette::Base).lightness() < 80 &&
           palette.color(QPalette::ButtonText).lightness() > 180 && palette.color(QPalette::Text).lightness() > 180;
}

// The window and every control on it.
bool all_dark(QWidget* window) {
    if (!dark(window->palette())) return false;
    for (QWidget* control : window->findChildren<QWidget*>())
        if (!dark(control->palette())) return false;
    return true;
}

void stand_in(const char* method, const QVariantList& args = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                       QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("it.infusotto.test.PortalStandIn"),
                                                       QString::fromLatin1(method));
    call.setArguments(args);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() == QDBusMessage::ErrorMessage) qFatal("stand-in portal: %s", qPrintable(reply.errorMessage()));
}

// Every answer the bus owes the program is in and handled: the bus answers in order on the
// program's own connection.
void bus_settled() {
    QDBusConnection(QStringLiteral("infusotto-session")).call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

std::optional<QPalette> about_box_palette(QWidget* window) {
    std::optional<QPalette> seen;
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            poll->deleteLater();
            poll->stop();
            seen = box->palette();
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    poll->start(10);
    for (auto* b : window->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("&About me...")) b->click();
    return seen;
}

}  // namespace

class AppearanceTest : public QObject {
    Q_OBJECT

private:
    QPalette m_own;  // Qt's palette on this platform

private Q_SLOTS:
    void initTestCase() {
        m_own = QApplication::palette();
        QVERIFY(!dark(m_own));
    }
    void init() {
        if (QDBusConnection::sessionBus().isConnected()) stand_in("SetColorScheme", {1u});
    }

    void preferDarkAndBackWhileRunning() {
        QtApp app;
        QTRY_VERIFY(all_dark(app.first()));
        const std::optional<QPalette> box = about_box_palette(app.first());
        QVERIFY(box && dark(*box));

        stand_in("SetColorScheme", {0u});  // no preference: Qt's own again
        QTRY_VERIFY(!dark(app.first()->palette()));
        QCOMPARE(app.first()->palette(), m_own);
        QCOMPARE(app.first()->findChild<QLineEdit*>()->palette(), m_own);

        stand_in("SendOther", {QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast")});
        stand_in("SendOther", {QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme")});
        bus_settled();
        QCOMPARE(app.first()->palette(), m_own);  // another setting's 1 is not prefer-dark

        stand_in("SetColorScheme", {1u});
        QTRY_VERIFY(all_dark(app.first()));
        // The same signal from another client on the bus changes nothing.
        QDBusMessage spoof = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                        QStringLiteral("org.freedesktop.portal.Settings"),
                                                        QStringLiteral("SettingChanged"));
        spoof << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
              << QVariant::fromValue(QDBusVariant(0u));
        QVERIFY(QDBusConnection::sessionBus().send(spoof));
        bus_settled();
        QVERIFY(all_dark(app.first()));
        QWidget* later = app.backend.window(Form2);
        QVERIFY(!later);
        button_click_black_tea(app);
        QTRY_VERIFY(app.backend.window(Form2) && all_dark(app.backend.window(Form2)));

        stand_in("SetColorScheme", {2u});  // prefer-light
        QTRY_COMPARE(app.first()->palette(), m_own);
    }

    void theFirstWindowDoesNotWaitForThePortal() {
        stand_in("SetDelay", {400u});
        {
            QtApp app;
            QVERIFY(app.first() && app.first()->isVisible());
            QVERIFY(!dark(app.first()->palette()));  // up before the portal answers
            QTRY_VERIFY(all_dark(app.first()));
        }
        stand_in("SetDelay", {0u});
        QCOMPARE(QApplication::palette(), m_own);  // given back with the backend
    }

    // Last of the cases on the bus: the portal goes for good.
    void noPortalOnTheBus() {
        stand_in("Vanish");
        QtApp app;
        bus_settled();
        QCOMPARE(app.first()->palette(), m_own);
    }

    void noBus() {
        if (QDBusConnection::sessionBus().isConnected()) QSKIP("run with no bus (DBUS_SESSION_BUS_ADDRESS=disabled:)");
        QtApp app;
        QCOMPARE(app.first()->palette(), m_own);
        QVERIFY(!QDir::home().exists(QStringLiteral(".dbus")));  // no bus started for us
    }

private:
    static void button_click_black_tea(QtApp& app) {
        for (auto* b : app.first()->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("&Black tea")) b->click();
    }
};

QTEST_MAIN(AppearanceTest)
#include "appearance_test.moc"
