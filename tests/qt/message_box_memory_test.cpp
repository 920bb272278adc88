// The About box shown and answered many times costs no memory beyond what the first few
// boxes took: nothing the style makes for a box outlives it.

#include <malloc.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProxyStyle>
#include <QTimer>
#include <QtTest>

#include "app/qt/qt_backend.h"
#include "app/qt/icon_and_catalogue.h"
#include "program/infusotto.h"
#include "app/qt/text.h"
#include "windows/selection/developer.h"
#include "windows/selection/selection.h"

#if defined(__SANITIZE_ADDRESS__)
#define INFUSOTTO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define INFUSOTTO_ASAN 1
#endif
#endif
#ifdef INFUSOTTO_ASAN
// From the sanitizers' allocator interface, whose header GCC does not ship.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace infusotto;

namespace {

// Bytes the program holds on the heap. Under AddressSanitizer malloc is not glibc's, so
// ask the sanitizer's allocator, which counts the same thing.
std::size_t heap_in_use() {
#ifdef INFUSOTTO_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// The desktop's style, as under openbox or KDE, puts icons on the standard buttons;
// offscreen's theme does not, so the test's style says what theirs says.
class DesktopStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// Answers every box once it has been drawn, as a person who reads it and presses Esc.
class Answerer : public QObject {
public:
    bool icons_seen = false;  // the buttons carried icons, so the style made some

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                QTimer::singleShot(0, box, [this, box] {
                    icons_seen = icons_seen || !box->button(QMessageBox::Ok)->icon().isNull();
                    box->grab();  // paints the buttons, icons and all
                    QTest::keyClick(box, Qt::Key_Escape);
                });
            }
        }
        return false;
    }
};

}  // namespace

class MessageBoxMemoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        qt::speak_program_language(infusotto_program().identity);
        QApplication::setStyle(new DesktopStyle);
    }

    void aboutBoxCostsTheSameTheThousandthTime() {
        qt::QtBackend backend;
        Answerer answerer;
        qApp->installEventFilter(&answerer);
        const std::string text = about_text(kDeveloperName, kDeveloperEmail, kDeveloperPhone);
        // Shows n boxes; false if one of them failed or was not answered with Esc.
        auto boxes = [&](int n) {
            for (int i = 0; i < n; ++i) {
                MessageBoxAnswer answer = MessageBoxAnswer::Ok;
                if (backend.message_box(text, "Infusotto", MessageBoxStyle::OkCancel, answer) != Status::Ok ||
                    answer != MessageBoxAnswer::Cancel)
                    return false;
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return true;
        };
        // Whatever is made once (fonts, translations, the style's caches) is made now.
        QVERIFY(boxes(20));
        QVERIFY(answerer.icons_seen);
        const std::size_t after_first = heap_in_use();
        constexpr int kMany = 1000;
        QVERIFY(boxes(kMany));
        const std::size_t after_many = heap_in_use();
        qApp->removeEventFilter(&answerer);

        const double growth = static_cast<double>(after_many) - static_cast<double>(after_first);
        qInfo("heap in use after 20 boxes: %zu bytes, after %d more: %zu bytes (%+.0f, %+.1f per box)", after_first,
              kMany, after_many, growth, growth / kMany);
        // 100 bytes a box would be 100 kB; the heap's own noise stays well below that.
        QVERIFY2(growth < 100.0 * kMany, "the About box costs memory at every showing");
    }
};

QTEST_MAIN(MessageBoxMemoryTest)
#include "message_box_memory_test.moc"
