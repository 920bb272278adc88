/*
 * Keeps a progress value and an urgent mark and broadcasts both on the bus when either changes.
 * Each change sets m_changed and tries to send; without a bus the flag stays set, and connected()
 * sends the state reached by then. The urgent mark is tied to one window at a time, watched
 * through an event filter and its destroyed signal, so activating or destroying that window takes
 * the mark away.
 */
#include "app/qt/desktop/launcher_entry.h"

#include <QDBusMessage>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QVariantMap>
#include <QWidget>
#include <algorithm>

namespace infusotto::qt {

namespace {

const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");

// The desktop entry as the docks name it; Qt keeps the name without ".desktop".
QString application_uri() {
    QString entry = QGuiApplication::desktopFileName();
    if (!entry.endsWith(QLatin1String(".desktop"))) entry += QLatin1String(".desktop");
    return QStringLiteral("application://") + entry;
}

}  // namespace

void LauncherEntry::connected(const QDBusConnection& bus) {
    if (!bus.isConnected()) return;
    m_bus = bus;
    if (m_changed) send();
}

void LauncherEntry::show_progress(double fraction) {
    // Clamped before the comparison: 1.2 after 1.0 is no change and sends nothing. A first 0 does
    // send, since an empty m_progress differs from 0.0, and it makes the bar appear.
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (m_progress == fraction) return;
    m_progress = fraction;
    changed();
}

void LauncherEntry::mark_urgent(QWidget* window) {
    if (window == nullptr) return;
    // The former window is released first, or its activation or end would clear the mark now held
    // for the new one. Moving the mark between windows sends nothing.
    let_go_of_urgent_window();
    m_urgent_window = window;
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, &LauncherEntry::no_longer_urgent);
    if (!m_urgent) {
        m_urgent = true;
        changed();
    }
}

void LauncherEntry::clear() {
    let_go_of_urgent_window();
    if (!m_progress && !m_urgent) return;
    m_progress.reset();
    m_urgent = false;
    changed();
}

void LauncherEntry::let_go_of_urgent_window() {
    if (!m_urgent_window) return;
    m_urgent_window->removeEventFilter(this);
    disconnect(m_urgent_window.data(), &QObject::destroyed, this, &LauncherEntry::no_longer_urgent);
    m_urgent_window = nullptr;
}

// Reached from the destroyed signal and from the activation filter; m_urgent is tested so that a
// mark already cleared sends no second signal.
void LauncherEntry::no_longer_urgent() {
    m_urgent_window = nullptr;
    if (!m_urgent) return;
    m_urgent = false;
    changed();
}

bool LauncherEntry::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate && watched == m_urgent_window.data()) {
        let_go_of_urgent_window();
        no_longer_urgent();
    }
    return false;
}

void LauncherEntry::changed() {
    m_changed = true;
    send();
}

// The whole state each time: a dock that starts late learns it from the next signal.
void LauncherEntry::send() {
    if (!m_bus) return;
    const QString uri = application_uri();
    QDBusMessage update = QDBusMessage::createSignal(
        QStringLiteral("/com/canonical/unity/launcherentry/") + QString::number(qHash(uri)), kInterface,
        QStringLiteral("Update"));
    // With no progress the value is sent as 0.0 and progress-visible as false, so after clear()
    // the bar is hidden and not shown empty.
    const QVariantMap properties = {
        {QStringLiteral("progress"), m_progress.value_or(0.0)},
        {QStringLiteral("progress-visible"), m_progress.has_value()},
        {QStringLiteral("urgent"), m_urgent},
    };
    update << uri << properties;
    // A signal that could not be sent leaves m_changed set, so a later connected() sends the state
    // again.
    if (m_bus->send(update)) m_changed = false;
}

}  // namespace infusotto::qt
