#include "app/qt/desktop/box_owner.h"

#include <QApplication>

#include "app/qt/widgets.h"

namespace infusotto::qt {

namespace {

QPointer<QWidget> g_clicked;  // the button whose click is being handled, if any

}  // namespace

BoxOwner::Clicked::Clicked(QWidget* button) : m_outer(g_clicked) { g_clicked = button; }

BoxOwner::Clicked::~Clicked() { g_clicked = m_outer; }

BoxOwner::BoxOwner() {
    if (auto* active = dynamic_cast<FormWidget*>(QApplication::activeWindow())) {
        m_window = active;
        m_focus = active->focusWidget();
        m_had_active = true;
    } else if (g_clicked) {
        m_window = dynamic_cast<FormWidget*>(g_clicked->window());
        if (m_window) m_focus = g_clicked;
    }
}

BoxOwner::~BoxOwner() {
    // The focus goes back where it was: nowhere, while the desktop had it elsewhere.
    if (!m_window || !m_window->isVisible() || !m_had_active) return;
    // Not every window manager or compositor hands the focus back to the parent of a
    // closed box (weston leaves none); asking again is harmless where one does.
    m_window->activateWindow();
    if (m_focus && m_focus->window() == m_window) m_focus->setFocus(Qt::ActiveWindowFocusReason);
}

}  // namespace infusotto::qt
