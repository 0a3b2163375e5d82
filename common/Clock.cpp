#include "common/Clock.h"

#include <QElapsedTimer>
#include <QTime>
#include <cmath>

namespace orvex {

namespace {

double& scaleValue() {
    static double value = [] {
        bool ok = false;
        const double v = qEnvironmentVariable("ORVEX_TIME_SCALE").toDouble(&ok);
        return ok && v > 0 ? v : 1.0;
    }();
    return value;
}

struct Origin {
    QElapsedTimer timer;
    QDateTime start;
    Origin() {
        timer.start();
        start = QDateTime::currentDateTime();
    }
};

Origin& origin() {
    static Origin o;
    return o;
}

} // namespace

double Clock::scale() { return scaleValue(); }

void Clock::setScaleForTest(double scale) { scaleValue() = scale > 0 ? scale : 1.0; }

int Clock::toRealMs(int64_t ms) {
    if (ms <= 0)
        return 0;
    const double real = std::ceil(static_cast<double>(ms) / scale());
    if (real > 2147483647.0)
        return 2147483647;
    return std::max(1, static_cast<int>(real));
}

int64_t Clock::elapsedMs() { return static_cast<int64_t>(static_cast<double>(origin().timer.elapsed()) * scale()); }

QDateTime Clock::now() { return origin().start.addMSecs(elapsedMs()); }

double Clock::timer() {
    const QTime t = now().time();
    return t.msecsSinceStartOfDay() / 1000.0;
}

} // namespace orvex
