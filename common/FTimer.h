#pragma once

#include <QObject>
#include <QTimer>

// The one-shot timer of the link server and the instrument library: after each StartTimer it
// raises TimeOut once, when the time-out has elapsed, unless stopped first. The timer is
// already stopped when TimeOut is raised, so a handler may start it again.
class FTimer : public QObject {
    Q_OBJECT
public:
    explicit FTimer(QObject* parent = nullptr);

    void setTimeOut(int ms) { m_timeOut = ms; }
    int timeOut() const { return m_timeOut; }
    void StartTimer();
    void StopTimer();
    bool isRunning() const { return m_timer.isActive(); }

signals:
    void TimeOut();

private:
    void onTick();
    QTimer m_timer;
    int m_timeOut = 900;
};
