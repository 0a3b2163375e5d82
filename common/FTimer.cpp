#include "common/FTimer.h"

#include "common/Clock.h"

FTimer::FTimer(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FTimer::onTick);
}

void FTimer::StartTimer() { m_timer.start(orvex::Clock::toRealMs(m_timeOut)); }

void FTimer::StopTimer() { m_timer.stop(); }

void FTimer::onTick() {
    // Already stopped (single shot), so a handler may start it again.
    emit TimeOut();
}
