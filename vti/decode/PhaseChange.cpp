#include "vti/decode/PhaseChange.h"

#include "common/Trace.h"
#include "vti/decode/BolusDetector.h"
#include "vti/decode/ChannelHistory.h"
#include "vti/decode/FlowArithmetic.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace vti {

namespace {

// The one-second rate of sample a, mL/h.
double rateOf(const ChannelHistory& s, int64_t a) {
    return FlowArithmetic::instFlowRate(s, a, 0, false) / 100;
}

// The primary phase's spread is taken over this many samples before the candidate at most, and
// told from no fewer; the first second (a pump starting up) is left out.
constexpr int64_t kSpreadWindow = 60;
constexpr int64_t kSpreadSamples = 8;
// How many standard deviations of the one-second rates the midpoint must lie off the primary rate.
constexpr double kApart = 4;

} // namespace

bool PhaseChange::ratesTellApart(const ChannelHistory& s, int64_t a, const Rates& r) {
    if (r.primaryVolume <= 0) return true; // nothing else to go by
    const int64_t from = std::max<int64_t>(2, a - kSpreadWindow);
    const int64_t count = a - from;
    if (count < kSpreadSamples) return false;
    double sum = 0;
    double squares = 0;
    for (int64_t k = from; k < a; ++k) {
        const double v = rateOf(s, k);
        sum += v;
        squares += v * v;
    }
    const double mean = sum / static_cast<double>(count);
    const double spread = std::sqrt(std::max(0.0, squares / static_cast<double>(count) - mean * mean));
    return std::abs(r.secondary - r.primary) / 2 > kApart * spread;
}

std::optional<int64_t> PhaseChange::find(const ChannelHistory& s, int64_t& searched, const Rates& r) {
    const int64_t n = s.highest();
    if (r.secondary == r.primary && r.primaryVolume <= 0) return std::nullopt;
    // The edge test judges a second at a time, and one step of the analyzer's volume (1/10000
    // mL) in a second reads 0.36 mL/h: up to half that primary rate, the pump's own primary
    // seconds rise past twice its rate (0.1 to 0.25 mL/h changed in the first seconds, Primary
    // Volume 0.00). Such a phase is told by its rates held over seconds, or by its volume.
    const double oneStepRate = FlowArithmetic::ulFlowRate(256, 1) / 100;
    const bool steep = r.secondary > 2 * r.primary && (r.primaryVolume <= 0 || 2 * r.primary > oneStepRate);
    const double midpoint = (r.primary + r.secondary) / 2;
    const double primaryUnits = r.primaryVolume * 10000;
    auto secondarySide = [&](int64_t k) {
        const double v = rateOf(s, k);
        return r.secondary > r.primary ? v >= midpoint : v <= midpoint;
    };
    auto heldCrossing = [&](int64_t a) {
        if (a < 2 || r.secondary == r.primary || secondarySide(a - 1)) return false;
        for (int64_t k = a; k < a + kHeldSeconds; ++k)
            if (!secondarySide(k)) return false;
        return true;
    };
    // An edge test whose arithmetic fails (a corrupt record near the sample) finds no edge there;
    // the search goes on with the next sample rather than failing every later record.
    auto guarded = [&](int64_t a, auto test) {
        try {
            return test(a);
        } catch (...) {
            mTrace::Trace(QStringLiteral("Primary end search skipped sample :: ") + QString::number(a));
            return false;
        }
    };
    for (int64_t a = searched + 1; a <= n; ++a) {
        if (steep) {
            // The last sample is judged again as the last with the next record.
            if (a >= 3 &&
                guarded(a, [&](int64_t k) { return BolusDetector::BolusStartEnds(s, k, r.primary) == 1; }))
                return a;
            if (a < n) searched = a;
            continue;
        }
        const bool byRates = guarded(a, [&](int64_t k) { return ratesTellApart(s, k, r); });
        if (!byRates && primaryUnits > 0 && static_cast<double>(s.volume(a)) >= primaryUnits) return a;
        if (byRates && a + kHeldSeconds - 1 > n) break; // its hold is not over yet
        if (byRates && guarded(a, heldCrossing)) return a;
        searched = a;
    }
    return std::nullopt;
}

PhaseChange::Boundary PhaseChange::boundary(const ChannelHistory& s, int64_t change, double primaryVolume) {
    const double units = primaryVolume * 10000;
    for (int64_t k = change; k >= std::max<int64_t>(1, change - 1); --k) {
        const auto v0 = static_cast<double>(s.volume(k - 1));
        const auto v1 = static_cast<double>(s.volume(k));
        if (!(units > v0 && units <= v1)) continue;
        const auto t0 = static_cast<double>(s.time(k - 1));
        return {primaryVolume, (t0 + primaryEndInSecond(s, k, units)) / 256};
    }
    const int64_t b = std::max<int64_t>(0, change - 1);
    return {static_cast<double>(s.volume(b)) / 10000, static_cast<double>(s.time(b)) / 256};
}

double PhaseChange::primaryEndInSecond(const ChannelHistory& s, int64_t k, double units) {
    const auto v0 = static_cast<double>(s.volume(k - 1));
    const auto v1 = static_cast<double>(s.volume(k));
    const double span = static_cast<double>(s.time(k) - s.time(k - 1));
    // The mean rate (units a tick) from sample `from` to sample `to`; 0 where it cannot be told.
    auto rate = [&](int64_t from, int64_t to) {
        const auto ticks = static_cast<double>(s.time(to) - s.time(from));
        return ticks > 0 ? static_cast<double>(s.volume(to) - s.volume(from)) / ticks : 0.0;
    };
    // The pump ran its primary rate up to the end and its secondary rate after it. Each side
    // places the end: the primary rate from the volume still to go, the secondary one from the
    // volume past the end. A volume counts in whole units, so each place is as sure as its rate is
    // high: weighed by the square of the rate, the side that delivers more of the second decides
    // (1 to 300 ml/h: the volume past the end, nearly all of the second's; one rate for the whole
    // second put the end up to a second early and read the secondary rate 6 % low).
    const double before = k >= 2 ? rate(std::max<int64_t>(0, k - 1 - kRateWindow), k - 1) : 0.0;
    const double after = k < s.highest() ? rate(k, std::min(s.highest(), k + kRateWindow)) : 0.0;
    double weights = 0;
    double place = 0;
    if (before > 0) {
        weights += before * before;
        place += before * before * ((units - v0) / before);
    }
    if (after > 0) {
        weights += after * after;
        place += after * after * (span - (v1 - units) / after);
    }
    // Neither side known: the second taken at one rate.
    if (weights == 0) return (units - v0) / (v1 - v0) * span;
    return std::clamp(place / weights, 0.0, span);
}

} // namespace vti
