#pragma once

#include <cstdint>
#include <deque>

namespace linkserver {

// Where an analyzer channel's clock stands against ours, reckoned from when its records came.
//
// Each record leaves as its second ends or later, never sooner: plotted as its own time against
// (the clock time it came - its own time), the records of a run lie on or above the line of the
// analyzer's clock, the soonest ones on it. The line's slope is how much faster our clock runs
// than the analyzer's (two ordinary crystals differ by up to some 100 ppm; a slower analyzer
// climbs, a faster one falls), so a least offset kept for the whole run ran ahead of a slower
// analyzer by half a second after some 80 minutes.
//
// The soonest record of each stretch of kStretchMs of the channel's clock is kept, for the last
// kStretches stretches; the line is the lowest one under all of them that lies highest at their
// middle (the edge of their lower hull over the middle): records that trail (a busy analyzer, a
// link server held up) lie above it and move it nowhere, and the slope comes from points minutes
// apart, where the jitter of single arrivals is small against the distance. With one stretch
// the slope is 0, the least offset as before.
class ClockReckoning {
public:
    static constexpr int64_t kStretchMs = 5000;
    static constexpr int kStretches = 48;
    // Beyond this the slope is taken as noise, not a clock: a twentieth.
    static constexpr double kMaxDrift = 0.05;

    // A record of `ownMs` on the channel's clock came at `arrivalMs` of ours. A time that does
    // not go on is a run started anew: its clock is reckoned afresh.
    void take(int64_t ownMs, int64_t arrivalMs);
    void reset();
    bool empty() const { return m_newestMs < 0; }
    // The newest record's own time; -1 before the first.
    int64_t newestMs() const { return m_newestMs; }
    // How far the channel's run is at our clock's `nowMs` (ms of its own clock): at least the
    // newest record's time; 0 before the first record.
    int64_t at(int64_t nowMs) const;
    // Our ms per ms of the channel's clock, less 1 (positive: the analyzer's clock is slower).
    double drift() const;

private:
    struct Soonest {
        int64_t stretch = 0; // ownMs / kStretchMs
        int64_t ownMs = 0;
        int64_t offsetMs = 0; // clock time it came - its own time
    };
    // The line, fitted when it is asked for after records changed it: records come by the
    // thousand a second at a fast clock, the line is asked a few times a second.
    void fit() const;

    std::deque<Soonest> m_soonest; // by stretch, oldest first
    int64_t m_newestMs = -1;
    mutable bool m_fitted = true;
    mutable double m_drift = 0;
    mutable double m_base = 0; // the line's offset at own time 0
};

} // namespace linkserver
