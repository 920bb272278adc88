// The focused button's ring, measured on the window as drawn: 2 px inside the button,
// standing out at least 3:1 from the button's face and from an unfocused button's border,
// in the light palette, the program's dark one and a high-contrast one of black, white and
// yellow; the pixels around the button stay as they are. With FOCUS_RING_SHOTS set to a
// folder, the windows measured are saved there.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <cmath>

#include "app/core.h"
#include "app/qt/desktop/appearance.h"
#include "app/qt/qt_backend.h"
#include "program/infusotto.h"

using namespace infusotto;

namespace {

// WCAG 2's relative luminance and contrast ratio.
double luminance(QRgb rgb) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b) {
    const auto [dark, light] = std::minmax({luminance(a), luminance(b)});  // values: a pair of references would dangle
    return (light + 0.05) / (dark + 0.05);
}

QPalette high_contrast() {
    QPalette p(Qt::white, Qt::black);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base, QPalette::AlternateBase})
        p.setColor(role, Qt::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        p.setColor(role, Qt::white);
    p.setColor(QPalette::Highlight, Qt::yellow);
    p.setColor(QPalette::HighlightedText, Qt::black);
    return p;
}

QString name_of(QRgb rgb) { return QColor(rgb).name(); }

// The button's box in the window's picture.
QRect box_in(const QWidget* button) { return QRect(button->mapTo(button->window(), QPoint(0, 0)), button->size()); }

}  // namespace

class FocusRingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_light = QApplication::palette(); }
    void cleanup() { QApplication::setPalette(m_light); }

    void ringStandsOut_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light") << m_light;
        QTest::newRow("dark") << qt::dark_palette();
        QTest::newRow("high-contrast") << high_contrast();
    }
    void ringStandsOut() {
        QFETCH(QPalette, palette);
        QApplication::setPalette(palette);
        qt::QtBackend backend;
        FormsRuntime runtime(infusotto_program(), backend);
        runtime.start();
        QWidget* form1 = backend.window(Form1);
        QVERIFY(form1);
        form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form1));
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        QVERIFY2(focused, "the selection window opens with a button focused");
        QWidget* next = focused->nextInFocusChain();
        while (qobject_cast<QPushButton*>(next) == nullptr) next = next->nextInFocusChain();
        auto* unfocused = static_cast<QPushButton*>(next);

        const QImage shot = form1->grab().toImage();
        QCOMPARE(shot.size(), form1->size());  // one pixel a design pixel
        const QRect f = box_in(focused);
        const QRect u = box_in(unfocused);
        const QPoint fc = f.center();
        const QPoint uc = u.center();

        // The ring: both pixels of its width at the middle of each side, one colour.
        const QPoint ring[] = {{f.left() + 2, fc.y()},   {f.left() + 3, fc.y()},   {f.right() - 2, fc.y()},
                               {f.right() - 3, fc.y()},  {fc.x(), f.top() + 2},    {fc.x(), f.top() + 3},
                               {fc.x(), f.bottom() - 2}, {fc.x(), f.bottom() - 3}};
        const QRgb colour = shot.pixel(ring[0]);
        for (const QPoint& p : ring)
            QVERIFY2(shot.pixel(p) == colour, qPrintable(QStringLiteral("the ring is %1 at %2,%3 and %4 at %5,%6")
                                                             .arg(name_of(colour))
                                                             .arg(ring[0].x())
                                                             .arg(ring[0].y())
                                                             .arg(name_of(shot.pixel(p)))
                                                             .arg(p.x())
                                                             .arg(p.y())));
        // The face just inside the ring, at its corners, where no caption is.
        double face_contrast = 100;
        QRgb face = 0;
        for (const QPoint& p : {QPoint(f.left() + 4, f.top() + 4), QPoint(f.right() - 4, f.top() + 4),
                                QPoint(f.left() + 4, f.bottom() - 4), QPoint(f.right() - 4, f.bottom() - 4)}) {
            if (contrast(colour, shot.pixel(p)) < face_contrast) {
                face_contrast = contrast(colour, shot.pixel(p));
                face = shot.pixel(p);
            }
        }
        // An unfocused button's border: its outermost pixels at the middle of its left and
        // top sides, whichever stands out more from its face.
        const QRgb unfocused_face = shot.pixel(u.left() + 4, u.top() + 4);
        QRgb border = shot.pixel(u.left(), uc.y());
        for (const QPoint& p : {QPoint(u.left() + 1, uc.y()), QPoint(uc.x(), u.top()), QPoint(uc.x(), u.top() + 1)})
            if (contrast(shot.pixel(p), unfocused_face) > contrast(border, unfocused_face)) border = shot.pixel(p);
        QVERIFY2(contrast(border, unfocused_face) > 1.1, "no border found on the unfocused button");
        const double border_contrast = contrast(colour, border);
        // Where the ring is, an unfocused button shows its face: the focus is seen by it.
        const double change = contrast(colour, shot.pixel(u.left() + 2, uc.y()));

        qInfo("%s: ring %s; face %s, %.2f:1; unfocused border %s, %.2f:1; unfocused button at the ring's place "
              "%.2f:1",
              QTest::currentDataTag(), qPrintable(name_of(colour)), qPrintable(name_of(face)), face_contrast,
              qPrintable(name_of(border)), border_contrast, change);
        if (const QByteArray dir = qgetenv("FOCUS_RING_SHOTS"); !dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            QVERIFY(shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/focus-ring-%1.png")
                                                                  .arg(QLatin1String(QTest::currentDataTag()))));
        }
        QVERIFY2(face_contrast >= 3.0, "the ring does not stand out from the face");
        QVERIFY2(border_contrast >= 3.0, "the ring does not stand out from an unfocused button's border");
        QVERIFY2(change >= 3.0, "the ring does not stand out from the unfocused button at its place");

        // The focus moved on, the pixels around the first button are as they were: the
        // ring lies inside it.
        QTest::keyClick(focused, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        QVERIFY(now != nullptr && now != focused);
        const QRect moved = box_in(now);
        const QImage after = form1->grab().toImage();
        const QRect around = f.adjusted(-3, -3, 3, 3) & shot.rect();
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x)
                if (!f.contains(x, y) && !moved.contains(x, y))
                    QVERIFY2(shot.pixel(x, y) == after.pixel(x, y),
                             qPrintable(QStringLiteral("the focus changed the pixel at %1,%2").arg(x).arg(y)));
        QVERIFY(after.pixel(ring[0]) != colour);
    }

private:
    QPalette m_light;
};

QTEST_MAIN(FocusRingTest)
#include "focus_ring_test.moc"
