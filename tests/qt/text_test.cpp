// The program's own Windows-1252 table against Qt's ICU-backed codec, byte by byte, and
// the built-in catalogue and icon.

#include <QCoreApplication>
#include <QIcon>
#include <QStringDecoder>
#include <QtTest>

#include "app/qt/icon_and_catalogue.h"
#include "program/infusotto.h"
#include "app/qt/text.h"

using namespace infusotto;

// Checks the program's text decoding, first one byte at a time against Qt's codec and then on
// whole strings, followed by the Italian catalogue and the icon sizes. The cases are independent
// of one another, and the one on the catalogue installs it itself.
class TextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every single byte decodes as ICU decodes it, the five bytes the code page leaves
    // undefined included.
    void everyByteAsIcu() {
        QStringDecoder icu("windows-1252");
        QVERIFY(icu.isValid());
        for (int byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            // The decoder keeps state between calls, so it is reset to make each byte stand alone.
            icu.resetState();
            const QString expected = icu.decode(QByteArrayView(&c, 1));
            const QString ours = qt::from_cp1252(std::string_view(&c, 1));
            QVERIFY(!icu.hasError());
            QVERIFY2(ours == expected,
                     qPrintable(QStringLiteral("byte 0x%1: U+%2 against U+%3")
                                    .arg(byte, 2, 16)
                                    .arg(ours.isEmpty() ? 0 : ours.at(0).unicode(), 4, 16)
                                    .arg(expected.isEmpty() ? 0 : expected.at(0).unicode(), 4, 16)));
        }
    }

    void texts_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("accents") << QByteArray("Il tuo infusotto \xE8 gi\xE0 al lavoro.")
                                 << QStringLiteral("Il tuo infusotto \u00E8 gi\u00E0 al lavoro.");
        QTest::newRow("quotes and euro") << QByteArray("\x93tea\x94 \x80") << QStringLiteral("\u201Ctea\u201D \u20AC");
        // The length 3 is given because a plain C string would end at the nul; a decoder that
        // stops there would return just "a".
        QTest::newRow("embedded nul") << QByteArray("a\0\xE8", 3) << QString(QStringLiteral("a") + QChar(0) + QChar(0xE8));
        // The literal is split after \x81 because a hex escape takes all hex digits that follow,
        // and c and d are such digits.
        QTest::newRow("undefined byte kept as its control") << QByteArray("ab\x81" "cd") << QStringLiteral("ab\u0081cd");
    }

    void texts() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(qt::from_cp1252(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))), text);
    }

    void catalogueGivesItalianButtons() {
        qt::speak_program_language(infusotto_program().identity);
        // QPlatformTheme is the translation context of Qt's standard button texts.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annulla"));
    }

    void iconHasTheTitleBarAndSwitcherSizes() {
        const QIcon icon = qt::program_icon(infusotto_program().identity);
        QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
    }
};

// QIcon needs a GUI application, which this macro creates.
QTEST_MAIN(TextTest)
#include "text_test.moc"
