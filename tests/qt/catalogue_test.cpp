// The built-in catalogue holds only the contexts the program can show. Each text the
// program can show is made three times: with no catalogue (English), with Qt's whole
// Italian catalogue, and with the built-in one. The built-in one must give what the whole
// one gives, and the whole one must really translate them.

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <memory>

#include "app/qt/icon_and_catalogue.h"
#include "program/infusotto.h"

using Texts = std::shared_ptr<std::function<QStringList()>>;
Q_DECLARE_METATYPE(Texts)

namespace {

// Every entry of a menu and of its submenus, in order.
void menu_texts(const QMenu& menu, QStringList& out) {
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        out << action->text();
        if (action->menu()) menu_texts(*action->menu(), out);
    }
}

QStringList button_texts(const QList<QAbstractButton*>& buttons) {
    QStringList out;
    for (const QAbstractButton* b : buttons) out << b->text();
    out.sort();
    return out;
}

}  // namespace

class CatalogueTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachShownTextStaysItalian_data() {
        QTest::addColumn<Texts>("texts");
        const auto row = [](const char* name, std::function<QStringList()> f) {
            QTest::newRow(name) << std::make_shared<std::function<QStringList()>>(std::move(f));
        };
        row("line edit's context menu", [] {
            QLineEdit edit(QStringLiteral("Che tipo di tea vuoi bere?"));
            edit.selectAll();
            const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
            QStringList out;
            menu_texts(*menu, out);
            return out;
        });
        // The About box and the error report: the program's own buttons.
        row("message box buttons", [] {
            QMessageBox box(QMessageBox::NoIcon, QString(), QStringLiteral("x"), QMessageBox::Ok | QMessageBox::Cancel);
            return button_texts(box.buttons());
        });
        row("button box", [] {
            QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Close);
            return button_texts(box.buttons());
        });
        // The buttons' texts on GNOME, where Qt's gtk3 theme names them.
        row("GNOME theme's buttons", [] {
            return QStringList{QCoreApplication::translate("QGnomeTheme", "&OK"),
                               QCoreApplication::translate("QGnomeTheme", "&Cancel")};
        });
        // Shortcuts as menus and tooltips write them.
        row("key names", [] {
            QStringList out;
            for (const QKeySequence& keys : {QKeySequence(Qt::ALT | Qt::Key_B), QKeySequence(Qt::SHIFT | Qt::Key_Tab),
                                             QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::Key_Space),
                                             QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Escape),
                                             QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)})
                out << keys.toString(QKeySequence::NativeText);
            return out;
        });
        // What a screen reader says of the program's controls.
        row("accessibility roles and actions", [] {
            QStringList out;
            for (const char* role : {"push button", "label", "text", "frame", "dialog", "window", "filler", "alert"})
                out << QCoreApplication::translate("QSpiAccessibleBridge", role);
            for (const char* action : {"Press", "SetFocus"})
                out << QCoreApplication::translate("QAccessibleActionInterface", action);
            return out;
        });
    }

    void eachShownTextStaysItalian() {
        QFETCH(Texts, texts);
        const QStringList english = (*texts)();

        QTranslator whole;
        QVERIFY(whole.load(QStringLiteral(INFUSOTTO_QTBASE_IT)));
        QVERIFY(QCoreApplication::installTranslator(&whole));
        const QStringList italian = (*texts)();
        QCoreApplication::removeTranslator(&whole);

        QTranslator built_in;
        const auto catalogue = infusotto::infusotto_program().identity.catalogue;
        QVERIFY(built_in.load(catalogue.data(), static_cast<int>(catalogue.size())));
        QVERIFY(QCoreApplication::installTranslator(&built_in));
        const QStringList ours = (*texts)();
        QCoreApplication::removeTranslator(&built_in);

        // Some stay as they are in Italian too ("OK", "Alt+B"), but not all.
        QVERIFY2(italian != english, qPrintable(QStringLiteral("Qt's catalogue translates none of: ") +
                                                english.join(QStringLiteral(", "))));
        QCOMPARE(ours, italian);
    }

    // Qt reads the layout direction from the catalogue: a catalogue without it would
    // leave the widgets unsure which way Italian runs.
    void layoutDirectionIsLeftToRight() {
        infusotto::qt::speak_program_language(infusotto::infusotto_program().identity);
        QCOMPARE(QCoreApplication::translate("QGuiApplication", "QT_LAYOUT_DIRECTION"), QStringLiteral("LTR"));
    }
};

QTEST_MAIN(CatalogueTest)
#include "catalogue_test.moc"
