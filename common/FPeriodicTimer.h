#pragma once

#include <QObject>
#include <QTimer>

// The plug-in's periodic timer (the plug-in calls it FTimer): raises Timer every interval
// until stopped.
class FPeriodicTimer : public QObject {
    Q_OBJECT
    // Read by name where the timer's type is not at hand (the host program drives the window).
    Q_PROPERTY(int interval READ interval)
    Q_PROPERTY(bool running READ isRunning)
    Q_PROPERTY(bool ticking READ isTicking)
    Q_PROPERTY(int remainingRealMs READ remainingRealMs)
public:
    explicit FPeriodicTimer(QObject* parent = nullptr);

    void StartTimer(int iTimeOut);
    void StopTimer();
    bool isRunning() const { return m_timer.isActive(); }
    int interval() const { return m_interval; }
    // Whether a tick is under way: Timer's handlers run (and may let the event loop run).
    bool isTicking() const { return m_ticking > 0; }
    // Real milliseconds until the next tick is due: 0 when it is, -1 when the timer is stopped.
    int remainingRealMs() const { return m_timer.remainingTime(); }

signals:
    void Timer();

private:
    QTimer m_timer;
    int m_interval = 0;  // 0: never set, the timer cannot tick
    int m_ticking = 0;
};
