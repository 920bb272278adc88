// The About box belongs to the window it was opened from: transient for it, centred on
// it, a dialog's frame, the focus back on the About button when it closes; its buttons
// carry icons as the desktop's dialogs do.

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <optional>

#include "app/core.h"
#include "app/qt/icon_and_catalogue.h"
#include "app/qt/qt_backend.h"
#include "app/qt/style.h"
#include "tests/qt/modal_guard.h"
#include "program/infusotto.h"

using namespace infusotto;

namespace {

// Runs the program on the real Qt backend and looks at its About box while it is open. Pressing
// the button blocks until the box closes, so each test first hands when_modal a callback that
// inspects the box and then closes it, by a key or by closing its window. What the callback sees
// is kept in locals and compared after the press returns. The icon test also replaces the
// application's style, which has to be in place before the windows are built and is put back
// afterwards.
struct QtApp {
    QtApp() : runtime(infusotto_program(), backend) { runtime.start(); }
    // Must be declared before the runtime: members are built in this order and the runtime's
    // constructor takes the backend. Destruction runs the other way, so the runtime goes first.
    qt::QtBackend backend;
    FormsRuntime runtime;
};

// Matches the full button text, including the ampersand that marks the shortcut key; a changed
// caption ends the whole test run through qFatal.
QPushButton* about_button(QWidget* window) {
    for (auto* b : window->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("&About me...")) return b;
    qFatal("no About button");
}

using testing::when_modal;

// What a desktop's style says of dialog buttons: their layout and whether they have icons.
class DesktopStyle : public QProxyStyle {
public:
    DesktopStyle(int layout, bool icons) : m_layout(layout), m_icons(icons) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_DialogButtonLayout) return m_layout;
        // The bool becomes 1 or 0, the form in which a style hint answers yes or no.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return m_icons;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

private:
    int m_layout;
    bool m_icons;
};

}  // namespace

// Qt Test runs each private slot as a test, except that initTestCase runs once before them and a
// slot ending in _data supplies the rows for its namesake.
class AboutBoxTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qt::speak_program_language(infusotto_program().identity); }

    void belongsToItsWindowAndGivesTheFocusBack_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("OK") << int(Qt::Key_Return);
        QTest::newRow("Annulla") << int(Qt::Key_Escape);
    }
    void belongsToItsWindowAndGivesTheFocusBack() {
        QFETCH(int, key);
        QtApp app;
        QWidget* form1 = app.backend.window(infusotto_program().startup);
        form1->activateWindow();
        // Activation is asynchronous, so the test waits for it before relying on keyboard focus.
        QVERIFY(QTest::qWaitForWindowActive(form1));
        QPushButton* about = about_button(form1);
        about->setFocus(Qt::TabFocusReason);
        // Seen while the box is up, checked once it is answered.
        struct Seen {
            QWidget* parent = nullptr;
            QWindow* transient_for = nullptr;
            Qt::WindowModality modality = Qt::NonModal;
            QPoint off_centre;
            Qt::WindowFlags flags;
        };
        // Empty until the callback runs, so a box that never appeared fails the check instead of
        // comparing default values.
        std::optional<Seen> seen;
        when_modal([&](QMessageBox* box) {
            seen = Seen{box->parentWidget(), box->windowHandle() ? box->windowHandle()->transientParent() : nullptr,
                        box->windowModality(), box->frameGeometry().center() - form1->frameGeometry().center(),
                        box->windowFlags()};
            QTest::keyClick(box, Qt::Key(key));
        });
        QTest::keyClick(about, Qt::Key_Space);  // returns once the box is answered
        QVERIFY(seen);
        QCOMPARE(seen->parent, form1);
        QCOMPARE(seen->transient_for, form1->windowHandle());
        QCOMPARE(seen->modality, Qt::ApplicationModal);
        // Centres are whole pixels, so an odd difference in size can leave a remainder of one. The
        // two distances are added: an offset of 1,0 passes and 1,1 fails.
        QVERIFY2(seen->off_centre.manhattanLength() <= 1,
                 qPrintable(QStringLiteral("%1,%2 off centre").arg(seen->off_centre.x()).arg(seen->off_centre.y())));
        QVERIFY(seen->flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(seen->flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // Retries, because the window becomes active again only as later events are processed.
        QTRY_COMPARE(QApplication::activeWindow(), form1);
        QCOMPARE(QApplication::focusWidget(), about);
    }

    // As an assistive technology presses it, or on a compositor that gives no window the
    // keyboard.
    void pressedWhileNoWindowOfOursIsActive() {
        QtApp app;
        QWidget* form1 = app.backend.window(infusotto_program().startup);
        QVERIFY(!QApplication::activeWindow());
        // Tells two failures apart: empty means that no box came up, a null pointer means a box
        // without a parent.
        std::optional<QWidget*> parent;
        when_modal([&](QMessageBox* box) {
            parent = box->parentWidget();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        // Calls click() directly, since a key press would depend on keyboard focus that no window
        // has here.
        about_button(form1)->click();
        QCOMPARE(parent, std::optional<QWidget*>(form1));
        QVERIFY(!QApplication::activeWindow());  // nothing taken from the desktop on closing
    }

    void itsWindowGoingWhileItWaitsClosesIt() {
        QtApp app;
        const FormKind first = infusotto_program().startup;
        QWidget* form1 = app.backend.window(first);
        form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form1));
        Window* stage = nullptr;
        // Loads a second form, which is then hidden but stays loaded, so closing the first does
        // not leave the program without forms.
        QCOMPARE(app.runtime.registry().take(Form2, stage), Status::Ok);
        QCOMPARE(app.runtime.hide(*stage), Status::Ok);  // keeps the program running
        // Becomes null when the box is destroyed, which makes the later check possible without
        // touching a dead object.
        QPointer<QMessageBox> seen;
        when_modal([&](QMessageBox* box) {
            seen = box;
            form1->close();  // as a handler's unload would
        });
        // No key is sent in this test: the call returns only because closing the window also
        // closes the box.
        about_button(form1)->click();
        QVERIFY(seen.isNull());
        QVERIFY(!app.runtime.loaded(first));
        QVERIFY(!app.runtime.ended());
    }

    // Under the GNOME layout the style's claim is overruled, true giving no icons; in the other
    // rows the result equals what the style says.
    void buttonIconsFollowTheDesktop_data() {
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("styleIcons");
        QTest::addColumn<bool>("icons");
        QTest::newRow("GNOME, whose theme claims icons") << int(QDialogButtonBox::GnomeLayout) << true << false;
        QTest::newRow("KDE with icons on push buttons") << int(QDialogButtonBox::KdeLayout) << true << true;
        QTest::newRow("KDE without") << int(QDialogButtonBox::KdeLayout) << false << false;
        QTest::newRow("plain X11") << int(QDialogButtonBox::WinLayout) << true << true;
    }
    void buttonIconsFollowTheDesktop() {
        QFETCH(int, layout);
        QFETCH(bool, styleIcons);
        QFETCH(bool, icons);
        const QString before = QApplication::style()->name();
        // QApplication takes ownership of the style and deletes it when another is set, so it is
        // not deleted here.
        QApplication::setStyle(new qt::RuntimeStyle(new DesktopStyle(layout, styleIcons)));
        QtApp app;
        QList<bool> with_icon;
        when_modal([&](QMessageBox* box) {
            for (QMessageBox::StandardButton which : {QMessageBox::Ok, QMessageBox::Cancel})
                with_icon << !box->button(which)->icon().isNull();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        about_button(app.backend.window(infusotto_program().startup))->click();
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave the style in place for the next row.
        QApplication::setStyle(before);
        // Expects exactly two entries, OK then Cancel, so it also fails if the callback never ran.
        QCOMPARE(with_icon, QList<bool>({icons, icons}));
    }
};

QTEST_MAIN(AboutBoxTest)
#include "about_box_test.moc"
