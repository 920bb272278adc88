/*
 * Feeds a shared rule with what the user does to the registered windows and blocks the typing it
 * refuses. opened() and closed() keep the map of windows and the rule in step, and the answer of
 * opens_behind() is of the sort opened() takes as `behind`. While the rule guards a window, an
 * application-wide event filter sorts events into typing, pointer presses and activations, finds
 * the window each belongs to and passes it on under that window's kind.
 */
#include "app/qt/desktop/key_guard.h"

#include <QApplication>
#include <QEvent>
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

bool pointer_pressed(const QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

KeyRule::Desktop platform_desktop() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ? KeyRule::Desktop::ActivatesNewWindows
                                                                                : KeyRule::Desktop::UserActivates;
}

}  // namespace

// m_rule is built from m_options, so m_options has to stay declared before it.
KeyGuard::KeyGuard(Options options)
    : m_options(std::move(options)), m_rule(m_options.desktop.value_or(platform_desktop())) {}

KeyGuard::~KeyGuard() {
    if (m_installed && QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
}

KeyRule::Time KeyGuard::now() const {
    const auto at = m_options.clock ? m_options.clock() : std::chrono::steady_clock::now();
    return std::chrono::duration_cast<KeyRule::Time>(at.time_since_epoch());
}

// With no active window the kind stays empty, which is how the rule learns that none of the
// application's windows is active.
bool KeyGuard::opens_behind(const QWidget* active) const {
    std::optional<FormKind> kind;
    for (const auto& [k, window] : m_windows)
        if (active != nullptr && window == active) kind = k;
    // An active window that is not one of the rule's (a message box) is the user's too.
    if (active != nullptr && !kind) return false;
    return m_rule.opens_behind(kind);
}

// One window is held per kind: opening a second of the same kind replaces the first, whose events
// then pass unjudged.
void KeyGuard::opened(FormKind kind, QWidget* window, bool behind) {
    m_windows[kind] = window;
    m_rule.opened(kind, behind, now());
    watch_while_guarded();
}

void KeyGuard::closed(FormKind kind) {
    m_windows.erase(kind);
    m_rule.closed(kind);
    watch_while_guarded();
}

// Has to run after a change to the rule that can start or end a guard; m_installed keeps a
// repeated call from installing or removing the filter twice.
void KeyGuard::watch_while_guarded() {
    const bool wanted = m_rule.any_guarded();
    if (wanted == m_installed) return;
    if (wanted)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
    m_installed = wanted;
}

void KeyGuard::chosen(const QWidget* window) {
    for (const auto& [kind, judged] : m_windows)
        if (judged == window) m_rule.chosen(kind);
}

bool KeyGuard::eventFilter(QObject* receiver, QEvent* event) {
    const bool key = typed(event);
    const bool pointer = !key && pointer_pressed(event);
    const bool activation = event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate;
    // Qt delivers input to the native window object too, before the widget; taking widgets alone
    // keeps that delivery from being judged as well.
    if ((!key && !pointer && !activation) || !receiver->isWidgetType()) return false;
    QWidget* window = static_cast<QWidget*>(receiver)->window();
    // Qt sends activation changes to a window's children as well; only the window's own is passed
    // on, so one change is not told many times.
    if (activation && receiver != window) return false;
    const auto it =
        std::find_if(m_windows.begin(), m_windows.end(), [window](const auto& w) { return w.second == window; });
    if (it == m_windows.end() || !m_rule.guarded(it->first)) return false;
    const FormKind kind = it->first;

    if (pointer) {
        m_rule.chosen(kind);
    } else if (activation) {
        if (event->type() == QEvent::WindowActivate)
            m_rule.activated(kind);
        else
            m_rule.deactivated(kind);
    } else {
        // Everything typed except a release counts as a press here, a committed text or a shortcut
        // included.
        switch (m_rule.key(kind, event->type() != QEvent::KeyRelease, now())) {
        case KeyRule::Verdict::Take:
            break;
        case KeyRule::Verdict::SwallowAndRing:
            if (m_options.bell)
                m_options.bell();
            else
                QApplication::beep();
            return true;
        case KeyRule::Verdict::Swallow:
            return true;
        }
    }
    // The event may have ended the last guard, and then the filter goes at once. Returning false
    // lets the event reach its widget.
    watch_while_guarded();
    return false;
}

}  // namespace infusotto::qt
