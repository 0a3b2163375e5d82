/*
 * Derives simulated time from one elapsed timer started at construction, and converts simulated
 * spans back to real waits.
 */
#include "sim/SimClock.h"

#include <algorithm>
#include <cmath>

namespace orvex::sim {

SimClock::SimClock(double scale) : m_scale(scale > 0 ? scale : 1.0) {
    m_elapsed.start();
}

int64_t SimClock::nowMs() const {
    return static_cast<int64_t>(static_cast<double>(m_elapsed.nsecsElapsed()) * m_scale / 1e6);
}

int SimClock::toRealMs(int64_t simMs) const {
    if (simMs <= 0) return 0;
    // Rounded up so a wait does not end early: 25 ms at scale 10 gives 3.
    return std::max(1, static_cast<int>(std::ceil(static_cast<double>(simMs) / m_scale)));
}

} // namespace orvex::sim
