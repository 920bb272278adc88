#include "app/qt/desktop/caret.h"

#include <QApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <optional>

#include "app/qt/desktop/portal_settings.h"

namespace infusotto::qt {

namespace {

// One for the application: the flash time it sets is every text field's.
class CaretBlink final : public QObject {
public:
    CaretBlink() : QObject(qApp) {
        m_idle.setSingleShot(true);
        m_idle.callOnTimeout(this, &CaretBlink::stop);
    }

    void watch(QLineEdit* field, std::optional<std::chrono::milliseconds> timeout) {
        m_timeout = timeout;
        if (!timeout && m_portal == nullptr) {
            m_portal = new PortalSettings(this);
            m_portal->follow(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("cursor-blink-timeout"),
                             [this](const QVariant& seconds) {
                                 m_desktop_timeout = caret_blink_timeout(seconds);
                                 // Counting already: from now, with the desktop's timeout.
                                 if (m_idle.isActive() && !m_timeout) m_idle.start(m_desktop_timeout);
                             });
        }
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
        return false;
    }

private:
    void input() {
        if (m_stopped_from) {
            QGuiApplication::styleHints()->setCursorFlashTime(*m_stopped_from);
            m_stopped_from.reset();
        }
        m_idle.start(m_timeout.value_or(m_desktop_timeout));
    }

    void stop() {
        QStyleHints* hints = QGuiApplication::styleHints();
        if (m_stopped_from || hints->cursorFlashTime() == 0) return;
        m_stopped_from = hints->cursorFlashTime();
        hints->setCursorFlashTime(0);  // every field drops its blink timer, caret shown
    }

    QTimer m_idle;
    std::optional<std::chrono::milliseconds> m_timeout;  // given by the program, for tests
    std::chrono::milliseconds m_desktop_timeout = caret_blink_timeout(QVariant());
    PortalSettings* m_portal = nullptr;
    std::optional<int> m_stopped_from;
};

}  // namespace

std::chrono::milliseconds caret_blink_timeout(const QVariant& seconds) {
    bool known = false;
    const int value = seconds.toInt(&known);
    // 0 means no blinking at all; the longest GTK allows is years, a month is as good.
    if (!known || value < 0) return std::chrono::seconds(10);
    return std::chrono::seconds(std::min(value, 30 * 24 * 3600));
}

void stop_blinking_when_idle(QLineEdit* field, std::optional<std::chrono::milliseconds> timeout) {
    static QPointer<CaretBlink> blink;
    if (!blink) blink = new CaretBlink;
    blink->watch(field, timeout);
}

}  // namespace infusotto::qt
