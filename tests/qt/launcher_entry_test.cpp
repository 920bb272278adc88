// The program's dock entry as a dock sees it: the Update signals of
// com.canonical.Unity.LauncherEntry over a whole shortened brew, received by a client of
// its own on a private session bus (run by portal_standin.py); and a bus handed over late.

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPushButton>
#include <QtTest>

#include "app/core.h"
#include "app/qt/desktop/launcher_entry.h"
#include "app/qt/qt_backend.h"
#include "program/infusotto.h"
#include "tests/qt/modal_guard.h"

using namespace infusotto;

namespace {

const QString kEntry = QStringLiteral("application://it.example.timer.desktop");

// What a dock reads from each Update, as "progress 0.25 shown", "urgent"...
QString described(const QVariantMap& p) {
    QString text = QStringLiteral("progress %1 %2").arg(p.value(QStringLiteral("progress")).toDouble())
                       .arg(p.value(QStringLiteral("progress-visible")).toBool() ? QStringLiteral("shown")
                                                                                   : QStringLiteral("hidden"));
    if (p.value(QStringLiteral("urgent")).toBool()) text += QStringLiteral(" urgent");
    return text;
}

// A dock: another connection to the bus, taking every Update from anyone.
class RecordingDock final : public QObject {
    Q_OBJECT

public:
    RecordingDock() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("dock"))) {
        if (!m_bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                           QStringLiteral("Update"), this, SLOT(update(QDBusMessage))))
            qFatal("the dock cannot listen on the bus");
        settle();
    }
    ~RecordingDock() override { QDBusConnection::disconnectFromBus(QStringLiteral("dock")); }

    // Every signal sent so far is in: the bus keeps each sender's messages in order.
    void settle() const {
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            m_bus.baseService(), QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"),
            QStringLiteral("Ping")));
        QTest::qWait(50);
    }

    QStringList seen;  // for our entry
    QStringList others;  // anything else: another entry, a wrong signature

private Q_SLOTS:
    void update(const QDBusMessage& message) {
        const QVariantList args = message.arguments();
        if (message.signature() != QLatin1String("sa{sv}") || args.at(0).toString() != kEntry ||
            !message.path().startsWith(QLatin1String("/"))) {
            others << message.signature() + u' ' + (args.isEmpty() ? QString() : args.at(0).toString());
            return;
        }
        seen << described(qdbus_cast<QVariantMap>(args.at(1)));
    }

private:
    QDBusConnection m_bus;
};

QPushButton* button(QWidget* window, const QString& text) {
    for (auto* b : window->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    qFatal("no button %s", qPrintable(text));
}

}  // namespace

class LauncherEntryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QGuiApplication::setDesktopFileName(QStringLiteral("it.example.timer"));
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void wholeBrew_data() {
        QTest::addColumn<bool>("otherActive");  // at the ready window
        QTest::addColumn<QStringList>("expected");
        const QStringList stages = {QStringLiteral("progress 0 shown"), QStringLiteral("progress 0.25 shown"),
                                    QStringLiteral("progress 0.5 shown"), QStringLiteral("progress 0.75 shown")};
        QTest::newRow("program active") << false
                                        << stages + QStringList{QStringLiteral("progress 1 shown"),
                                                                QStringLiteral("progress 0 hidden")};
        QTest::newRow("another application active")
            << true
            << stages + QStringList{QStringLiteral("progress 0.75 shown urgent"),
                                    QStringLiteral("progress 1 shown urgent"),
                                    QStringLiteral("progress 1 shown"),  // activated
                                    QStringLiteral("progress 0 hidden")};
    }

    // From the tea button to "Fine", on a clock a hundred times faster.
    void wholeBrew() {
        QFETCH(bool, otherActive);
        QFETCH(QStringList, expected);
        testing::ModalGuard guard;
        RecordingDock dock;
        qt::QtBackend backend;
        FormsRuntime runtime(infusotto_program(), backend, {.time_scale = 0.01});  // a stage in 590 ms
        runtime.start();
        QWidget* selection = backend.window(Form1);
        selection->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(selection));
        dock.settle();
        QVERIFY2(dock.seen.isEmpty(), qPrintable(dock.seen.join(u',')));  // nothing before the tea

        button(selection, QStringLiteral("&Black tea"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(backend.window(Form5) && backend.window(Form5)->isVisible(), 5000);
        if (otherActive) QApplication::setActiveWindow(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(backend.window(Form6) && backend.window(Form6)->isVisible(), 5000);
        QWidget* ready = backend.window(Form6);
        ready->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(ready));
        button(ready, QStringLiteral("&Fine"))->click();
        QVERIFY(backend.quit_code().has_value());

        dock.settle();
        QCOMPARE(dock.seen, expected);
        QVERIFY2(dock.others.isEmpty(), qPrintable(dock.others.join(u',')));
    }

    // Before the bus is there the entry keeps only its latest state, sent once it comes.
    void aBusHandedOverLateGetsTheLatestStateOnce() {
        RecordingDock dock;
        qt::LauncherEntry entry;
        entry.show_progress(0.25);
        entry.show_progress(0.5);
        dock.settle();
        QVERIFY(dock.seen.isEmpty());
        entry.connected(QDBusConnection::sessionBus());
        entry.connected(QDBusConnection::sessionBus());  // a second hand-over repeats nothing
        entry.show_progress(0.5);                         // nor does the same progress again
        dock.settle();
        QCOMPARE(dock.seen, QStringList{QStringLiteral("progress 0.5 shown")});
    }
};

QTEST_MAIN(LauncherEntryTest)
#include "launcher_entry_test.moc"
