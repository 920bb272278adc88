// The second program on the Qt backend, run as a program runs: FormsRuntime::run over the
// backend's event loop, the user played by timers.

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/core.h"
#include "app/qt/qt_backend.h"
#include "tests/qt/modal_guard.h"
#include "tests/two_windows/two_windows.h"

using namespace infusotto;
using two_windows::Main;
using two_windows::Other;

namespace {

QPushButton* button(QWidget* window, const QString& caption) {
    if (window == nullptr) return nullptr;
    for (auto* b : window->findChildren<QPushButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

}  // namespace

class TwoWindowsQtTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsFromStartToEnd() {
        testing::ModalGuard guard;
        qt::QtBackend backend;
        FormsRuntime runtime(two_windows::program(), backend, {.time_scale = 0.1});  // 500 ms become 50
        QRect main_geometry, button_geometry;
        QColor back;
        bool main_hidden_by_the_tick = false;
        // Once the loop runs: look at Main, open Other, and close once Other's tick has
        // taken Main off the screen.
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, &user, [&] {
            QWidget* main = backend.window(Main);
            if (main_geometry.isNull() && main != nullptr && main->isVisible()) {
                main_geometry = main->geometry();
                button_geometry = button(main, QStringLiteral("&Apri"))->geometry();
                back = main->grab().toImage().pixelColor(190, 90);
                button(main, QStringLiteral("&Apri"))->click();
            } else if (backend.window(Other) != nullptr && main != nullptr && !main->isVisible()) {
                main_hidden_by_the_tick = true;
                button(backend.window(Other), QStringLiteral("&Chiudi"))->click();
            }
        });
        user.start(10);
        QCOMPARE(runtime.run(), 0);
        QVERIFY(main_hidden_by_the_tick);
        // Worked by hand from the twips: edges rounded down, sizes from the edges.
        QCOMPARE(main_geometry, QRect(100, 100, 200, 100));
        QCOMPARE(button_geometry, QRect(8, 40, 81, 31));
        // BackColor 0x00336699 is blue 0x33, green 0x66, red 0x99: every channel differs.
        QCOMPARE(back, QColor(0x99, 0x66, 0x33));
        QVERIFY(!backend.window(Main) && !backend.window(Other));
    }
};

QTEST_MAIN(TwoWindowsQtTest)
#include "qt_run_test.moc"
