#pragma once

#include <QElapsedTimer>
#include <cstdint>

namespace orvex::sim {

// The simulator's time: real time since the start, times the scale. Every field the analyzer
// sends is in this simulated time, so a run at scale 100 sends one record per channel every
// 10 real milliseconds, each a second apart in its time field.
class SimClock {
public:
    explicit SimClock(double scale);
    double scale() const { return m_scale; }
    int64_t nowMs() const;
    // Real milliseconds for a span of simulated time (at least 1 for a positive span).
    int toRealMs(int64_t simMs) const;

private:
    double m_scale;
    QElapsedTimer m_elapsed;
};

} // namespace orvex::sim
