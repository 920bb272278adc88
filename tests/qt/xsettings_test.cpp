// The XSETTINGS property's reader, on properties as managers write them.

#include <QTest>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "app/qt/desktop/event_sound.h"
#include "app/qt/desktop/xsettings.h"

using namespace infusotto;

namespace {

// An _XSETTINGS_SETTINGS property as a manager writes it, in either byte order.
class Settings {
public:
    explicit Settings(bool big_endian) : m_big(big_endian) {}
    // Type 0, then the value as four bytes. The cast to unsigned keeps the bit pattern, so -2 goes
    // out as FFFFFFFE in the chosen byte order.
    Settings& integer(const char* name, std::int32_t value) {
        head(0, name);
        card(static_cast<std::uint32_t>(value), 4);
        return *this;
    }
    // The length counts the text alone, while the bytes that follow are padded: "Adwaita" gives 7
    // and then 8 bytes.
    Settings& string(const char* name, const char* value) {
        head(1, name);
        card(static_cast<std::uint32_t>(std::strlen(value)), 4);
        padded(value);
        return *this;
    }
    Settings& colour(const char* name) {
        head(2, name);
        for (int i = 0; i < 4; ++i) card(0xFFFF, 2);
        return *this;
    }
    // The header can only be laid down once m_count is final, so a second Settings of the same
    // byte order writes it here. One byte for the order, three zeros, the serial and the count
    // make 12 bytes: the count starts at offset 8 and the first setting at 12, which the damaged
    // rows below rely on.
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
    void card(std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            // For 0x0102 in two bytes the shifts are 8, 0 when MSB first (01 02) and 0, 8 when LSB
            // first (02 01).
            const int shift = 8 * (m_big ? size - 1 - i : i);
            m_body.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    void padded(const char* text) {
        const std::size_t n = std::strlen(text);
        m_body.insert(m_body.end(), text, text + n);
        // The outer % 4 turns a padding of 4 into 0. "Net/ThemeName" has 13 characters and gets 3
        // zeros; a text of 8 gets none.
        m_body.resize(m_body.size() + (4 - n % 4) % 4, 0);
    }
    void head(std::uint8_t type, const char* name) {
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

class XSettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void integer_data() {
        QTest::addColumn<std::vector<std::uint8_t>>("property");
        QTest::addColumn<std::optional<std::int32_t>>("value");
        for (bool big : {false, true}) {
            const QByteArray order = big ? "MSB first: " : "LSB first: ";
            // The wanted setting comes last, so the reader has to step over the padded string, the
            // 8-byte colour and a number correctly; one wrong skip and it misses the name.
            const Settings desktop = Settings(big)
                                         .string("Net/ThemeName", "Adwaita")
                                         .colour("Gtk/Color")
                                         .integer("Net/EnableInputFeedbackSounds", 1)
                                         .integer("Net/EnableEventSounds", 0);
            QTest::newRow(order + "after a string, a colour and another number") << desktop.bytes() << std::optional(0);
            QTest::newRow(order + "negative") << Settings(big).integer("Net/EnableEventSounds", -2).bytes()
                                              << std::optional(-2);
            QTest::newRow(order + "a longer name that starts the same")
                << Settings(big).integer("Net/EnableEventSoundsX", 5).bytes() << std::optional<std::int32_t>();
            // The string's length, 1, lies where a number's value would, so a reader that ignored
            // the type would answer 1 here.
            QTest::newRow(order + "a string of that name")
                << Settings(big).string("Net/EnableEventSounds", "1").bytes() << std::optional<std::int32_t>();
            QTest::newRow(order + "none") << Settings(big).integer("Net/EnableInputFeedbackSounds", 1).bytes()
                                          << std::optional<std::int32_t>();
            // The wanted value is the property's last four bytes, so two of them remain.
            std::vector<std::uint8_t> cut = desktop.bytes();
            cut.resize(cut.size() - 2);
            QTest::newRow(order + "cut short in the value") << cut << std::optional<std::int32_t>();
        }
        QTest::newRow("empty") << std::vector<std::uint8_t>() << std::optional<std::int32_t>();
        std::vector<std::uint8_t> too_many = Settings(false).integer("Net/EnableInputFeedbackSounds", 1).bytes();
        // Offset 8 is the count's low byte, LSB first: 1 becomes 255. The one entry has another
        // name, so the reader goes on to a second that is not there.
        too_many[8] = 0xFF;  // more settings than the property holds
        QTest::newRow("a count past the end") << too_many << std::optional<std::int32_t>();
        std::vector<std::uint8_t> unknown = Settings(false).integer("Net/EnableEventSounds", 1).bytes();
        // Offset 12 is the first entry's type; the name still matches, yet the answer must be
        // empty.
        unknown[12] = 7;  // a type no manager writes
        QTest::newRow("an unknown type") << unknown << std::optional<std::int32_t>();
    }
    void integer() {
        QFETCH(std::vector<std::uint8_t>, property);
        QFETCH(std::optional<std::int32_t>, value);
        QCOMPARE(qt::xsettings::integer(property, "Net/EnableEventSounds"), value);
    }

    // Off wins wherever it is said; unanswered means on.
    void eventSoundsSwitch_data() {
        QTest::addColumn<std::optional<bool>>("portal");
        QTest::addColumn<std::optional<std::int32_t>>("xsettings");
        QTest::addColumn<bool>("on");
        const std::optional<bool> none;
        const std::optional<std::int32_t> unset;
        QTest::newRow("neither answers") << none << unset << true;
        QTest::newRow("portal off") << std::optional(false) << unset << false;
        QTest::newRow("portal on, XSETTINGS off") << std::optional(true) << std::optional(0) << false;
        QTest::newRow("portal off, XSETTINGS on") << std::optional(false) << std::optional(1) << false;
        QTest::newRow("XSETTINGS on") << none << std::optional(1) << true;
        QTest::newRow("both on") << std::optional(true) << std::optional(1) << true;
    }
    void eventSoundsSwitch() {
        QFETCH(std::optional<bool>, portal);
        QFETCH(std::optional<std::int32_t>, xsettings);
        QFETCH(bool, on);
        QCOMPARE(qt::event_sounds_on(portal, xsettings), on);
    }
};

// No display is needed, as the cases are plain bytes and values; the moc output is included below
// because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(XSettingsTest)
#include "xsettings_test.moc"
