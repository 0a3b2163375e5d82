/*
 * System time is the real time since a shared origin multiplied by one process-wide scale, and
 * waits are divided by that scale to give real milliseconds.
 */
#include "common/Clock.h"

#include <QElapsedTimer>
#include <QTime>
#include <cmath>

namespace orvex {

namespace {

constexpr const char* kScaleSetting = "ORVEX_TIME_SCALE";

// The environment is read once, at the first call; a later change to it shows only in
// scaleSettingProblem.
double& scaleValue() {
    static double value = Clock::scaleOf(qEnvironmentVariable(kScaleSetting)).value_or(1.0);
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

std::optional<double> Clock::scaleOf(const QString& setting) {
    if (setting.trimmed().isEmpty()) return 1.0;
    bool ok = false;
    const double v = setting.toDouble(&ok);
    // NaN would pass both range comparisons, so isfinite has to catch it.
    if (!ok || !std::isfinite(v) || v < kMinScale || v > kMaxScale) return std::nullopt;
    return v;
}

QString Clock::scaleSettingProblem() {
    const QString setting = qEnvironmentVariable(kScaleSetting);
    if (scaleOf(setting)) return QString();
    return QStringLiteral("%1=\"%2\" is not a time scale: it takes a number from %3 to %4 (simulated "
                          "seconds per real second, for runs against the simulator); leave it unset for "
                          "real time")
        .arg(QLatin1String(kScaleSetting), setting, QString::number(kMinScale), QString::number(kMaxScale));
}

void Clock::setScaleForTest(double scale) { scaleValue() = scale > 0 ? scale : 1.0; }

int Clock::toRealMs(int64_t ms) {
    if (ms <= 0)
        return 0;
    // Rounding up keeps a wait from ending early: 50 ms at scale 20 is 2.5, so 3.
    const double real = std::ceil(static_cast<double>(ms) / scale());
    if (real > 2147483647.0)
        return 2147483647;
    return std::max(1, static_cast<int>(real));
}

// The current scale applies to the whole span, so changing it also shifts time already elapsed.
int64_t Clock::elapsedMs() { return static_cast<int64_t>(static_cast<double>(origin().timer.elapsed()) * scale()); }

QDateTime Clock::now() { return origin().start.addMSecs(elapsedMs()); }

// Drops back to 0 at the scaled clock's midnight.
double Clock::timer() {
    const QTime t = now().time();
    return t.msecsSinceStartOfDay() / 1000.0;
}

} // namespace orvex
