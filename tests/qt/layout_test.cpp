// The windows as laid out on a desktop: every caption and text inside its box whatever
// font the desktop sets, and every window within reach of its screen. CTest runs this at
// display scales 1, 1.5 and 2 (QT_SCALE_FACTOR) on a 1280 x 1024 screen.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QtTest>

#include "app/core.h"
#include "app/qt/qt_backend.h"
#include "app/qt/widgets.h"
#include "program/infusotto.h"
#include "tests/qt/modal_guard.h"

using namespace infusotto;
using infusotto::qt::QtBackend;

Q_DECLARE_METATYPE(infusotto::FormKind)

namespace {

struct QtApp {
    QtApp() : runtime(infusotto_program(), backend) { runtime.start(); }
    QWidget* show(FormKind kind) {
        Window* w = nullptr;
        if (runtime.registry().take(kind, w) != Status::Ok || runtime.show(*w) != Status::Ok) return nullptr;
        return backend.window(kind);
    }
    QtBackend backend;
    FormsRuntime runtime;
};

constexpr int kWrapFlags = Qt::TextWordWrap | Qt::TextShowMnemonic;

// The lines a text breaks into at this width, as QPainter breaks them at word boundaries.
QStringList wrapped_lines(const QString& text, const QFont& font, int width) {
    QString shown = text;
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << shown.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Where a control draws its text: a button's face inside its bevel, a label's contents, a
// text field's line inside its frame and Qt's fixed inner margins (2 px across, 1 down).
QRect text_area(QWidget* control) {
    if (auto* button = dynamic_cast<qt::WrappingButton*>(control)) return button->caption_area();
    if (auto* label = qobject_cast<QLabel*>(control)) return label->contentsRect();
    auto* field = qobject_cast<QLineEdit*>(control);
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    return contents.marginsRemoved(field->textMargins()).adjusted(2, 1, -2, -1);
}

QString text_of(QWidget* control) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    return qobject_cast<QLineEdit*>(control)->text();
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT

    testing::ModalGuard m_modal_guard;  // no box is asked for here

private Q_SLOTS:
    void init() { m_desktop_font = QApplication::font(); }
    void cleanup() { QApplication::setFont(m_desktop_font); }

    void everyTextFitsItsBox_data() {
        QTest::addColumn<FormKind>("kind");
        QTest::addColumn<int>("desktopPoints");
        for (int points : {11, 14}) {
            for (FormKind kind : {Form1, Form2, Form3, Form4, Form5,
                                  Form6}) {
                const QByteArray row = QByteArray(name_of(kind).data()) + " at " + QByteArray::number(points) + " pt";
                QTest::newRow(row.constData()) << kind << points;
            }
        }
    }
    void everyTextFitsItsBox() {
        QFETCH(FormKind, kind);
        QFETCH(int, desktopPoints);
        QFont desktop = QApplication::font();
        desktop.setPointSize(desktopPoints);
        QApplication::setFont(desktop);  // as a desktop's theme does, before any window is made
        QtApp app;
        QWidget* window = app.show(kind);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        int checked = 0;
        for (QWidget* control : window->findChildren<QWidget*>()) {
            if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QLabel*>(control) &&
                !qobject_cast<QLineEdit*>(control))
                continue;
            ++checked;
            const QString text = text_of(control);
            const QRect area = text_area(control);
            const QFontMetrics metrics(control->font());
            const QString where = QStringLiteral("%1 in %2x%3: ").arg(text).arg(area.width()).arg(area.height());
            if (qobject_cast<QLineEdit*>(control)) {
                // One line, never wrapped: its height and its width within the field's line.
                QVERIFY2(metrics.height() <= area.height(), qPrintable(where + QString::number(metrics.height())));
                QVERIFY2(metrics.horizontalAdvance(text) <= area.width(), qPrintable(where));
                continue;
            }
            if (auto* label = qobject_cast<QLabel*>(control)) {
                // The label's own word: it breaks its text into lines, and the lines it
                // makes at its width fit its height.
                QVERIFY2(label->wordWrap(), qPrintable(where + QStringLiteral("the label does not wrap")));
                const int needed = label->heightForWidth(label->width());
                QVERIFY2(needed > 0 && needed <= label->height(),
                         qPrintable(where + QStringLiteral("the label needs %1 px").arg(needed)));
            }
            // Every line within the width (a word wider than the box would stick out) and
            // every line within the height.
            const QRect ink = metrics.boundingRect(area, Qt::AlignCenter | kWrapFlags, text);
            QVERIFY2(area.contains(ink), qPrintable(where + QStringLiteral("text takes %1x%2").arg(ink.width()).arg(ink.height())));
            const QStringList lines = wrapped_lines(text, control->font(), area.width());
            QVERIFY2(lines.size() * metrics.lineSpacing() <= area.height(), qPrintable(where + lines.join(u'|')));
            if (text.startsWith(QStringLiteral("Tempo trascorso:"))) {
                // The elapsed time in two lines, as designed: "Tempo trascorso:" and "1 Minuto".
                QCOMPARE(lines.size(), 2);
                QCOMPARE(lines[0], QStringLiteral("Tempo trascorso:"));
                QCOMPARE(lines[1], text.section(u' ', -2).trimmed());
            }
        }
        QVERIFY(checked > 0);
    }

    void windowsOpenWithinReach_data() {
        QTest::addColumn<FormKind>("kind");
        QTest::addColumn<QRect>("design");
        QTest::newRow("Form1") << Form1 << QRect(397, 45, 348, 413);
        QTest::newRow("Form2") << Form2 << QRect(382, 68, 352, 343);
        QTest::newRow("Form3") << Form3 << QRect(412, 60, 351, 343);
        QTest::newRow("Form4") << Form4 << QRect(397, 60, 350, 339);
        QTest::newRow("Form5") << Form5 << QRect(397, 68, 351, 343);
        QTest::newRow("Form6") << Form6 << QRect(397, 60, 351, 345);
    }
    void windowsOpenWithinReach() {
        QFETCH(FormKind, kind);
        QFETCH(QRect, design);
        QtApp app;
        QWidget* window = app.show(kind);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect area = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        const QRect client = window->geometry();
        QCOMPARE(client.size(), design.size());
        if (window->devicePixelRatio() == 1.0 && area.size() == QSize(1280, 1024)) {
            QCOMPARE(client, design);  // the design places, as drawn
            return;
        }
        QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
                                                      .arg(frame.x()).arg(frame.y()).arg(frame.width())
                                                      .arg(frame.height()).arg(area.width()).arg(area.height())));
        // Moved just enough: on each axis at the design place, or against the area's edge.
        QVERIFY(client.x() == design.x() || frame.right() == area.right());
        QVERIFY(client.y() == design.y() || frame.bottom() == area.bottom());
    }

private:
    QFont m_desktop_font;
};

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
