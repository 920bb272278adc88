/*
 * Stops caret blinking once the watched text fields have had no input for a while, by setting the
 * application-wide cursor flash time to 0, and restores it at the next input. One event filter and
 * one single-shot timer serve every field. Focus leaving a field halts the count; focus entering
 * one starts it again.
 */
#include "app/qt/caret.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>
#include <optional>

namespace infusotto::qt {

namespace {

// One for the application: the flash time it sets is every text field's.
class CaretBlink final : public QObject {
public:
    CaretBlink() : QObject(qApp) {
        m_idle.setSingleShot(true);
        m_idle.callOnTimeout(this, &CaretBlink::stop);
    }

    void watch(QLineEdit* field, std::chrono::milliseconds timeout) {
        m_idle.setInterval(timeout);
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            input();
            break;
        case QEvent::FocusOut:
            m_idle.stop();  // the field stops its blinking itself
            break;
        default:
            break;
        }
        // False passes the event on, so the field still gets its input.
        return false;
    }

private:
    void input() {
        // Holds a value only after stop() zeroed the flash time.
        if (m_stopped_from) {
            QGuiApplication::styleHints()->setCursorFlashTime(*m_stopped_from);
            m_stopped_from.reset();
        }
        m_idle.start();
    }

    void stop() {
        QStyleHints* hints = QGuiApplication::styleHints();
        // With 0 the caret does not blink anyway, so there is nothing to save or restore.
        if (m_stopped_from || hints->cursorFlashTime() == 0) return;
        m_stopped_from = hints->cursorFlashTime();
        hints->setCursorFlashTime(0);  // every field drops its blink timer, caret shown
    }

    QTimer m_idle;
    std::optional<int> m_stopped_from;
};

}  // namespace

std::chrono::milliseconds desktop_caret_blink_timeout() { return std::chrono::seconds(10); }

void stop_blinking_when_idle(QLineEdit* field, std::chrono::milliseconds timeout) {
    // The filter is qApp's child; QPointer turns null when it is deleted, and the next call makes
    // another.
    static QPointer<CaretBlink> blink;
    if (!blink) blink = new CaretBlink;
    blink->watch(field, timeout);
}

}  // namespace infusotto::qt
