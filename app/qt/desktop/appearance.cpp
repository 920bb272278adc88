/*
 * Swaps the application's palette for a dark one while the desktop prefers dark, and puts the
 * earlier one back afterwards. From Qt 6.5 the style hints give the scheme and signal its changes;
 * before that the settings portal calls back. Both routes end in follow(), where the saved palette
 * doubles as the record of being dark.
 */
#include "app/qt/desktop/appearance.h"

#include <QApplication>
#include <QStyleHints>

#include "app/qt/desktop/portal_settings.h"

namespace infusotto::qt {

#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
namespace {

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
constexpr uint kPreferDark = 1;  // 0 no preference, 2 prefer light

}  // namespace
#endif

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
    // setColor without a group writes all groups, so the disabled shades must come after the
    // general ones.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, dimmed);
    return dark;
}

Appearance::Appearance() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    QStyleHints* hints = QGuiApplication::styleHints();
    // The signal reports only later changes, so the current scheme is applied first; an unknown
    // one counts as not dark.
    follow(hints->colorScheme() == Qt::ColorScheme::Dark);
    connect(hints, &QStyleHints::colorSchemeChanged, this,
            [this](Qt::ColorScheme scheme) { follow(scheme == Qt::ColorScheme::Dark); });
#else
    auto* portal = new PortalSettings(this);
    portal->follow(kAppearance, kColorScheme, [this](const QVariant& scheme) {
        bool known = false;
        // toUInt sets known, so it must stand left of the &&; a value that does not convert counts
        // as not dark.
        follow(scheme.toUInt(&known) == kPreferDark && known);
    });
#endif
}

Appearance::~Appearance() {
    if (m_light) QApplication::setPalette(*m_light);
}

void Appearance::follow(bool dark) {
    // A repeated dark report would otherwise save the dark palette as the one to restore. This
    // also ensures m_light holds a value in the else branch.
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
