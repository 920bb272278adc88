// The key rule on Qt widgets: a key it swallows reaches no widget (Space, Enter, access keys,
// text), the pointer acts at once, the bell rings once per window, and activations and
// clicks reach the rule. Which keys are swallowed when is the rule's own table
// (tests/core/key_rule_test.cpp); the guard's clock is the test's.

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
    explicit Desktop(KeyRule::Desktop desktop = KeyRule::Desktop::ActivatesNewWindows)
        : backend({.keys = {.desktop = desktop, .clock = [this] { return now; }, .bell = [this] { ++bells; }}}),
          runtime(infusotto_program(), backend) {
        runtime.start();
        QWidget* form1 = backend.window(Form1);
        form1->activateWindow();
        if (!QTest::qWaitForWindowActive(form1)) qFatal("the selection window did not become active");
    }

    // Another application takes the keyboard, as a click on it would.
    void other_application_active() { QApplication::setActiveWindow(nullptr); }

    // Shows the ready window; with `handed`, the compositor gives it the keyboard whatever
    // was active.
    QWidget* opens(FormKind kind, bool handed = true) {
        Window* w = nullptr;
        if (runtime.registry().take(kind, w) != Status::Ok || runtime.show(*w) != Status::Ok) return nullptr;
        QWidget* form = backend.window(kind);
        if (!handed) return form;
        form->activateWindow();
        return QTest::qWaitForWindowActive(form) ? form : nullptr;
    }
    QWidget* ready_window_opens(bool handed = true) { return opens(Form6, handed); }

    QPushButton* fine() const { return backend.window(Form6)->findChild<QPushButton*>(); }

    // Fine acts on the release of Space or Enter; its access key presses it a moment later.
    bool fine_pressed() const { return backend.quit_code().has_value() || fine()->isDown(); }

    std::chrono::steady_clock::time_point now{};
    int bells = 0;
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

    // Typing that goes on through the opening is swallowed for as long as it goes on, with
    // one ring; after a second's pause Space presses Fine.
    void typingThatGoesOnIsSwallowed() {
        Desktop desktop;
        desktop.other_application_active();
        QWidget* form6 = desktop.ready_window_opens();
        QVERIFY(form6);
        auto* text = form6->findChild<QLineEdit*>();
        const QString before = text->text();
        for (int word = 0; word < 17; ++word) {  // a word every 300 ms for 5 s
            desktop.now += 300ms;
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("te"));
            QTest::keyClick(QApplication::focusWidget(), word % 4 == 3 ? Qt::Key_Return : Qt::Key_Space);
            QVERIFY2(!desktop.fine_pressed(), qPrintable(QStringLiteral("Fine pressed by word %1").arg(word)));
        }
        QCOMPARE(text->text(), before);
        QCOMPARE(desktop.bells, 1);
        desktop.now += 1s;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(desktop.backend.quit_code(), std::optional<int>(0));
        QCOMPARE(desktop.bells, 1);
    }

    // A window that opens while one of ours has the keyboard only as the compositor handed
    // it over opens behind as well: the user is still typing elsewhere.
    void aWindowOpeningOverAHandedOneIsHeld() {
        Desktop desktop;
        desktop.other_application_active();
        QVERIFY(desktop.opens(Form5));
        desktop.now += 2s;
        QVERIFY(desktop.ready_window_opens());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(!desktop.fine_pressed());
        QCOMPARE(desktop.bells, 1);
    }

    // Where only the user activates windows, an activation is the user's switch: Alt+F
    // 0.3 s after it presses Fine.
    void aSwitchTakesKeysAtOnce() {
        Desktop desktop(KeyRule::Desktop::UserActivates);
        desktop.other_application_active();
        QWidget* form6 = desktop.ready_window_opens(false);
        QVERIFY(form6);
        desktop.now += 5s;
        QTest::keyClick(form6, Qt::Key_Space);  // the window has no keyboard yet: nothing
        desktop.now += 2s;
        form6->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form6));
        desktop.now += 300ms;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
        QVERIFY(desktop.fine_pressed());
        QTRY_COMPARE(desktop.backend.quit_code(), std::optional<int>(0));
    }

    // The notice's action chooses the window as a click does.
    void theNoticesActionTakesKeysAtOnce() {
        auto now = std::chrono::steady_clock::time_point{};
        int bells = 0;
        qt::KeyGuard guard({.desktop = KeyRule::Desktop::ActivatesNewWindows,
                            .clock = [&now] { return now; },
                            .bell = [&bells] { ++bells; }});
        QWidget window;
        auto* text = new QLineEdit(&window);
        window.show();
        guard.opened(Form6, &window, true);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        text->setFocus();
        QTest::keyClick(text, Qt::Key_X);
        QVERIFY(text->text().isEmpty());
        QCOMPARE(bells, 1);
        now += 100ms;
        guard.chosen(&window);
        QTest::keyClick(text, Qt::Key_X);
        QCOMPARE(text->text(), QStringLiteral("x"));
    }

    // A click chooses the window: keys count from then on.
    void aClickTakesKeysAtOnce() {
        Desktop desktop;
        desktop.other_application_active();
        QWidget* form6 = desktop.ready_window_opens();
        QVERIFY(form6);
        auto* text = form6->findChild<QLineEdit*>();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(desktop.bells, 1);
        desktop.now += 100ms;
        QTest::mouseClick(text, Qt::LeftButton);
        desktop.now += 10ms;
        QTest::keyClick(text, Qt::Key_X);
        QVERIFY(text->text().contains(u'x'));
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
