/*
 * Watches a widget and its current parent through event filters and calls the docking function
 * when the parent resizes or changes.
 */
#include "host/BottomDock.h"

#include <QEvent>
#include <QWidget>

namespace orvex {

BottomDock::BottomDock(QWidget* docked, std::function<void()> dock)
    : QObject(docked), m_docked(docked), m_dock(std::move(dock)) {
    m_docked->installEventFilter(this);
    if (QWidget* parent = m_docked->parentWidget()) parent->installEventFilter(this);
}

bool BottomDock::eventFilter(QObject* watched, QEvent* event) {
    QWidget* parent = m_docked->parentWidget();
    if (watched == m_docked) {
        // The old parent is still set at this point, so this is the moment to stop watching it.
        if (event->type() == QEvent::ParentAboutToChange && parent) parent->removeEventFilter(this);
        if (event->type() == QEvent::ParentChange && parent) {
            parent->installEventFilter(this);
            m_dock();
        }
    } else if (watched == parent && event->type() == QEvent::Resize) {
        m_dock();
    }
    return false;
}

} // namespace orvex
