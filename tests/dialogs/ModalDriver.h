#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>

class QWidget;

// Drives modal windows that the code under test opens inside its own calls (modal displays and
// message-pumping waits nest event loops). A polling timer runs in whichever loop is current and
// works through a script of steps in order: a step's `ready` is asked on every tick and may look
// at and record what is shown (it must not open anything); once it answers true, the step's
// `act` (clicks that may open a further modal loop) runs from a zero-delay timer, so the polling
// goes on inside any loop that the act opens.
//
// The watchdog: once `limitMs` of real time have passed, the test fails naming the step it was
// waiting for, and every tick from then on cancels every visible window (as Esc does), so that
// the calls under test return instead of hanging.
class ModalDriver : public QObject {
    Q_OBJECT
public:
    struct Step {
        QString name;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    explicit ModalDriver(int limitMs = 60000);
    ~ModalDriver() override;

    ModalDriver& then(QString name, std::function<bool()> ready, std::function<void()> act = {});

    // Whether every step has run, and whether the watchdog had to step in.
    bool finished() const { return m_steps.empty() && m_acting == 0; }
    bool expired() const { return m_expired; }
    QString pendingStep() const { return m_steps.empty() ? QString() : m_steps.front().name; }

    // The visible top-level window of type T, nullptr when none is shown.
    template <class T> static T* shown() {
        for (QWidget* w : topLevels())
            if (auto* t = qobject_cast<T*>(w); t && isShown(w)) return t;
        return nullptr;
    }

private:
    static QList<QWidget*> topLevels();
    static bool isShown(QWidget* w);
    void tick();
    void closeEverything();

    std::deque<Step> m_steps;
    QTimer m_poll;
    QTimer m_watchdog;
    int m_acting = 0;
    bool m_expired = false;
};
