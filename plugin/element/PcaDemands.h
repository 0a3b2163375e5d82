#pragma once

#include <QString>
#include <vector>

namespace OrvexQuelo4 {

// The bolus demands given to one PCA channel, and what followed each: a demand is answered by
// the first bolus start counted after it that answers no earlier demand. A demand no bolus
// answered is judged by what the channel's flow did after it: a pump may ignore a demand inside
// the lockout time after its last bolus, never one outside it. Nothing here says why a pump gave
// no bolus; only what the records show.
class PcaDemands {
public:
    // What became of a demand, once its channel has ended.
    enum class Outcome {
        Answered,   // a bolus start followed it
        InLockout,  // none followed, and it came inside the lockout time: a pump may ignore it
        NoRise,     // none followed, and the flow did not rise after it
        RiseNoBolus,// none followed, though the flow rose after it: no rise was found as a bolus
        TooLate,    // it came too close to the channel's end for a bolus to be seen
    };
    struct Verdict {
        double seconds = 0; // the channel's time of the demand (s since its start)
        Outcome outcome = Outcome::Answered;
        double basalRate = 0; // ml/h: the flow in the time before the demand
        double peakRate = 0;  // ml/h: the fastest second of the flow after it
    };
    // A demand given at less than this before the channel's last record is not judged.
    static constexpr double kAnswerSeconds = 5;
    // The flow before a demand is read over this much time, the flow after it over this much.
    static constexpr double kBeforeSeconds = 30;
    static constexpr double kAfterSeconds = 30;

    // A demand at the channel's time `seconds`, when the lockout after the last bolus lasts
    // until `lockoutUntil` (s; below `seconds` when none runs).
    void given(double seconds, double lockoutUntil);
    // The channel's newest record as the run saw it: its time, its volume (ml) and the bolus
    // starts counted by it (-1: unknown).
    void seen(double seconds, double volume, long starts);
    bool any() const { return !m_demands.empty(); }
    // Every demand given, in order, with what became of it by the channel's last record.
    std::vector<Verdict> verdicts() const;

    // A verdict in words for the result's row: "Bolus demand at 00:00:30 not answered: no flow
    // rise after it (at most 10.0 ml/h, basal 10.0 ml/h)"; empty for an answered demand and one
    // too late to judge.
    static QString text(const Verdict& verdict);
    // Whether the verdict fails the test: a demand outside the lockout that no bolus answered.
    static bool fails(const Verdict& verdict);

private:
    struct Sample {
        double seconds = 0;
        double volume = 0;
    };
    struct Demand {
        double seconds = 0;
        double lockoutUntil = -1;
        bool answered = false;
    };
    std::vector<Demand> m_demands;
    std::vector<Sample> m_samples;
    long m_starts = -1; // the starts counted by the last record seen
};

} // namespace OrvexQuelo4
