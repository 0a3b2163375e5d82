#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <vector>

namespace orvex {

// The boluses of one PCA channel on the channel's own clock, and its samples at the analyzer's
// resolution, as its live records tell them; and which bolus demands those boluses answer.
//
// A pump answers a demand with a bolus, and ignores a demand while it delivers one: a bolus
// answers the demands given during it and the last demand given before it began, since the bolus
// before it, with those given shortly before that one (a double press, kResponseSeconds), when it
// began within answerLagSeconds() of that demand. An earlier demand since the bolus before was not
// answered by it: the pump ignored that demand, and a later one started the bolus; nor was a
// demand long before it: the pump ignored that one too, and gave the bolus by itself. The
// plug-in's judgement and the headless run's note both match demands by this one rule.
class BolusTimeline {
public:
    struct Bolus {
        double start = 0; // the start of its first flowing second (s)
        double end = -1;  // the end of its last flowing second (s); -1 while under way
    };
    struct Sample {
        double seconds = 0;
        double volume = 0; // ml since the start, unrounded where the record gives it
    };
    // Demands this close before the last one before a bolus are one request with it.
    static constexpr double kResponseSeconds = 5;
    // A bolus answers the last demand before it only when it began at most this long after that
    // demand's second. A pump begins its bolus in the second after the demand reached it; the
    // rest is the run's lag: a demand's second is the one after the channel's newest record the
    // run had seen when it gave the demand, which may be a few seconds behind the analyzer on a
    // loaded machine. A bolus that begins later was not asked for by that demand.
    static constexpr double kAnswerLagSeconds = 10;
    // The run's lag is real time (the look, the link server, the serial line): at a clock faster
    // than the wall clock it is this many real seconds at least, as the silence limit has its
    // real-time floor; on a loaded machine half a real second at a twentyfold clock was enough
    // to fail a correct pump.
    static constexpr double kAnswerLagRealSeconds = 1.5;
    // The longer of the two, in the channel's seconds at the clock's scale.
    static double answerLagSeconds();

    // Whether the samples are kept: a reader of the boluses and the channel's time alone keeps
    // none, and so no memory that grows with every record of every channel.
    enum class Samples { Keep, None };
    explicit BolusTimeline(Samples samples = Samples::Keep) : m_keepSamples(samples == Samples::Keep) {}

    // Takes in the records of a live data string (";"-ended PCA records); records not newer than
    // the last one taken in are passed over, so the same batch may come again, or cut back. A
    // batch older than the newest taken in that begins with the channel's first second (up to
    // kFirstSecond) is a run started again: what was taken in is forgotten.
    static constexpr double kFirstSecond = 1.5;
    void take(const QString& data);
    // Forgets everything: the channel starts again.
    void clear();

    // The boluses counted, and one the newest record shows under way before the count has it
    // (a bolus begun in its last seconds), in order.
    std::vector<Bolus> boluses() const;
    // None with Samples::None.
    const std::vector<Sample>& samples() const { return m_samples; }
    // The channel's time of its newest record (s); -1 before the first.
    double lastSeconds() const { return m_lastSeconds; }

    // For each demand (the channel's time of it, in order), whether a bolus answered it.
    static std::vector<bool> answered(const std::vector<double>& demands, const std::vector<Bolus>& boluses);
    std::vector<bool> answered(const std::vector<double>& demands) const {
        return answered(demands, boluses());
    }
    // For each demand, the bolus that answered it (its index in `boluses`, the first where two
    // would), or -1: the same rule.
    static std::vector<int> answeredBy(const std::vector<double>& demands, const std::vector<Bolus>& boluses);

private:
    // One record's "|"-fields.
    void takeRecord(const QList<QStringView>& fields);

    bool m_keepSamples = true;
    std::vector<Bolus> m_boluses;
    double m_uncountedStart = -1; // where the bolus under way the count does not have yet began
    std::vector<Sample> m_samples;
    double m_lastSeconds = -1;
    long long m_completed = 0; // boluses whose end is known
};

} // namespace orvex
