#include "common/FPeriodicTimer.h"

#include "common/Clock.h"
#include "common/Guard.h"

#include <QPointer>

FPeriodicTimer::FPeriodicTimer(QObject* parent) : QObject(parent) {
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // A handler may end the timer's owner (the window closed in a tick).
        QPointer<FPeriodicTimer> alive(this);
        ++m_ticking;
        emit Timer();
        if (alive) --m_ticking;
    });
}

void FPeriodicTimer::StartTimer(int iTimeOut) {
    // The window timer this stands in for takes 0..65535 ms. Another interval is traced and
    // the former one stays; the timer is enabled all the same and without an interval never
    // ticks.
    if (iTimeOut < 0 || iTimeOut > 65535)
        orvex::traceError("OrvexQuelo4.FTimer.StartTimer", QStringLiteral("Invalid property value"), __LINE__);
    else
        m_interval = iTimeOut;
    // An interval of 0 is a timer that never ticks, also when it was running before.
    if (m_interval > 0)
        m_timer.start(orvex::Clock::toRealMs(m_interval));
    else
        m_timer.stop();
}

void FPeriodicTimer::StopTimer() { m_timer.stop(); }
