#include "ModalDriver.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QWidget>
#include <gtest/gtest.h>

ModalDriver::ModalDriver(int limitMs) {
    m_poll.setInterval(10);
    connect(&m_poll, &QTimer::timeout, this, &ModalDriver::tick);
    m_poll.start();
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        m_expired = true;
        ADD_FAILURE() << "the windows did not get through the script; waiting for: "
                      << pendingStep().toStdString();
        m_steps.clear();
        closeEverything();
    });
    m_watchdog.start(limitMs);
}

ModalDriver::~ModalDriver() = default;

ModalDriver& ModalDriver::then(QString name, std::function<bool()> ready, std::function<void()> act) {
    m_steps.push_back({std::move(name), std::move(ready), std::move(act)});
    return *this;
}

QList<QWidget*> ModalDriver::topLevels() {
    return QApplication::topLevelWidgets();
}

bool ModalDriver::isShown(QWidget* w) {
    return w->isVisible() && !w->isHidden();
}

void ModalDriver::tick() {
    if (m_expired) {
        closeEverything();
        return;
    }
    if (m_steps.empty() || m_acting > 0) return;
    Step& step = m_steps.front();
    if (step.ready && !step.ready()) return;
    std::function<void()> act = std::move(step.act);
    m_steps.pop_front();
    if (!act) return;
    ++m_acting;
    QPointer<ModalDriver> self(this);
    QTimer::singleShot(0, this, [self, act] {
        // The act may open a modal loop of its own: the driver is free again as soon as the act
        // has started, so that the next step is looked for inside that loop.
        if (self) --self->m_acting;
        act();
    });
}

void ModalDriver::closeEverything() {
    // Each window is left the way Esc leaves it: the windows' own cancel paths run, so that a
    // caller that shows a window again after a plain close does not keep doing so.
    for (QWidget* w : topLevels())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && isShown(w)) dialog->reject();
}
