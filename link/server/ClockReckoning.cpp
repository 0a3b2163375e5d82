#include "link/server/ClockReckoning.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace linkserver {

void ClockReckoning::reset() {
    m_soonest.clear();
    m_newestMs = -1;
    m_drift = 0;
    m_base = 0;
    m_fitted = true;
}

void ClockReckoning::take(int64_t ownMs, int64_t arrivalMs) {
    if (m_newestMs >= 0 && ownMs <= m_newestMs) reset();
    m_newestMs = ownMs;
    const int64_t offset = arrivalMs - ownMs;
    const int64_t stretch = ownMs / kStretchMs;
    if (!m_soonest.empty() && m_soonest.back().stretch == stretch) {
        Soonest& s = m_soonest.back();
        if (offset >= s.offsetMs) return;
        s.ownMs = ownMs;
        s.offsetMs = offset;
    } else {
        m_soonest.push_back({stretch, ownMs, offset});
        while (static_cast<int>(m_soonest.size()) > kStretches)
            m_soonest.pop_front();
    }
    m_fitted = false;
}

double ClockReckoning::drift() const {
    if (!m_fitted) fit();
    return m_drift;
}

void ClockReckoning::fit() const {
    m_fitted = true;
    // Relative to the oldest point, so that the products below stay well inside a double's
    // precision over runs of days at a fast clock.
    const double x0 = static_cast<double>(m_soonest.front().ownMs);
    const double y0 = static_cast<double>(m_soonest.front().offsetMs);
    struct P {
        double x, y;
    };
    std::vector<P> hull;
    hull.reserve(m_soonest.size());
    double sumX = 0;
    for (const Soonest& s : m_soonest) {
        const P p{static_cast<double>(s.ownMs) - x0, static_cast<double>(s.offsetMs) - y0};
        sumX += p.x;
        // The lower hull: a point that does not lie below the line from the one before the last
        // to the new one is no support of the lowest lines.
        while (hull.size() >= 2) {
            const P& a = hull[hull.size() - 2];
            const P& b = hull.back();
            if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) > 0) break;
            hull.pop_back();
        }
        hull.push_back(p);
    }
    double slope = 0;
    if (hull.size() >= 2) {
        const double middle = sumX / static_cast<double>(m_soonest.size());
        size_t i = 0;
        while (i + 2 < hull.size() && hull[i + 1].x <= middle)
            ++i;
        slope = (hull[i + 1].y - hull[i].y) / (hull[i + 1].x - hull[i].x);
    }
    slope = std::clamp(slope, -kMaxDrift, kMaxDrift);
    // The line of that slope under every point, touching the lowest.
    double base = hull.front().y - slope * hull.front().x;
    for (const P& p : hull)
        base = std::min(base, p.y - slope * p.x);
    m_drift = slope;
    m_base = y0 + base - slope * x0;
}

int64_t ClockReckoning::at(int64_t nowMs) const {
    if (empty()) return 0;
    if (!m_fitted) fit();
    // nowMs = base + own * (1 + drift) on the line.
    const double own = (static_cast<double>(nowMs) - m_base) / (1 + m_drift);
    return std::max(m_newestMs, static_cast<int64_t>(std::floor(own)));
}

} // namespace linkserver
