#pragma once

#include <QDateTime>
#include <cstdint>

namespace orvex {

// The one clock all timers and waits read. ORVEX_TIME_SCALE (a number, default 1) makes time
// run that many times faster, so that a ten-minute test can run in seconds in the tests and
// the demo; the analyzer simulator is started with the same scale.
class Clock {
public:
    static double scale();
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
