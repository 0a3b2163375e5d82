#pragma once

#include <cstdint>
#include <optional>

namespace vti {

class ChannelHistory;

// Where a Dual Flow pump leaves its primary rate for its secondary one, and where its primary
// phase ends. A pump goes over once it delivered its primary volume; a second's reading that
// strays past the midpoint of two close rates is noise, not the change. So the change is found:
// - for a secondary rate more than twice the primary, by the rising-edge test (for a primary rate
//   the analyzer's one-second steps can show: above 0.18 mL/h where the row gives a primary volume);
// - where the spread of the primary phase's one-second rates is small against the distance of
//   the two set rates, at the first sample of a crossing of their midpoint that holds for
//   kHeldSeconds samples (the one before on the primary side);
// - otherwise (close rates, a noisy pump, a phase too short to tell its spread) at the first
//   sample whose volume reaches the row's primary volume.
class PhaseChange {
public:
    struct Rates {
        double primary = 0;       // mL/h
        double secondary = 0;     // mL/h
        double primaryVolume = 0; // mL; 0 when the row gives none
    };
    // The end of the primary phase: its volume (mL) and the seconds since the start.
    struct Boundary {
        double volume = 0;
        double seconds = 0;
    };

    static constexpr int64_t kHeldSeconds = 3;

    // The first sample of the secondary phase, searched after `searched` up to the newest sample.
    // `searched` moves on over the samples whose verdict is final; a crossing whose hold is not
    // yet over is judged again with the next samples.
    static std::optional<int64_t> find(const ChannelHistory& s, int64_t& searched, const Rates& rates);

    // The end of the primary phase before the change found at sample `change`: the point inside
    // the change's second (or the one before it) where the row's primary volume was reached,
    // placed from the rates on either side (primaryEndInSecond), or else the sample before the
    // change. Volume and time belong to the same point, so the phase rates from it are true rates.
    static Boundary boundary(const ChannelHistory& s, int64_t change, double primaryVolume);

    // Where the row's primary volume (`units`, 1/10000 mL) was reached inside the second before
    // sample k, in ticks from its start: from the rates on either side of that second.
    static double primaryEndInSecond(const ChannelHistory& s, int64_t k, double units);
    // The rates on either side are the mean over up to this many samples.
    static constexpr int64_t kRateWindow = 30;

    // Whether the change of rate can be told from the one-second rates before sample `a`.
    static bool ratesTellApart(const ChannelHistory& s, int64_t a, const Rates& rates);
};

} // namespace vti
