#pragma once

#include "common/BolusTimeline.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace OrvexQuelo4 {

// The bolus demands given to one PCA channel, and what followed each. Which bolus answers which
// demand is the channel's bolus timeline's rule: a bolus answers the demands given during it and
// those given shortly before it began. A demand no bolus answered is judged by what the channel's
// flow did after it: a pump may ignore a demand inside the lockout time after its last bolus,
// never one outside it. Nothing here says why a pump gave no bolus; only what the records show.
class PcaDemands {
public:
    // What became of a demand, once its channel has ended.
    enum class Outcome {
        Answered,    // a bolus answered it
        InLockout,   // none followed, and it came inside the lockout time: a pump may ignore it
        NoRise,      // none followed, and the flow did not rise after it
        RiseNoBolus, // none followed, though the flow rose after it: no rise was found as a bolus
        TooLate,     // it came too close to the channel's end for a bolus to be seen
        Undecided,   // none followed, and it came inside the lockout time by the second the run
                     // gave it in, but the run was behind the analyzer then and nothing showed
                     // the second the analyzer took it in: it may have come after the lockout
        NotGiven,    // it never went out to the analyzer (the channel's stop overtook it)
    };
    struct Verdict {
        double seconds = 0; // the channel's time of the demand (s since its start)
        Outcome outcome = Outcome::Answered;
        double basalRate = -1; // ml/h: the basal rate the flow after it is held against: the one
                               // its row sets, else the one the run measured; -1 unknown
        bool basalSet = false; // whether basalRate is the one the row sets
        double peakRate = -1;  // ml/h: the fastest second of the flow after it, up to the next
                               // bolus found; -1 where no such second was recorded whole
        double behind = 0;     // s: how far the run was behind the analyzer's clock when it gave
                               // a demand whose second no answer of the analyzer showed
        int bolus = 0;         // the channel's bolus that answered it (1 the first), 0 for none
        double bolusStart = -1; // where that bolus began on the channel's clock (s)
        QString notGiven;       // why it never went out (NotGiven)
    };
    // A demand given at less than this before the channel's last record is not judged.
    static constexpr double kAnswerSeconds = 5;
    // The flow after a demand is read over this much time, and no further than the next bolus
    // found: that bolus answered another demand.
    static constexpr double kAfterSeconds = 30;
    // A second of flow after a demand is a rise when it is above the basal rate by a tenth and
    // this much (ml/h): more than one step of the analyzer's volume in a second (0.36 ml/h).
    static constexpr double kRiseMargin = 0.5;

    // A demand at the channel's time `seconds` (the second it reached the pump in: from
    // seconds - 1 to seconds), when the lockout after the last bolus lasts until `lockoutUntil`
    // (s; below `seconds` when none runs). It came inside the lockout when that second began
    // before the lockout's end, as a bolus it started would have: a pump begins its bolus at the
    // start of that second, and a bolus begun before the lockout's end fails the test.
    // `lockoutSeconds` is the lockout's length (0 or below: none): the lockout is counted again
    // from the boluses the records show, as they came (see verdicts()).
    void given(double seconds, double lockoutUntil, double lockoutSeconds = 0);
    // What became known of the last demand given once it was sent: the second the analyzer took
    // it in, as what the link had of the channel when it wrote the demand showed (`takenIn`, the
    // channel's time; below 0 when nothing showed it), else how far the run was
    // behind the analyzer's clock as it gave it (`behind`, s). With the second known the demand
    // is placed there (the run may have given it seconds after the second it had seen); without
    // it, a run more than a second behind (kBehindSeconds) may have given it after the lockout's
    // end, and a verdict inside the lockout is not given.
    void answered(double takenIn, double behind);
    // The last demand given never went out to the analyzer, for the reason `why` ("the channel
    // had been stopped before it went out"): it is named not given, answers no bolus and is not
    // judged.
    void notGiven(const QString& why);
    // The channel's records of a collection pass (its live data string), read at the run's clock
    // time `nowMs` (the clock of the run: how long ago the newest record came tells how far
    // behind the analyzer the run is).
    void seen(const QString& data, int64_t nowMs = -1);
    // The run's clock time when the channel's newest record was first seen; -1 before.
    int64_t newestSeenAtMs() const { return m_newestSeenAtMs; }
    // A run behind the analyzer's clock by more than this when it gave a demand may have given it
    // in a later second than the one after the newest record it had seen.
    static constexpr double kBehindSeconds = 1;
    // The channel started again: its demands and records so far are another run's.
    void clear();
    bool any() const { return !m_demands.empty(); }
    // The channel's time of its newest record seen; -1 before the first.
    double lastSeconds() const { return m_timeline.lastSeconds(); }
    // Every demand given, in order, with what became of it by the channel's last record. A demand
    // no bolus answered is inside the lockout when it came, by the channel's records, before the
    // lockout after the newest bolus that began before it had run out: the run's own view when it
    // gave the demand may be older than that bolus (a demand the run gave late started it while
    // the run still counted the lockout of the one before), and the pump rightly ignored a demand
    // in that bolus's pause. The flow
    // after a demand is held against the basal rate its row sets (`setBasalRate`, ml/h), else
    // against the one the run measured (`basalRate`), which counts the boluses the test could
    // not find; below 0 when there is none.
    std::vector<Verdict> verdicts(double basalRate = -1, double setBasalRate = -1) const;
    // Whether a demand at the channel's time `seconds` came inside a lockout that lasts until
    // `lockoutUntil`.
    static bool insideLockout(double seconds, double lockoutUntil) { return seconds - 1 < lockoutUntil; }

    // A verdict in words for the result's row: "Bolus demand at 00:00:30 not answered: no flow
    // rise after it (at most 10.8 ml/h, basal 10.0 ml/h)"; empty for an answered demand and one
    // too late to judge.
    static QString text(const Verdict& verdict);
    // Whether the verdict fails the test: a demand outside the lockout that no bolus answered.
    static bool fails(const Verdict& verdict);
    // A demand given with the window's button and what followed it, for the result's note, in
    // the words a headless run names its demands in: "bolus demand to channel 1: given in second
    // 20 of the channel, answered by bolus 2, which began in second 20" ("..., inside the lockout
    // time: no bolus followed, as a pump may ignore it", "..., not judged: it came less than 5 s
    // before the channel's end"); one that never went out: "bolus demand to channel 1: clicked in
    // second 79 of the channel, not given: ..." with why. No ";": the report takes it for the end
    // of a row.
    static QString account(int testChannel, const Verdict& verdict);

private:
    struct Demand {
        double seconds = 0;
        double lockoutUntil = -1;
        double lockoutSeconds = 0;
        double behind = 0; // s, where nothing showed the second the analyzer took it in
        QString notGiven;  // why it never went out; empty for one that did
    };
    // Where the lockout that a demand may be ignored in ends: the run's own view as it gave the
    // demand, or the lockout after the newest bolus that began before it, whichever ends later.
    static double lockoutUntilOf(const Demand& d, const std::vector<orvex::BolusTimeline::Bolus>& boluses);

    std::vector<Demand> m_demands;
    orvex::BolusTimeline m_timeline;
    int64_t m_newestSeenAtMs = -1;
};

} // namespace OrvexQuelo4
