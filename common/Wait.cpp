#include "common/Wait.h"

#include "common/Clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace orvex {

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done())
        return true;
    const int64_t deadline = timeoutMs < 0 ? -1 : Clock::elapsedMs() + timeoutMs;
    // Each wait has its own loop and its own deadline, so nested waits do not cut each other
    // short; a short poll picks up flags set by code that does not post an event.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || (deadline >= 0 && Clock::elapsedMs() >= deadline))
            loop.quit();
    });
    poll.start();
    loop.exec(QEventLoop::AllEvents);
    return done();
}

void waitFor(int ms) {
    const int64_t deadline = Clock::elapsedMs() + ms;
    waitUntil([deadline] { return Clock::elapsedMs() >= deadline; }, -1);
}

void pumpEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace orvex
