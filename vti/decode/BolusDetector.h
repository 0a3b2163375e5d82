#pragma once

#include <QString>
#include <cstdint>

namespace vti {

class ChannelHistory;

// PCA bolus detection over one channel's samples.
//
// The bolus text walks every sample of the channel. Evaluating a sample depends only on the
// samples up to it and on whether it is the last one, so the walk is kept incrementally: the
// samples before the last are committed once, and only the last sample is evaluated afresh on
// each record. That keeps the cost per record flat over a run of any length while giving exactly
// the text a full walk would give.
class BolusDetector {
public:
    // Edge test of sample n: 1 rising edge, -1 falling edge, 0 neither. `referenceRate` is the
    // channel's set rate in mL/h (0 counts as 0.0001); the threshold is twice that rate.
    static int BolusStartEnds(const ChannelHistory& samples, int64_t n, double referenceRate);
    // The reference rate of a channel's edge test, from its settings row: the rate a rise is
    // measured from. For PCA the basal rate; for the other types the row's first field.
    static double referenceRate(const QString& testId, const QString& row);
    // The bolus volume a PCA row asks for on each demand (mL); 0 for the other types and for a
    // row without one.
    static double bolusVolume(const QString& testId, const QString& row);

    // The bolus text of the samples: "number@volume@duration@rate##" per completed bolus, then
    // "^^started^^completed" ("^^0^^0" without a bolus). While a bolus is under way at the last
    // sample, one more part follows: "^^number@volume@duration@rate" of what it has delivered so
    // far, so that a channel stopped in the middle of a bolus still knows that bolus. Call it with
    // the same history as it grows; reset() when the history restarts. `bolusVolume` is the row's
    // bolus volume in mL (0: none): a bolus the analyzer saw in a single second is kept when it
    // delivered at least half of it (see singleSampleIsBolus).
    QString text(const ChannelHistory& samples, double referenceRate, double bolusVolume = 0);
    // The same text in three parts (entries committed for good, the entry of the last sample,
    // "^^started^^completed" with the bolus under way), so that a record can take it in with one
    // copy.
    struct Parts {
        const QString& committed;
        QString last;
        QString counts;
    };
    Parts textParts(const ChannelHistory& samples, double referenceRate, double bolusVolume = 0);
    void reset();

    // Number of the last completed bolus of the last text.
    int64_t lastBolusNumber() const { return m_lastBolusNumber; }
    // Whether the last text counts more bolus starts than ends (a bolus under way).
    bool startsAhead() const { return m_startsAhead; }
    // Where the newest counted bolus of the last text began on the analyzer's clock (1/256 s):
    // the start of its first flowing second, the sample its volume counts from; -1 before the
    // first. A bolus is found a record or two after it began (its rise is judged once a later
    // sample is there), and its lockout is judged from here, not from the record that found it.
    int64_t lastStartTicks() const { return m_lastStartTicks; }

private:
    struct State {
        int64_t state = 0; // 0 idle; >0 inside a bolus; -1 falling edge seen; -2 waiting for flow
        int64_t started = 0;
        int64_t completed = 0;
        int64_t bolusNumber = 0;
        double rate = 0;
        double previousRate = 0;
        int64_t lastRateIndex = 0;
        int64_t riseIndex = -1;
        int64_t startIndex = -1;
        int64_t startTicks = -1; // the time of the start index of the newest bolus begun
        int64_t fallIndex = -1;
        int64_t endIndex = -1;
        int64_t completedStartIndex = -1; // the start index of the newest completed bolus
        // The flow under way has been there since the run's first sample: it is the pump's
        // steady flow until it falls back (a loading dose), and is listed as a bolus only then.
        bool fromStart = false;
    };
    // A bolus rises at sample i: where its volume and duration count from.
    static void begin(State& st, const ChannelHistory& s, int64_t i);
    // The limits of one walk: the edge test's reference rate (mL/h) and the smallest volume a
    // bolus of a single sample must deliver to be kept (1/10000 mL; infinite: never kept).
    struct Limits {
        double referenceRate = 0;
        double singleSampleVolume = 0;
    };
    static Limits limitsOf(double referenceRate, double bolusVolume);
    // Evaluates sample i of a walk whose last sample is n; a completed bolus entry goes to `text`.
    static void evaluate(State& st, const ChannelHistory& s, int64_t i, int64_t n, const Limits& limits,
                         QString& text);
    // Whether a bolus that rose at the state's rise sample and fell at sample i, one evaluated
    // sample later, delivered enough above the flow before it to be a bolus.
    static bool singleSampleIsBolus(const State& st, const ChannelHistory& s, int64_t i,
                                    const Limits& limits);
    // "number@volume@duration@rate" of the bolus the state has just completed.
    static QString endedEntry(const State& st, const ChannelHistory& s);
    // The rate of a bolus (mL/h) over its seconds wholly inside it, from sample `from` to sample
    // `to`. A bolus begins and ends anywhere in the analyzer's second: its first and last flowing
    // seconds hold only part of it (and part of the basal flow or the pause), and counted whole
    // they took up to a second off a bolus of a few seconds, by where in its seconds it fell.
    static double insideRate(const ChannelHistory& s, int64_t from, int64_t to);
    // The entry of the bolus under way at the last sample n, empty when none is.
    static QString underWayEntry(const State& st, const ChannelHistory& s, int64_t n);
    // The entry of a bolus that began in the last seconds, too late for the walk to judge its
    // rise (it waits for the sample after a rise, and the last sample always reads as a fall):
    // the flow of the last seconds rose, as the walk begins a bolus, from a lower flow. Empty
    // when none did. A channel that stops there still lists that bolus, and its seconds are no
    // basal flow. `lastFall` is where the walk's last bolus before the last sample fell.
    static QString risingTailEntry(const State& st, int64_t lastFall, const ChannelHistory& s, int64_t n,
                                   const Limits& limits);
    // The most samples at the end that the walk may not have judged as a rise yet.
    static constexpr int64_t kRisingTailSamples = 3;

    State m_committed;
    QString m_committedText;
    int64_t m_committedUpTo = 0; // samples 1..m_committedUpTo are committed
    int64_t m_lastBolusNumber = 0;
    bool m_startsAhead = false;
    int64_t m_lastStartTicks = -1;
};

} // namespace vti
