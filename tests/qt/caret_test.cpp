// The caret in a text field stops blinking once no input has come for the timeout, and
// blinks again at a key, a click or the focus coming back.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyleHints>
#include <QtTest>
#include <limits>
#include <optional>

#include "app/core.h"
#include "app/qt/desktop/caret.h"
#include "app/qt/icon_and_catalogue.h"
#include "app/qt/qt_backend.h"
#include "program/infusotto.h"

using namespace infusotto;
using namespace std::chrono_literals;

namespace {

// QLineEdit blinks with a timer of its line control, a child object.
bool blinking(QLineEdit* field) {
    // The line control is a private Qt class, so it is found by class name among the field's
    // direct children. A timer registered on it counts as blinking, whichever half of the blink is
    // on screen.
    for (QObject* child : field->children())
        if (qstrcmp(child->metaObject()->className(), "QWidgetLineControl") == 0)
            return !QAbstractEventDispatcher::instance()->registeredTimers(child).isEmpty();
    // Ends the process, so a field without that child can't pass for one that has stopped
    // blinking.
    qFatal("no line control in the field");
}

}  // namespace


class CaretTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The later checks need a desktop whose caret blinks: with a flash time of 0 there would be no
    // timer to see even in a focused field.
    void initTestCase() { QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 1000); }

    void blinkStopsAfterTheTimeoutAndInputRestartsIt_data() {
        QTest::addColumn<QString>("input");
        // The test's last branch takes whatever is neither "key" nor "click", so a new row here
        // needs its own branch there.
        for (const char* input : {"key", "click", "focus back"}) QTest::newRow(input) << QString::fromLatin1(input);
    }
    void blinkStopsAfterTheTimeoutAndInputRestartsIt() {
        QFETCH(QString, input);
        qt::QtBackend backend({.caret_blink_timeout = 150ms});
        FormsRuntime runtime(infusotto_program(), backend);
        runtime.start();
        QWidget* window = backend.window(infusotto_program().startup);
        QVERIFY(window);
        window->activateWindow();
        // Until the window is active there is no focus widget, and the key clicks below would have
        // no target.
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* field = window->findChild<QLineEdit*>();
        QVERIFY(field);
        QVERIFY(!blinking(field));  // the focus is on a button

        // Sent to the button that has the focus; the field must be next in the tab order.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), field);
        QVERIFY(blinking(field));
        QTRY_VERIFY(!blinking(field));
        // Losing the focus also ends the blinking, so this shows that the timeout did it.
        QVERIFY(field->hasFocus());

        if (input == QLatin1String("key")) {
            // End moves the caret at most and leaves the text alone: a key need not edit to count
            // as input.
            QTest::keyClick(field, Qt::Key_End);
        } else if (input == QLatin1String("click")) {
            QTest::mouseClick(field, Qt::LeftButton);
        } else {
            QTest::keyClick(field, Qt::Key_Tab);
            QVERIFY(!field->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), field);
        }
        // Checked without waiting: the blinking must be back by the time the input has been
        // handled.
        QVERIFY(blinking(field));
        // The flash time is shared by the whole application, so stopping one field's caret must
        // not change it.
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 1000);  // the desktop's rate, as before
        QTRY_VERIFY(!blinking(field));  // and stops again
    }

    void blinkTimeoutOfThePortalsSetting_data() {
        QTest::addColumn<QVariant>("seconds");
        // 64 bits, because the month in the last row is 2,592,000,000 ms, more than a 32-bit int
        // holds.
        QTest::addColumn<qint64>("ms");
        QTest::newRow("3 s") << QVariant(3) << qint64(3000);
        QTest::newRow("0: no blinking") << QVariant(0) << qint64(0);
        QTest::newRow("none: GTK's default") << QVariant() << qint64(10000);
        // A value that makes no sense counts as a missing one, while 0 above is a valid choice.
        QTest::newRow("negative") << QVariant(-4) << qint64(10000);
        QTest::newRow("not a number") << QVariant(QStringLiteral("lungo")) << qint64(10000);
        QTest::newRow("years: a month") << QVariant(std::numeric_limits<int>::max()) << qint64(30LL * 24 * 3600 * 1000);
    }
    void blinkTimeoutOfThePortalsSetting() {
        QFETCH(QVariant, seconds);
        QFETCH(qint64, ms);
        QCOMPARE(qt::caret_blink_timeout(seconds).count(), ms);
    }

    // Run by portal_standin.py, whose portal says 1 s (org.gnome.desktop.interface).
    void desktopTimeoutFromThePortal() {
        if (qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").startsWith(u"disabled"))
            QSKIP("run on the stand-in portal's bus");
        // No timeout is given here, unlike in the other window cases, so the portal's value
        // decides.
        qt::QtBackend backend;
        FormsRuntime runtime(infusotto_program(), backend);
        runtime.start();
        QWidget* window = backend.window(infusotto_program().startup);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* field = window->findChild<QLineEdit*>();
        QElapsedTimer since;
        // Started before the focus arrives, so the time measured covers the whole timeout.
        since.start();
        field->setFocus(Qt::TabFocusReason);
        // The limit of 5 s lies below the 10 s default, so a backend that missed the portal's 1 s
        // fails here.
        QTRY_VERIFY_WITH_TIMEOUT(!blinking(field), 5000);
        // Catches a caret that stopped early or never blinked, with 100 ms of slack for the timer.
        QVERIFY2(since.elapsed() >= 900, qPrintable(QString::number(since.elapsed())));
    }

    // What the README promises the user is the default the code has.
    void theReadmeSaysTheDefault() {
        QFile readme(QStringLiteral(INFUSOTTO_README));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        // Joins wrapped lines, so the sentence is found even where a line break splits it.
        const QString text = QString::fromUtf8(readme.readAll()).simplified();
        const QRegularExpressionMatch said =
            QRegularExpression(QStringLiteral("stops blinking after (\\d+) s")).match(text);
        QVERIFY2(said.hasMatch(), "the README says nothing of the caret's timeout");
        // An empty setting yields the default: "10 s" in the text becomes 10000 ms, as in the
        // table above.
        QCOMPARE(std::chrono::milliseconds(said.captured(1).toInt() * 1000), qt::caret_blink_timeout(QVariant()));
    }

    void inputKeepsItBlinking() {
        qt::QtBackend backend({.caret_blink_timeout = 300ms});
        FormsRuntime runtime(infusotto_program(), backend);
        runtime.start();
        QWidget* window = backend.window(infusotto_program().startup);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* field = window->findChild<QLineEdit*>();
        field->setFocus(Qt::TabFocusReason);
        // Typing at a key every 100 ms for 0.6 s, twice the timeout: the count starts over
        // at each key.
        QElapsedTimer since_key;
        for (int k = 0; k < 6; ++k) {
            since_key.start();
            QTest::keyClick(field, Qt::Key_A);
            // Waits with the event loop running, so the timeout can fire between keys if a key
            // failed to restart it.
            QTRY_VERIFY(since_key.elapsed() >= 100);
            // On a slow machine the wait can run close to the 300 ms timeout, when the caret may
            // rightly have stopped; such a round is not judged.
            if (since_key.elapsed() < 250) QVERIFY(blinking(field));
        }
        QTRY_VERIFY(!blinking(field));
    }
};

QTEST_MAIN(CaretTest)
#include "caret_test.moc"
