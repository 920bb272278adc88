/*
 * Switches the application palette between the desktop's dark style and the one in place before
 * it. The constructor subscribes to the portal's change signal and asks for the current value
 * without blocking; both the signal and the answer end in follow(), which alone decides and swaps.
 * The saved palette doubles as the state: it is held exactly while dark is on.
 */
#include "app/qt/appearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace infusotto::qt {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
constexpr uint kPreferDark = 1;  // 0 no preference, 2 prefer light

// Read answers a variant in a variant (older portals) or a plain one.
QVariant unwrapped(QVariant value) {
    // A loop rather than one step, because the two kinds of portal differ in how many layers they
    // add. A value that is already plain passes through untouched.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

}  // namespace

QPalette dark_palette() {
    const QColor window(0x35, 0x35, 0x35);
    const QColor text(0xee, 0xee, 0xec);
    const QColor dimmed(0x91, 0x91, 0x90);
    QPalette dark(QColor(0x3a, 0x3a, 0x3a), window);  // bevels worked out from the button colour
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::ToolTipBase, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, dimmed);
    dark.setColor(QPalette::BrightText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, QColor(0x35, 0x84, 0xe4));
    dark.setColor(QPalette::LinkVisited, QColor(0x1b, 0x6a, 0xcb));
    // setColor without a group fills every group, so the dimmed disabled colours must come after
    // the calls above or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, dimmed);
    return dark;
}

Appearance::Appearance() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // The slot's argument types are found by name, and this one's name is known only once
    // the type is registered.
    qRegisterMetaType<QDBusVariant>();
    // Subscribing before reading leaves no gap: a change made while the read is under way still
    // arrives as a signal.
    bus.connect(kPortal, kPath, kSettings, QStringLiteral("SettingChanged"), this,
                SLOT(setting_changed(QString,QString,QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kPortal, kPath, kSettings, QStringLiteral("Read"));
    read << kAppearance << kColorScheme;
    // The watcher is a child of this object, so an answer that comes after destruction finds no
    // one to call. Once finished it is released with deleteLater, since it is still emitting its
    // own signal.
    auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError()) follow(reply.value().variant());  // no portal, no setting: as it is
        call->deleteLater();
    });
}

Appearance::~Appearance() {
    if (m_light) QApplication::setPalette(*m_light);
}

void Appearance::setting_changed(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group == kAppearance && key == kColorScheme) follow(value.variant());
}

void Appearance::follow(const QVariant& color_scheme) {
    const QVariant scheme = unwrapped(color_scheme);
    bool known = false;
    // A value that does not convert to a number counts as not dark, as do 0 and 2.
    const bool dark = scheme.toUInt(&known) == kPreferDark && known;
    // Lets only real changes through. Were 1 to arrive twice, the second pass would save the dark
    // palette as the light one; a 2 with nothing saved would dereference an empty optional.
    if (dark == this->dark()) return;
    if (dark) {
        m_light = QApplication::palette();
        QApplication::setPalette(dark_palette());
    } else {
        QApplication::setPalette(*m_light);
        m_light.reset();
    }
}

}  // namespace infusotto::qt
