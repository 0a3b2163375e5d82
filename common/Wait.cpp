#include "common/Wait.h"

#include "common/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace orvex {

namespace {

bool pumpUntil(const std::function<bool()>& done, const std::function<bool()>& expired) {
    if (done()) return true;
    // Each wait has its own loop and its own deadline, so nested waits do not cut each other
    // short; a short poll picks up flags set by code that does not post an event.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || expired()) loop.quit();
    });
    poll.start();
    loop.exec(QEventLoop::AllEvents);
    return done();
}

} // namespace

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const int64_t deadline = timeoutMs < 0 ? -1 : Clock::elapsedMs() + timeoutMs;
    return pumpUntil(done, [deadline] { return deadline >= 0 && Clock::elapsedMs() >= deadline; });
}

bool waitUntilReal(const std::function<bool()>& done, int realMs) {
    QElapsedTimer timer;
    timer.start();
    return pumpUntil(done, [&] { return realMs >= 0 && timer.elapsed() >= realMs; });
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
