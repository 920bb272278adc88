// The desktop backend on the offscreen platform: what each window looks like, how it is
// drawn, its focus and keys, the message box, unloading and the end of the program.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "app/core.h"
#include "app/qt/icon_and_catalogue.h"
#include "app/qt/qt_backend.h"
#include "app/qt/text.h"
#include "design/layouts.h"
#include "program/infusotto.h"
#include "tests/qt/modal_guard.h"
#include "windows/picture_ids.h"
#include "windows/selection/developer.h"
#include "windows/selection/selection.h"

using namespace infusotto;
using infusotto::qt::QtBackend;

// Runs the real program, or a small test program, in process through the Qt backend and checks the
// widgets, drawn pixels, timers and exit codes that result. QtApp joins a backend to a runtime and
// starts it; a case then shows a kind, finds controls by caption or type, sends clicks and keys,
// and reads the outcome from both. Message boxes block their caller, so their checks are handed to
// when_modal beforehand. The test picture and the unreadable flag are globals that the test
// definitions read when called, so a case sets them first. FormKind is registered here because the
// data tables carry it as a column.
Q_DECLARE_METATYPE(infusotto::FormKind)

namespace {

// One running program for one case. The constructor returns only when a visible startup window is
// active, so key and focus checks need not wait for the start.
struct QtApp {
    explicit QtApp(const ProgramDescription& program = infusotto_program(), FormsRuntime::Options options = {})
        : runtime(program, backend, options) {
        // The startup window is looked up after this call because the runtime creates it through
        // the backend.
        runtime.start();
        // Started by a person, who now works in it: what it shows next opens in the foreground.
        if (QWidget* first = backend.window(program.startup); first && first->isVisible()) {
            first->activateWindow();
            // Activation is answered through the event loop, hence the wait; qFatal ends the whole
            // run, since focus checks would mean nothing without an active window.
            if (!QTest::qWaitForWindowActive(first)) qFatal("the first window did not become active");
        }
    }
    // Fetches the Window of a kind from the registry for calls on the runtime. A reference cannot
    // say "none", so a failure aborts the run instead of being returned.
    Window& take(FormKind kind) {
        Window* w = nullptr;
        if (runtime.registry().take(kind, w) != Status::Ok) qFatal("take failed");
        return *w;
    }
    // Gives nullptr when the runtime refuses, so callers verify the result before use. The widget
    // is asked of the backend only after the show, as an unloaded kind has none.
    QWidget* show(FormKind kind) {
        if (runtime.show(take(kind)) != Status::Ok) return nullptr;
        return backend.window(kind);
    }
    // Declared before runtime, which is constructed with a reference to it: members are built in
    // this order and destroyed in reverse, so the backend outlives the runtime.
    QtBackend backend;
    FormsRuntime runtime;
};

// Captions in these tests are written as Windows-1252 bytes, \xE8 for e grave, and must be decoded
// the same way as the program's own before they are compared.
QString decoded(std::string_view cp1252) { return qt::from_cp1252(cp1252); }

// Matches the whole caption including its & mnemonic, so "Black tea" without the & finds nothing
// and gives nullptr.
QPushButton* button(QWidget* window, std::string_view caption) {
    for (auto* b : window->findChildren<QPushButton*>())
        if (b->text() == decoded(caption)) return b;
    return nullptr;
}

// A pointer, because a global object would be constructed before QTEST_MAIN has made its
// application.
testing::ModalGuard* g_modal_guard = nullptr;
using testing::when_modal;


// Quality 100 keeps the flat colours close to what was painted; the rest of the loss is covered by
// the tolerance in near().
QByteArray jpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 100);
    return bytes;
}

// A test picture of four flat quadrants, easy to find on a grab despite JPEG.
QImage quadrants(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    // The right and bottom parts take w - w / 2 and h - h / 2, so odd sizes are covered too and no
    // pixel of the unfilled image stays undefined. A 60 x 40 picture has quadrants of 30 x 20,
    // with centres at (15, 10), (45, 10), (15, 30) and (45, 30).
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    return image;
}

// The tolerance holds for each channel by itself: with 24, a red of 231 still passes for 255, and
// one of 230 does not.
bool near(QColor a, QColor b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QImage grab(QWidget* widget) { return widget->grab().toImage(); }

// The timerfds of this process that are counting: each will wake it. A disarmed one reads
// "it_value: (0, 0)" in its fdinfo.
int counting_timerfds() {
    int counting = 0;
    for (const QString& fd : QDir(QStringLiteral("/proc/self/fdinfo")).entryList(QDir::Files)) {
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        // A descriptor may be closed between the listing and this open, as the one used to read
        // the directory is; such an entry is skipped.
        if (!info.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = info.readAll();
        // The "clockid:" line tells a timerfd from the other kinds of descriptor.
        if (text.contains("clockid:") && !text.contains("it_value: (0, 0)")) ++counting;
    }
    return counting;
}

// A program whose every window is a 100 x 80 client area with the test picture and a
// grey colour; Form2's definition can be made unreadable after start.
QByteArray g_test_picture;
// Read whenever Form2's definition is asked for. A case that sets it must clear it again, or later
// cases on the test program inherit it.
bool g_form2_unreadable = false;
// A label with an empty box covers no pixel, so grabs show the picture and the background alone.
constexpr ControlLayout kNoControls[] = {{.name = "Label1", .kind = ControlKind::Label, .caption = "x", .box = {0, 0, 0, 0}}};
template <FormKind kind>
Status test_definition(WindowDefinition& out, std::string& problem) {
    // The text put in problem is what failingLoadGoesToTheErrorReport looks for in the box, so the
    // two must change together.
    if (kind == Form2 && g_form2_unreadable) {
        problem = "offset 0: firma sbagliata";
        return Status::InvalidFormat;
    }
    // The box is in twips, left, top, width and height: at 15 twips a pixel, 1500 x 1200 gives the
    // 100 x 80 client area.
    WindowLayout layout{.name = name_of(kind), .caption = "test", .back_color = 0x00E0E0E0u,
                        .client = {1500, 1500, 1500, 1200}, .controls = kNoControls};
    out = make_definition(layout);
    // Copied at the time of the call: a picture assigned to the global later does not reach a
    // definition already made.
    out.picture.assign(g_test_picture.begin(), g_test_picture.end());
    return Status::Ok;
}
// Hands back the status of the inner show, so that a failure to load Form2 becomes a failure of
// Form3's Load handler.
Status show_form2(Forms& forms, Window&) { return show_kind(forms, Form2); }
constexpr HandlerBinding kTestHandlers[] = {{"Form", Event::Load, &show_form2}};
// Rows stand in the order of FormKind, since a program's kinds are indexed with index_of(kind), as
// loaded_definition does. Form3 alone has a handler, so showing it is what brings up Form2.
const KindDescription kTestKinds[] = {
    {Form1, "Form1", &test_definition<Form1>, {}},
    {Form2, "Form2", &test_definition<Form2>, {}},
    {Form3, "Form3", &test_definition<Form3>, kTestHandlers},
    {Form4, "Form4", &test_definition<Form4>, {}},
    {Form5, "Form5", &test_definition<Form5>, {}},
    {Form6, "Form6", &test_definition<Form6>, {}},
};
const ProgramDescription kTestProgram{.identity = {.title = "Prova"},
                                      .kinds = kTestKinds,
                                      .startup = Form1};

// Calls the program's own definition function, so expected captions and boxes come from the same
// source as the windows and need no second copy here.
WindowDefinition loaded_definition(FormKind kind) {
    WindowDefinition def;
    std::string problem;
    if (infusotto_program().kinds[index_of(kind)].definition(def, problem) != Status::Ok) qFatal("%s", problem.c_str());
    return def;
}

// Turns a definition's twips into the pixels that QWidget::geometry() reports, position included.
QRect design_rect(const Box& twips) {
    const Box box = to_pixels(twips);
    return {box.left, box.top, box.width, box.height};
}

}  // namespace

class QtBackendTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Must come before a message box is built: the catalogue is what makes the Cancel button
        // read "Annulla" in the about box case.
        qt::speak_program_language(infusotto_program().identity);
        g_modal_guard = new testing::ModalGuard;
    }
    void cleanupTestCase() { delete g_modal_guard; }

    void windowGeometryAndCaption_data() {
        QTest::addColumn<FormKind>("kind");
        for (std::size_t k = 0; k < kFormKindCount; ++k) {
            const auto kind = static_cast<FormKind>(k);
            // QtTest copies the row's name, so the temporary string may end with this statement.
            QTest::newRow(std::string(name_of(kind)).c_str()) << kind;
        }
    }
    void windowGeometryAndCaption() {
        QFETCH(FormKind, kind);
        QtApp app;
        QWidget* window = app.show(kind);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // As the window's definition, loaded as the program loads it, says.
        const WindowDefinition def = loaded_definition(kind);
        // geometry() leaves out the window frame, so it compares directly with the client box of
        // the definition.
        QCOMPARE(window->geometry(), design_rect(def.client));
        QCOMPARE(window->windowTitle(), qt::from_cp1252(def.caption));
    }

    void pictureIsAnchoredTopLeftAndCutOff() {
        // Set before QtApp, whose start already loads Form1 with this picture.
        g_test_picture = jpeg(quadrants(60, 40));
        QtApp app(kTestProgram);
        QWidget* window = app.backend.window(Form1);
        QVERIFY(window);
        const QColor grey(0xE0, 0xE0, 0xE0);
        // The design size, one larger and one smaller. At 40 x 30 only the red point (15, 10) lies
        // inside; at 100 x 80 all but (150, 120) do; at 200 x 150 all seven are checked.
        for (QSize size : {QSize(100, 80), QSize(200, 150), QSize(40, 30)}) {
            window->resize(size);
            const QImage shot = grab(window);
            QCOMPARE(shot.size(), size);
            // Quadrant centres at the picture's own size from the top-left, never scaled.
            const std::pair<QPoint, QColor> expected[] = {{{15, 10}, Qt::red},   {{45, 10}, Qt::green},
                                                          {{15, 30}, Qt::blue},  {{45, 30}, Qt::yellow},
                                                          {{75, 10}, grey},      {{15, 60}, grey},
                                                          {{150, 120}, grey}};
            for (const auto& [point, colour] : expected) {
                if (!shot.rect().contains(point)) continue;  // cut off at the client area's edge
                QVERIFY2(near(shot.pixelColor(point), colour),
                         qPrintable(QStringLiteral("%1x%2 at %3,%4").arg(size.width()).arg(size.height()).arg(point.x()).arg(point.y())));
            }
        }
    }

    void form4GreyShowsWhereThePhotoDoesNotReach() {
        QtApp app;
        QWidget* form4 = app.show(Form4);
        QVERIFY(form4);
        const auto photo = picture_bytes(PictureAsset::BackgroundPhoto);
        // Decoded from the same bytes as the window's background, which allows exact comparison
        // below, without the tolerance that the painted test picture needs.
        const QImage image = QImage::fromData(photo.data(), static_cast<int>(photo.size()), "JPEG");
        QCOMPARE(image.size(), QSize(350, 343));

        QImage shot = grab(form4);  // design size: all photo, its 4 bottom rows cut off
        QCOMPARE(shot.pixelColor(349, 338), image.pixelColor(349, 338));
        form4->resize(420, 400);
        shot = grab(form4);
        QCOMPARE(shot.pixelColor(5, 5), image.pixelColor(5, 5));
        // The last pixel of a 350 x 343 photo. Column 350 and row 343, the first ones past it,
        // must already be grey, so even a stretch by one pixel would fail.
        QCOMPARE(shot.pixelColor(349, 342), image.pixelColor(349, 342));
        for (QPoint p : {QPoint(350, 10), QPoint(419, 399), QPoint(10, 343)})
            QCOMPARE(shot.pixelColor(p), QColor(0xE0, 0xE0, 0xE0));
    }

    void textIsDrawnWithARealFont() {
        // Without a font Qt draws every character as the same empty box.
        QVERIFY(!QFontDatabase::families().isEmpty());
        auto ink = [](const QString& text) {
            QImage image(120, 30, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            p.setPen(Qt::black);
            p.drawText(image.rect(), Qt::AlignCenter, text);
            return image;
        };
        // Both strings have four characters, so with empty boxes in place of letters the two
        // images would be equal.
        QVERIFY(ink(QStringLiteral("iiii")) != ink(QStringLiteral("MMMM")));
        // The program's Italian texts need e grave, U+00E8, which a font with bare ASCII would
        // lack.
        QVERIFY(QFontMetrics(QApplication::font()).inFont(QChar(0xE8)));
    }

    void captionWrapsInsideItsButton() {
        QtApp app;
        QPushButton* prince = button(app.backend.window(Form1), "&Price of Wales tea");
        QVERIFY(prince);
        QCOMPARE(prince->geometry(), QRect(128, 72, 81, 33));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(prince);
        QVERIFY(accessible);
        // The accessible name drops the & that marks the mnemonic in the caption.
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Price of Wales tea"));
        // Rows with ink: the caption spans two lines of text, all within the button's face.
        const QImage shot = grab(prince);
        // Taken in the middle of row 3, inside the border and above the text, as the colour that
        // ink is measured against.
        const QColor face = shot.pixelColor(shot.width() / 2, 3);
        int top = -1;
        int bottom = -1;
        // Three pixels are left out on each side so that the button's border does not count as
        // ink. The first inked row sets top and the last one stays in bottom.
        for (int y = 3; y < shot.height() - 3; ++y)
            for (int x = 3; x < shot.width() - 3; ++x)
                if (qGray(shot.pixel(x, y)) < qGray(face.rgb()) - 80) {
                    if (top < 0) top = y;
                    bottom = y;
                }
        const int line = prince->fontMetrics().lineSpacing();
        // Ink taller than one line but no taller than two proves the wrap. Without any ink, top
        // stays -1 and fails the first condition.
        QVERIFY2(top > 3 && bottom - top + 1 > line && bottom - top + 1 <= 2 * line && bottom < shot.height() - 3,
                 qPrintable(QStringLiteral("ink from row %1 to %2, lines of %3").arg(top).arg(bottom).arg(line)));
    }

    void everyWindowAndControlUsesTheDesignFont() {
        const QFont desktop = QApplication::font();
        // Set before QtApp so that the windows are built under a foreign font; a control without a
        // font of its own would take this one and be caught.
        QApplication::setFont(QFont(QStringLiteral("DejaVu Serif"), 14));  // what a desktop might set
        QtApp app;
        for (FormKind kind : {Form1, Form3, Form6}) {
            QWidget* window = app.show(kind);
            QVERIFY(window);
            QList<QWidget*> widgets = window->findChildren<QWidget*>();
            // findChildren returns descendants only, so the window itself is added.
            widgets.append(window);
            for (QWidget* w : widgets) {
                // QFontInfo tells the font actually matched, where QFont would just repeat the
                // request, so a missing Liberation Sans shows here.
                const QFontInfo used(w->font());
                QVERIFY2(used.family() == QStringLiteral("Liberation Sans") && used.pixelSize() == 11 && !used.italic() &&
                             used.weight() == QFont::Normal,
                         qPrintable(QStringLiteral("%1 in %2 pt %3").arg(QString::fromLatin1(w->metaObject()->className()))
                                        .arg(used.pointSizeF()).arg(used.family())));
            }
        }
        // The application font outlives this case and is put back for those that follow.
        QApplication::setFont(desktop);
    }

    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<FormKind>("kind");
        QTest::addColumn<bool>("caretInText");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<bool>("pressed");
        // The key travels as an int because the column is one; the test casts it back. The main
        // Enter is Key_Return, the keypad's is Key_Enter with the keypad modifier.
        QTest::newRow("Enter on Black tea") << Form1 << false << int(Qt::Key_Return) << false << true;
        QTest::newRow("keypad Enter on Black tea") << Form1 << false << int(Qt::Key_Enter) << true << true;
        QTest::newRow("Space on Black tea") << Form1 << false << int(Qt::Key_Space) << false << true;
        QTest::newRow("Enter in Text1 of Form1") << Form1 << true << int(Qt::Key_Return) << false << false;
        QTest::newRow("keypad Enter in Text1 of Form1") << Form1 << true << int(Qt::Key_Enter) << true << false;
        QTest::newRow("Enter on Fine") << Form6 << false << int(Qt::Key_Return) << false << true;
        QTest::newRow("keypad Enter on Fine") << Form6 << false << int(Qt::Key_Enter) << true << true;
        QTest::newRow("Enter in Text1 of Form6") << Form6 << true << int(Qt::Key_Return) << false << false;
    }
    void enterPressesTheFocusedButton() {
        QFETCH(FormKind, kind);
        QFETCH(bool, caretInText);
        QFETCH(int, key);
        QFETCH(bool, keypad);
        QFETCH(bool, pressed);
        QtApp app;
        QWidget* window = app.show(kind);
        QVERIFY(window);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Without this the focus stays where the window put it at opening, on a button, which the
        // check below confirms.
        if (caretInText) window->findChild<QLineEdit*>()->setFocus();
        QWidget* target = QApplication::focusWidget();
        QVERIFY(caretInText ? qobject_cast<QLineEdit*>(target) != nullptr : qobject_cast<QPushButton*>(target) != nullptr);
        QTest::keyClick(target, Qt::Key(key), keypad ? Qt::KeypadModifier : Qt::NoModifier);
        // Black tea shows the first stage window; Fine ends the program.
        const bool happened = kind == Form1 ? app.runtime.loaded(Form2) : app.backend.quit_code().has_value();
        QCOMPARE(happened, pressed);
        // A missing effect is not enough: Enter in the text field must also leave the program
        // running and the window open.
        if (!pressed) {
            QVERIFY(!app.runtime.ended());
            QVERIFY(window->isVisible());
        }
    }

    void focusFrameShowsFromTheOpen() {
        QtApp app;
        QWidget* form1 = app.backend.window(Form1);
        form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form1));
        QPushButton* black = button(form1, "&Black tea");
        QCOMPARE(QApplication::focusWidget(), black);
        const QImage focused = grab(black);
        // OtherFocusReason is not a keyboard reason, so Qt is not told here that the user moves by
        // keys.
        form1->findChild<QLineEdit*>()->setFocus(Qt::OtherFocusReason);
        QVERIFY(grab(black) != focused);  // the frame goes with the focus, before any Tab
    }

    void accessibleNamesAndRoles() {
        QtApp app;
        QWidget* form1 = app.backend.window(Form1);
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form1);
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Infusotto"));
        QStringList pictures;
        QStringList fields;
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface* child = window->child(i);
            if (child->role() == QAccessible::Graphic) pictures << child->text(QAccessible::Name);
            if (child->role() == QAccessible::EditableText) fields << child->text(QAccessible::Name);
        }
        // Sorted because the order of the children is not under test.
        pictures.sort();
        QCOMPARE(pictures, QStringList({QStringLiteral("Tazza di t\u00e8"), QStringLiteral("Teiera che versa il t\u00e8 in una tazza")}));
        form1->findChild<QLineEdit*>()->setText(QStringLiteral("rooibos"));  // the name stays the starting text
        QCOMPARE(fields, QStringList({QStringLiteral("Che tipo di tea vuoi bere?")}));
        // The list compared above was filled before the text changed, so only this new query shows
        // that the name does not follow what is typed.
        QCOMPARE(QAccessible::queryAccessibleInterface(form1->findChild<QLineEdit*>())->text(QAccessible::Name),
                 QStringLiteral("Che tipo di tea vuoi bere?"));
    }

    void focusStartsOnLowestTabIndexAndTabWraps() {
        QtApp app;
        QWidget* form1 = app.backend.window(Form1);
        QVERIFY(form1);
        form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form1));
        // The field's text is put in brackets so that it cannot be mistaken for a button's
        // caption.
        auto focused = [] {
            QWidget* w = QApplication::focusWidget();
            if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
            if (auto* e = qobject_cast<QLineEdit*>(w)) return QStringLiteral("[%1]").arg(e->text());
            return QStringLiteral("?");
        };
        const QStringList order = {QStringLiteral("&Black tea"),     QStringLiteral("[Che tipo di tea vuoi bere?]"),
                                   QStringLiteral("&Earl Grey tea"), QStringLiteral("&Price of Wales tea"),
                                   QStringLiteral("&Green tea"),     QStringLiteral("&Fruit tea"),
                                   QStringLiteral("&Breakfast tea"), QStringLiteral("&About me...")};
        QCOMPARE(focused(), order[0]);
        // Runs one step past the end: with eight stops, i = 8 expects order[0], the wrap.
        for (qsizetype i = 1; i <= order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(focused(), order[i % order.size()]);
        }
        // Starts from order[0], where the first loop ended, so the first step back wraps to
        // "&About me..." and the last returns to the start.
        for (qsizetype i = order.size() - 1; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(focused(), order[i]);
        }
    }

    void altFOnTheReadyWindowEndsTheProgram_data() {
        QTest::addColumn<bool>("caretInText");
        QTest::newRow("focus on Fine") << false;
        QTest::newRow("caret in Text1") << true;
    }
    // At the key press Form1 has been open since the start, Form2 is hidden and Form6 is active;
    // ending must remove all three.
    void altFOnTheReadyWindowEndsTheProgram() {
        QFETCH(bool, caretInText);
        QtApp app;
        app.runtime.hide(app.take(Form2));  // windows of every state vanish with it
        QWidget* form6 = app.show(Form6);
        QVERIFY(form6);
        form6->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form6));
        QCOMPARE(qobject_cast<QPushButton*>(QApplication::focusWidget())->text(), QStringLiteral("&Fine"));
        if (caretInText) form6->findChild<QLineEdit*>()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
        // Polled, so the exit code may also arrive from the event loop after the key click has
        // returned.
        QTRY_COMPARE(app.backend.quit_code(), std::optional<int>(0));
        QVERIFY(app.runtime.ended());
        for (FormKind k : {Form1, Form2, Form6}) QVERIFY(!app.backend.window(k));
    }

    void aboutBoxIsOkCancelItalianAndTitled() {
        QtApp app;
        QWidget* form1 = app.backend.window(Form1);
        bool inspected = false;
        // Set up before the click, which returns only after this callback has answered the box. A
        // failed QCOMPARE in here leaves just the callback, so inspected proves no more than that
        // the box appeared.
        when_modal([&](QMessageBox* box) {
            inspected = true;
            QCOMPARE(box->windowTitle(), QStringLiteral("Infusotto"));
            QCOMPARE(box->text(), decoded(about_text(kDeveloperName, kDeveloperEmail, kDeveloperPhone)));
            QCOMPARE(box->icon(), QMessageBox::NoIcon);
            QCOMPARE(box->windowModality(), Qt::ApplicationModal);
            QCOMPARE(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
            // The & is removed because the platform's button texts may carry a mnemonic.
            QCOMPARE(box->button(QMessageBox::Ok)->text().remove(u'&'), QStringLiteral("OK"));
            QCOMPARE(box->button(QMessageBox::Cancel)->text().remove(u'&'), QStringLiteral("Annulla"));
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
            QCOMPARE(box->escapeButton(), box->button(QMessageBox::Cancel));
            // One line, however wide: the box is as wide as the text needs.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label);
            QCOMPARE(QFontInfo(label->font()).family(), QStringLiteral("Liberation Sans"));
            // Together with the height check this rules out both a cut-off and a wrapped text.
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                     qPrintable(QStringLiteral("label %1 px wide").arg(label->contentsRect().width())));
            QVERIFY(label->height() < 2 * label->fontMetrics().lineSpacing());
            QTest::keyClick(box, Qt::Key_Escape);
        });
        button(form1, "&About me...")->click();  // returns once the box is answered
        QVERIFY(inspected);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!app.runtime.ended());
        QVERIFY(form1->isVisible());
    }

    void closeBoxUnloadsAndShowRebuilds() {
        QtApp app;
        QWidget* form2 = app.show(Form2);
        // Moved away from the design position, so the geometry below can match only if the window
        // is rebuilt from its definition.
        form2->move(10, 10);
        QVERIFY(form2->close() == false);  // the runtime takes the close over
        QVERIFY(!app.runtime.loaded(Form2));
        QVERIFY(!app.backend.window(Form2));
        QWidget* again = app.show(Form2);
        QVERIFY(again);
        QCOMPARE(again->geometry(), design_rect(loaded_definition(Form2).client));
        QVERIFY(again->isVisible());

        QWidget* form1 = app.backend.window(Form1);
        form1->findChild<QLineEdit*>()->setText(QStringLiteral("rooibos"));
        form1->close();
        // The old widget went with the unload, so the field is looked up in the backend's new
        // window and not through form1.
        app.runtime.show(app.take(Form1));
        QCOMPARE(app.backend.window(Form1)->findChild<QLineEdit*>()->text(),
                 QStringLiteral("Che tipo di tea vuoi bere?"));
    }

    void hiddenWindowsKeepTheProgramAlive() {
        QtApp app;
        QWidget* form2 = app.show(Form2);
        button(form2, "&Nascondi questa finestra. Il tuo infusotto \xE8 gi\xE0 al lavoro.")->click();
        QVERIFY(!app.backend.window(Form1)->isVisible());
        QVERIFY(!form2->isVisible());
        // Qt's default is true, which could end the program once its last visible window closes;
        // the program must go on while its windows are hidden.
        QVERIFY(!QApplication::quitOnLastWindowClosed());
        QVERIFY(!app.backend.quit_code());
        // Hidden is not unloaded: both windows keep their place in the runtime.
        QVERIFY(app.runtime.loaded(Form1) && app.runtime.loaded(Form2));
    }

    void failingLoadGoesToTheErrorReport() {
        g_test_picture = jpeg(quadrants(60, 40));
        // Form2 is readable while the program starts and turns unreadable afterwards, so the
        // failure comes from Form3's Load handler and not from the start.
        g_form2_unreadable = false;
        QtApp app(kTestProgram);
        g_form2_unreadable = true;
        bool reported = false;
        when_modal([&](QMessageBox* box) {
            reported = true;
            QCOMPARE(box->windowTitle(), QStringLiteral("Prova"));
            QCOMPARE(box->icon(), QMessageBox::Critical);
            for (const char* part : {"321", "Load", "Form2: offset 0: firma sbagliata"})
                QVERIFY2(box->text().contains(QLatin1String(part)), qPrintable(box->text()));
            box->button(QMessageBox::Ok)->click();
        });
        app.runtime.show(app.take(Form3));  // its Form_Load shows the unreadable Form2
        // Cleared before the first check, since a failed check leaves the function at once.
        g_form2_unreadable = false;
        QVERIFY(reported);
        QCOMPARE(app.backend.quit_code(), std::optional<int>(1));
        QVERIFY(!app.backend.window(Form1));
    }

    // The core drops a tick that comes after its timer went off, so only the timer itself
    // can show that a disarmed timer no longer wakes the process.
    void disarmedTimerNoLongerWakesTheProcess() {
        QtApp app;
        // A baseline taken after the start, so timerfds already counting for other reasons do not
        // matter; only the difference is checked.
        const int before = counting_timerfds();
        QVERIFY(app.show(Form2));  // its Form_Load switches Timer1 on for 59 s
        QCOMPARE(counting_timerfds(), before + 1);
        QCOMPARE(app.runtime.set_enabled(app.take(Form2), "Timer1", false), Status::Ok);
        QCOMPARE(counting_timerfds(), before);
        QCOMPARE(app.runtime.set_enabled(app.take(Form2), "Timer1", true), Status::Ok);
        QCOMPARE(counting_timerfds(), before + 1);
        QVERIFY(!app.backend.window(Form2)->close());  // the close box unloads it
        QCOMPARE(counting_timerfds(), before);
    }

    // The contract's timer is periodic: armed once, it ticks every interval. The program's
    // own timers go off at their first tick, so only the backend shows it.
    void armedTimerTicksEveryInterval() {
        // A bare event sink in place of the runtime, which would switch the timer off. Declared
        // before the backend, it outlives the backend that reports to it.
        struct Ticks final : EventSink {
            void on_click(FormKind, std::size_t) override {}
            void on_tick(FormKind kind, std::size_t control) override { seen << QPair<int, int>(int(index_of(kind)), int(control)); }
            void on_close_box(FormKind) override {}
            QList<QPair<int, int>> seen;
        } ticks;
        QtBackend backend;
        backend.attach(ticks);
        QCOMPARE(backend.arm_timer(Form2, 3, 20), Status::Ok);
        // A one-shot timer would stop at one tick; three at 20 ms need about 60 ms, and the 2 s
        // limit leaves room for a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(ticks.seen.size() >= 3, 2000);
        // Form2 has index 1 and the timer was armed for control 3.
        QCOMPARE(ticks.seen.first(), (QPair<int, int>(1, 3)));
        backend.disarm_timer(Form2, 3);
    }

    void shortenedCountdownRunsToTheReadyWindow() {
        QtApp app(infusotto_program(), {.time_scale = 0.002});  // 59 s become 118 ms
        QElapsedTimer clock;
        // Started before the click, so the measured time covers all four countdowns: at least 4 *
        // 118 = 472 ms must pass, and a skipped stage would come in sooner.
        clock.start();
        button(app.backend.window(Form1), "&Black tea")->click();
        QTRY_VERIFY_WITH_TIMEOUT(app.backend.window(Form6) && app.backend.window(Form6)->isVisible(), 5000);
        QVERIFY(clock.elapsed() >= 4 * 118);
        for (FormKind k : {Form2, Form3, Form4, Form5}) {
            QVERIFY(app.backend.window(k)->isVisible());
            // By the time Form6 is up, the timer of each stage window must be off while the window
            // itself stays open.
            QVERIFY(app.runtime.timer_enabled(k, k == Form2 ? "Timer1" : k == Form3 ? "Timer2"
                                                  : k == Form4 ? "Timer3" : "Timer4") == false);
        }
    }
};

// Makes the QApplication that widgets need before initTestCase runs. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(QtBackendTest)
#include "qt_backend_test.moc"
