#pragma once

#include "common/BolusTimeline.h"
#include "orvex/RunAnswers.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace orvex::app {

// The bolus demands a PCA run gave its channels, and whether a bolus answered each, by the rule
// the test element judges them by (BolusTimeline): a bolus answers the demands given to its
// channel during it and shortly before it began. A demand is placed on its channel's clock, in
// the second after the channel's newest record when it was given, as the element places it.
class DemandWatch {
public:
    // A demand: the test channel it was given to, and the clock second.
    struct Demand {
        int testChannel = 0;
        int second = 0;
        bool operator==(const Demand&) const = default;
    };

    // The newest records of the run's channels.
    void seen(const std::vector<RunAnswers::Channel>& channels);
    // A demand given to the test channel at the clock second, once the records up to it were seen;
    // `late` when the run gave it only once that second had ended on the channel's clock, and
    // `lateWhy` what held it back, where that was not the run falling behind. `pressedIn`: the
    // second of the channel's clock the press went out in, as the link reckoned it (-1: not
    // known); the records the run had read may trail it.
    void given(int testChannel, int second, bool late = false, const QString& lateWhy = QString(),
               int pressedIn = -1);
    // The seconds the analyzer took the test channel's demands in, in the order given, as what
    // the link had of the channel at each one's write showed them (below 0 where it did not):
    // each such demand is placed there, as the
    // element places it. Seconds of more or fewer demands than were given are not matched up.
    void takenIn(int testChannel, const std::vector<double>& seconds);
    // The demands no bolus start answered, in the order they were given, each at its channel's
    // second: the one after the channel's newest record when it was given, which the result's
    // row of it names too (the second of --trigger, when the run gave it late, is not).
    std::vector<Demand> unanswered() const;
    // A demand given, and what followed it.
    struct Account {
        int testChannel = 0;
        int asked = 0;          // the second --trigger asked for
        int named = 0;          // the channel's second it came in, by the rule the result's rows use
        int number = 0;         // its number among the channel's demands (1 is the first)
        int bolus = 0;          // the channel's bolus that answered it (1 is the first), 0 for none
        double bolusStart = -1; // where that bolus began on the channel's clock (s)
        bool late = false;      // given once the asked second had ended: the run fell behind,
        QString lateWhy;        // or what this says held it back
    };
    // Every demand given, in the order given.
    std::vector<Account> accounts() const;
    // The channel's second the test channel's demand number `n` (0 the first) came in, by the
    // rule accounts() names it by, with the second the analyzer took it in (`takenIn`, below 0
    // where nothing showed it); -1 for no such demand.
    int named(int testChannel, size_t n, double takenIn) const;
    // How many test channels demands were given to.
    int channelsDemanded() const;

    // A demand asked for second `asked` of a test channel, which a press now would bring to the
    // pump in second `pressedIn`, where the channel's LOCKOUT lasts `lockoutSeconds` after each
    // bolus's end. The channel's demand before it was given late (the run fell behind) and
    // started a bolus: had that one been given in its second, this one would have come after
    // that bolus's lockout, and now it comes inside it. Given so, it would test the pump's
    // lockout where it was not asked to, on the run's lateness alone (a pump that answers it
    // fails; one that keeps a shorter pause than the lockout is such a pump). None where it was
    // asked inside the lockout, the demand before was not late, or the records do not show that
    // bolus and no bolus before it gives its length.
    struct LateLockout {
        int askedBefore = 0; // the second asked for the demand before
        int lateBy = 0;      // s: how late that one came
        double until = 0;    // where the lockout after its bolus ends (channel's time, s)
    };
    std::optional<LateLockout> insideALateLockout(int testChannel, int asked, int pressedIn,
                                                  double lockoutSeconds) const;

    // The bolus starts counted by the last record of a channel's live data string; -1 without one.
    static int64_t bolusStarts(const QString& data);
    // The flow samples kept: none. Only the channels' boluses and times are read, and a sample
    // per record of every channel of a long run, whatever its test type, would grow for nothing.
    size_t samplesKept() const;

private:
    struct Channel {
        std::vector<double> given; // the channel's time of each demand (s)
        std::vector<bool> late;    // each demand given after its asked second
        std::vector<QString> lateWhy;
        std::vector<int> asked;     // the second asked for each
        std::vector<int> pressedIn; // the second of the channel's clock each went out in, -1
        BolusTimeline timeline{BolusTimeline::Samples::None};
    };
    std::map<int, Channel> m_channels; // by test channel
    std::vector<Demand> m_order;       // every demand, in the order given
};

} // namespace orvex::app
