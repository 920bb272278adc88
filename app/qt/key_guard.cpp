/*
 * Drops typed events bound for a held window by filtering them at the application object, before
 * the receiving widget gets them. hold() gives the window a deadline and installs the filter, so
 * the application must already exist; eventFilter() checks the deadlines, and a single-shot timer
 * has tidy() prune them and finally remove the filter.
 */
#include "app/qt/key_guard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace infusotto::qt {

namespace {

// What typing reaches a window by: keys, the shortcuts and access keys they trigger, and
// the text an input method commits.
bool typed(const QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

}  // namespace

KeyGuard::KeyGuard(Clock clock) : m_clock(std::move(clock)) {
    m_tidy = new QTimer(this);
    m_tidy->setSingleShot(true);
    connect(m_tidy, &QTimer::timeout, this, &KeyGuard::tidy);
}

KeyGuard::~KeyGuard() {
    if (m_installed && QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
}

std::chrono::steady_clock::time_point KeyGuard::now() const {
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

void KeyGuard::hold(QWidget* window) {
    const auto until = now() + kHold;
    // Holding a window again extends its one entry rather than adding a second.
    auto it = std::find_if(m_held.begin(), m_held.end(), [window](const Held& h) { return h.window == window; });
    if (it != m_held.end())
        it->until = until;
    else
        m_held.push_back({window, until});
    if (!m_installed) {
        QCoreApplication::instance()->installEventFilter(this);
        m_installed = true;
    }
    m_tidy->start(kHold);
}

// The filter sees every event of the application while a window is held, so it goes as
// soon as none is.
void KeyGuard::tidy() {
    const auto at = now();
    // A window destroyed while held leaves a null QPointer, so its entry goes too.
    std::erase_if(m_held, [at](const Held& h) { return h.window.isNull() || h.until <= at; });
    if (!m_held.empty()) {
        const auto last = std::max_element(m_held.begin(), m_held.end(),
                                           [](const Held& a, const Held& b) { return a.until < b.until; });
        // Rounded up, so 300.4 ms left waits 301 ms and not 300, which would end before the
        // deadline.
        m_tidy->start(std::chrono::ceil<std::chrono::milliseconds>(last->until - at));
        return;
    }
    QCoreApplication::instance()->removeEventFilter(this);
    m_installed = false;
}

bool KeyGuard::eventFilter(QObject* receiver, QEvent* event) {
    // The widget check must precede the cast below, since the filter also sees receivers that
    // aren't widgets.
    if (!typed(event) || !receiver->isWidgetType()) return false;
    const QWidget* window = static_cast<QWidget*>(receiver)->window();
    const auto at = now();
    // Held at 5000 ms, a window loses a key at 5999 and gets one at 6000.
    return std::any_of(m_held.begin(), m_held.end(),
                       [window, at](const Held& h) { return h.window == window && at < h.until; });
}

}  // namespace infusotto::qt
