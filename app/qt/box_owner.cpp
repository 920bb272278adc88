#include "app/qt/box_owner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QStyle>

#include "app/qt/widgets.h"

namespace infusotto::qt {

BoxOwner::BoxOwner() {
    auto* active = dynamic_cast<FormWidget*>(QApplication::activeWindow());
    if (active == nullptr) return;
    m_window = active;
    m_focus = active->focusWidget();
}

BoxOwner::~BoxOwner() {
    if (!m_window || !m_window->isVisible()) return;
    // Not every window manager or compositor hands the focus back to the parent of a
    // closed box (weston leaves none); asking again is harmless where one does.
    m_window->activateWindow();
    if (m_focus && m_focus->window() == m_window) m_focus->setFocus(Qt::ActiveWindowFocusReason);
}

void follow_desktop_button_icons(QMessageBox& box) {
    if (box.style()->styleHint(QStyle::SH_DialogButtonLayout, nullptr, &box) != QDialogButtonBox::GnomeLayout)
        return;
    for (QAbstractButton* button : box.buttons()) button->setIcon(QIcon());
}

}  // namespace infusotto::qt
