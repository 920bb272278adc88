// A window opened while another application is active takes no key for its first second,
// even once the compositor has given it the keyboard; the pointer acts at once, and a
// window opened while the program is active takes keys at once. The guard's clock is the
// test's own.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <chrono>

#include "app/core.h"
#include "app/qt/icon_and_catalogue.h"
#include "app/qt/qt_backend.h"
#include "program/infusotto.h"

using namespace infusotto;
using namespace std::chrono_literals;
using infusotto::qt::QtBackend;

namespace {

// The program at its start, the selection window up, on a clock that moves when told.
struct Desktop {
    Desktop() : backend({.key_clock = [this] { return now; }}), runtime(infusotto_program(), backend) {
        runtime.start();
        QWidget* form1 = backend.window(Form1);
        form1->activateWindow();
        if (!QTest::qWaitForWindowActive(form1)) qFatal("the selection window did not become active");
    }

    // Another application takes the keyboard, as a click on it would.
    void other_application_active() { QApplication::setActiveWindow(nullptr); }

    // Shows the ready window; the compositor gives it the keyboard whatever was active.
    QWidget* ready_window_opens() {
        Window* w = nullptr;
        if (runtime.registry().take(Form6, w) != Status::Ok || runtime.show(*w) != Status::Ok) return nullptr;
        QWidget* form6 = backend.window(Form6);
        form6->activateWindow();
        return QTest::qWaitForWindowActive(form6) ? form6 : nullptr;
    }

    QPushButton* fine() const { return backend.window(Form6)->findChild<QPushButton*>(); }

    // Fine acts on the release of Space or Enter; its access key presses it a moment later.
    bool fine_pressed() const { return backend.quit_code().has_value() || fine()->isDown(); }

    std::chrono::steady_clock::time_point now{};
    QtBackend backend;
    FormsRuntime runtime;
};

}  // namespace

class KeyGuardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qt::speak_program_language(infusotto_program().identity); }

    void keysWaitForTheFirstSecond_data() {
        QTest::addColumn<bool>("otherActive");
        QTest::addColumn<int>("after");  // ms from the show
        QTest::addColumn<bool>("caretInText");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("acts");
        const int none = Qt::NoModifier;
        const int alt = Qt::AltModifier;
        QTest::newRow("Space at once") << true << 0 << false << int(Qt::Key_Space) << none << false;
        QTest::newRow("Enter at once") << true << 0 << false << int(Qt::Key_Return) << none << false;
        QTest::newRow("Alt+F at once") << true << 0 << false << int(Qt::Key_F) << alt << false;
        QTest::newRow("Alt+F from the text at once") << true << 0 << true << int(Qt::Key_F) << alt << false;
        QTest::newRow("a letter into the text at once") << true << 0 << true << int(Qt::Key_X) << none << false;
        QTest::newRow("Space at 999 ms") << true << 999 << false << int(Qt::Key_Space) << none << false;
        QTest::newRow("Space at 1 s") << true << 1000 << false << int(Qt::Key_Space) << none << true;
        QTest::newRow("Enter at 1 s") << true << 1000 << false << int(Qt::Key_Return) << none << true;
        QTest::newRow("Alt+F from the text at 1 s") << true << 1000 << true << int(Qt::Key_F) << alt << true;
        QTest::newRow("a letter into the text at 1 s") << true << 1000 << true << int(Qt::Key_X) << none << true;
        QTest::newRow("program active: Space at once") << false << 0 << false << int(Qt::Key_Space) << none << true;
        QTest::newRow("program active: Alt+F at once") << false << 0 << false << int(Qt::Key_F) << alt << true;
        QTest::newRow("program active: a letter at once") << false << 0 << true << int(Qt::Key_X) << none << true;
    }
    void keysWaitForTheFirstSecond() {
        QFETCH(bool, otherActive);
        QFETCH(int, after);
        QFETCH(bool, caretInText);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, acts);
        Desktop desktop;
        if (otherActive) desktop.other_application_active();
        QWidget* form6 = desktop.ready_window_opens();
        QVERIFY(form6);
        auto* text = form6->findChild<QLineEdit*>();
        const QString before = text->text();
        if (caretInText) text->setFocus();
        desktop.now += std::chrono::milliseconds(after);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (key == Qt::Key_X) {
            QCOMPARE(text->text() != before, acts);
            QVERIFY(!desktop.fine_pressed());
        } else {
            QCOMPARE(desktop.fine_pressed(), acts);
            if (acts) QTRY_COMPARE(desktop.backend.quit_code(), std::optional<int>(0));
        }
    }

    void theMouseActsAtOnce() {
        Desktop desktop;
        desktop.other_application_active();
        QVERIFY(desktop.ready_window_opens());
        QTest::keyClick(desktop.fine(), Qt::Key_Space);
        QVERIFY(!desktop.fine_pressed());
        QTest::mouseClick(desktop.fine(), Qt::LeftButton);
        QCOMPARE(desktop.backend.quit_code(), std::optional<int>(0));
    }

    // The hold is the opened window's alone: the selection window, once the person goes
    // back to it, takes keys at once.
    void otherWindowsTakeKeys() {
        Desktop desktop;
        desktop.other_application_active();
        QVERIFY(desktop.ready_window_opens());
        QWidget* form1 = desktop.backend.window(Form1);
        form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);  // Black tea
        QVERIFY(desktop.runtime.loaded(Form2));
    }
};

QTEST_MAIN(KeyGuardTest)
#include "key_guard_test.moc"
