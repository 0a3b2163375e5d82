#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

namespace orvex {

// The one clock all timers and waits read. ORVEX_TIME_SCALE (a number, default 1) makes time
// run that many times faster, so that a ten-minute test can run in seconds in the tests and
// the demo; the analyzer simulator is started with the same scale.
class Clock {
public:
    // The scales ORVEX_TIME_SCALE may give: from a thousandth of real time to a hundred thousand
    // times faster.
    static constexpr double kMinScale = 0.001;
    static constexpr double kMaxScale = 100000;

    static double scale();
    // The scale a setting's text gives: a plain number from kMinScale to kMaxScale; nothing for
    // any other text (not a number, 0, negative, out of range). An unset or empty setting is 1.
    static std::optional<double> scaleOf(const QString& setting);
    // Why ORVEX_TIME_SCALE cannot be taken, naming its text and the range; empty when it can.
    // The clock runs at real time under such a setting: a program that runs tests refuses it
    // before a test starts, rather than run at a pace nobody asked for.
    static QString scaleSettingProblem();
    static void setScaleForTest(double scale);

    // Real milliseconds for a span of system time (at least 1 for a positive span).
    static int toRealMs(int64_t ms);
    // Milliseconds of system time elapsed since the process first read the clock.
    static int64_t elapsedMs();
    // The system's "now": the real start time plus the scaled elapsed time.
    static QDateTime now();
    // Seconds since midnight, as the original's Timer function gives them.
    static double timer();
};

} // namespace orvex
