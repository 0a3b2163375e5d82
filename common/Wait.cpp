#include "common/Wait.h"

#include "common/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace orvex {

namespace {

// A wait looks at its condition each time its loop has handled what came and is about to sleep,
// and at its deadline. What changes without an event of this thread (the clock itself, for a
// wait without a deadline) is seen by a poll: a short one for a wait without a deadline, whose
// condition may watch the clock, a slow one for the others. A wait that looked only by a short
// poll would wake the program two hundred times a second for as long as it waits.
constexpr int kShortPollMs = 5;
constexpr int kSlowPollMs = 100;

bool pumpUntil(const std::function<bool()>& done, const std::function<bool()>& expired, int deadlineRealMs) {
    if (done()) return true;
    // Each wait has its own loop and its own deadline, so nested waits do not cut each other
    // short.
    QEventLoop loop;
    // Once: a wait that has ended while a wait nested in it still runs must not interrupt the
    // inner one's sleep at every turn. And not from inside its own look: a condition may wait
    // itself (an exchange on a line), and the turns of that wait must not look again.
    bool ended = false;
    bool looking = false;
    const auto look = [&] {
        if (ended || looking) return;
        looking = true;
        const bool over = done() || expired();
        looking = false;
        if (!over) return;
        ended = true;
        loop.quit();
    };
    QMetaObject::Connection turns;
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        turns = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, look);
    QTimer poll;
    poll.setInterval(deadlineRealMs >= 0 && turns ? kSlowPollMs : kShortPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, look);
    poll.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        look();
        // A clock deadline rounded to real milliseconds may come a little early.
        if (!ended) deadline.start(1);
    });
    if (deadlineRealMs >= 0) deadline.start(deadlineRealMs);
    loop.exec(QEventLoop::AllEvents);
    QObject::disconnect(turns);
    return done();
}

} // namespace

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const int64_t deadline = timeoutMs < 0 ? -1 : Clock::elapsedMs() + timeoutMs;
    return pumpUntil(done, [deadline] { return deadline >= 0 && Clock::elapsedMs() >= deadline; },
                     timeoutMs < 0 ? -1 : Clock::toRealMs(timeoutMs));
}

bool waitUntilReal(const std::function<bool()>& done, int realMs) {
    QElapsedTimer timer;
    timer.start();
    return pumpUntil(done, [&] { return realMs >= 0 && timer.elapsed() >= realMs; }, realMs);
}

void waitFor(int ms) {
    if (ms <= 0) return;
    waitUntil([] { return false; }, ms);
}

void pumpEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace orvex
