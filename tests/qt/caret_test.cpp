// The caret in a text field stops blinking once no input has come for the timeout, and
// blinks again at a key, a click or the focus coming back.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QtTest>
#include <cstring>
#include <optional>
#include <vector>

#include "app/core.h"
#include "app/qt/caret.h"
#include "app/qt/icon_and_catalogue.h"
#include "app/qt/qt_backend.h"
#include "program/infusotto.h"

using namespace infusotto;
using namespace std::chrono_literals;

namespace {

// QLineEdit blinks with a timer of its line control, a child object.
bool blinking(QLineEdit* field) {
    // The line control's class is private to Qt, so it is found by name. Any timer registered on
    // it counts as blinking. If the name ever stops matching, qFatal ends the run; a plain false
    // would let the checks for a stopped caret pass for nothing.
    for (QObject* child : field->children())
        if (qstrcmp(child->metaObject()->className(), "QWidgetLineControl") == 0)
            return !QAbstractEventDispatcher::instance()->registeredTimers(child).isEmpty();
    qFatal("no line control in the field");
}

// An _XSETTINGS_SETTINGS property as a manager writes it, in either byte order.
class Settings {
public:
    explicit Settings(bool big_endian) : m_big(big_endian) {}
    Settings& integer(const char* name, std::int32_t value) {
        head(0, name);
        card(static_cast<std::uint32_t>(value), 4);
        return *this;
    }
    Settings& string(const char* name, const char* value) {
        // The length written is that of the bare text, while the bytes after it are padded:
        // "Adwaita" gives a length of 7, then 7 letters and one zero.
        head(1, name);
        card(static_cast<std::uint32_t>(std::strlen(value)), 4);
        padded(value);
        return *this;
    }
    // Four 16-bit channels make 8 bytes, so the value needs no padding.
    Settings& colour(const char* name) {
        head(2, name);
        for (int i = 0; i < 4; ++i) card(0xFFFF, 2);
        return *this;
    }
    // Puts the 12-byte header before the settings: the byte order mark, three unused bytes, the
    // serial and the count, which therefore starts at byte 8. The second Settings object serves
    // only to write the two numbers in the same byte order; its own count is not used.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out{static_cast<std::uint8_t>(m_big ? 1 : 0), 0, 0, 0};
        Settings header(m_big);
        header.card(7, 4);  // serial
        header.card(m_count, 4);
        out.insert(out.end(), header.m_body.begin(), header.m_body.end());
        out.insert(out.end(), m_body.begin(), m_body.end());
        return out;
    }

private:
    // Writes the low `size` bytes of the value in the chosen order. For 3 in 4 bytes, MSB first
    // shifts by 24, 16, 8, 0 and gives 0 0 0 3; LSB first gives 3 0 0 0.
    void card(std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (m_big ? size - 1 - i : i);
            m_body.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    void padded(const char* text) {
        const std::size_t n = std::strlen(text);
        m_body.insert(m_body.end(), text, text + n);
        // The outer % 4 keeps a text whose length is already a multiple of 4 from gaining four
        // zeros. A name of 22 bytes gets 2, one of 24 gets none.
        m_body.resize(m_body.size() + (4 - n % 4) % 4, 0);
    }
    void head(std::uint8_t type, const char* name) {
        // Counted here because every kind of setting begins with a head, so the header's count
        // matches the body.
        ++m_count;
        m_body.push_back(type);
        m_body.push_back(0);
        card(static_cast<std::uint32_t>(std::strlen(name)), 2);
        padded(name);
        card(3, 4);  // last change
    }
    bool m_big;
    std::uint32_t m_count = 0;
    std::vector<std::uint8_t> m_body;
};

}  // namespace

Q_DECLARE_METATYPE(std::vector<std::uint8_t>)
Q_DECLARE_METATYPE(std::optional<std::int32_t>)

class CaretTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 1000); }

    void blinkStopsAfterTheTimeoutAndInputRestartsIt_data() {
        QTest::addColumn<QString>("input");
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
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* field = window->findChild<QLineEdit*>();
        QVERIFY(field);
        QVERIFY(!blinking(field));  // the focus is on a button

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), field);
        QVERIFY(blinking(field));
        QTRY_VERIFY(!blinking(field));
        // Losing the focus would stop the blinking too; this shows that the timeout did it.
        QVERIFY(field->hasFocus());

        if (input == QLatin1String("key")) {
            // End moves the caret without changing the text, so the restart can't come from an
            // edit.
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
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 1000);  // the desktop's rate, as before
        QTRY_VERIFY(!blinking(field));  // and stops again
    }

    void blinkTimeoutFromXSettings_data() {
        QTest::addColumn<std::vector<std::uint8_t>>("property");
        QTest::addColumn<std::optional<std::int32_t>>("timeout");
        for (bool big : {false, true}) {
            const QByteArray order = big ? "MSB first: " : "LSB first: ";
            // The wanted setting comes last, so the reader must step over a value of each other
            // type, and over a name that is only the beginning of the wanted one.
            const Settings desktop = Settings(big)
                                         .string("Net/ThemeName", "Adwaita")
                                         .colour("Gtk/Color")
                                         .integer("Gtk/CursorBlinkTime", 1200)
                                         .integer("Gtk/CursorBlinkTimeout", 3);
            QTest::newRow(order + "after a string, a colour and another number") << desktop.bytes() << std::optional(3);
            QTest::newRow(order + "a longer name that starts the same")
                << Settings(big).integer("Gtk/CursorBlinkTimeoutX", 5).bytes() << std::optional<std::int32_t>();
            QTest::newRow(order + "none") << Settings(big).integer("Gtk/CursorBlinkTime", 1200).bytes()
                                          << std::optional<std::int32_t>();
            std::vector<std::uint8_t> cut = desktop.bytes();
            // The value is the last 4 bytes, so the name stays whole and half the number is gone.
            cut.resize(cut.size() - 2);
            QTest::newRow(order + "cut short in the value") << cut << std::optional<std::int32_t>();
        }
        QTest::newRow("empty") << std::vector<std::uint8_t>() << std::optional<std::int32_t>();
        std::vector<std::uint8_t> too_many = Settings(false).integer("Gtk/CursorBlinkTime", 1).bytes();
        // Byte 8 is the lowest byte of the count when LSB first, so the count goes from 1 to 255
        // with one setting present.
        too_many[8] = 0xFF;  // more settings than the property holds
        QTest::newRow("a count past the end") << too_many << std::optional<std::int32_t>();
    }
    void blinkTimeoutFromXSettings() {
        QFETCH(std::vector<std::uint8_t>, property);
        QFETCH(std::optional<std::int32_t>, timeout);
        QCOMPARE(qt::xsettings_integer(property, "Gtk/CursorBlinkTimeout"), timeout);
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
            // The wait runs the event loop, so the caret's timers can fire between keys.
            QTRY_VERIFY(since_key.elapsed() >= 100);
            // On a slow machine the wait may overrun, and near 300 ms the caret may rightly have
            // stopped, so a late check is skipped. Without a restart at each key, the blinking
            // would be over by the fourth pass, about 400 ms after the first key.
            if (since_key.elapsed() < 250) QVERIFY(blinking(field));
        }
        QTRY_VERIFY(!blinking(field));
    }
};

QTEST_MAIN(CaretTest)
#include "caret_test.moc"
