#include "plugin/element/PcaDemands.h"

#include "common/TimeTexts.h"
#include "platform/automation/Runtime.h"

#include <algorithm>
#include <cmath>

namespace OrvexQuelo4 {

namespace {

QString rateText(double mlPerHour) {
    return orvex::rt::format(mlPerHour, QStringLiteral("0.0")) + QStringLiteral(" ml/h");
}

// The longest step between two records that still reads as one second of the analyzer.
constexpr double kOneSecond = 1.5;

} // namespace

void PcaDemands::given(double seconds, double lockoutUntil, double lockoutSeconds) {
    Demand d;
    d.seconds = seconds;
    d.lockoutUntil = lockoutUntil;
    d.lockoutSeconds = std::max(0.0, lockoutSeconds);
    m_demands.push_back(d);
}

void PcaDemands::answered(double takenIn, double behind) {
    if (m_demands.empty()) return;
    Demand& d = m_demands.back();
    // The analyzer takes the channel's demands in the order they were written: none came before
    // the one given before it, whatever records that trailed the analyzer's clock showed.
    if (m_demands.size() >= 2) {
        const Demand& before = m_demands[m_demands.size() - 2];
        if (before.notGiven.isEmpty()) d.seconds = std::max(d.seconds, before.seconds);
    }
    if (takenIn >= 0) {
        // Named as the analyzer took it; never before the second the run gave it in.
        d.seconds = std::max(d.seconds, takenIn);
        d.behind = 0;
    } else {
        d.behind = std::max(0.0, behind);
    }
}

void PcaDemands::notGiven(const QString& why) {
    if (!m_demands.empty()) m_demands.back().notGiven = why;
}

void PcaDemands::seen(const QString& data, int64_t nowMs) {
    const double before = m_timeline.lastSeconds();
    m_timeline.take(data);
    if (nowMs >= 0 && m_timeline.lastSeconds() > before) m_newestSeenAtMs = nowMs;
}

void PcaDemands::clear() {
    m_demands.clear();
    m_timeline.clear();
    m_newestSeenAtMs = -1;
}

double PcaDemands::lockoutUntilOf(const Demand& d, const std::vector<orvex::BolusTimeline::Bolus>& boluses) {
    double until = d.lockoutUntil;
    if (d.lockoutSeconds <= 0) return until;
    // The newest bolus that began before the demand reached the pump (in the second before its
    // time): its lockout runs from its end. One still under way at the demand answered it.
    for (const auto& b : boluses) {
        if (b.start > d.seconds - 1) break;
        if (b.end >= 0) until = std::max(until, b.end + d.lockoutSeconds);
    }
    return until;
}

std::vector<PcaDemands::Verdict> PcaDemands::verdicts(double basalRate, double setBasalRate) const {
    std::vector<Verdict> out;
    const auto& samples = m_timeline.samples();
    const double end = m_timeline.lastSeconds();
    // Only the demands that went out are matched with the boluses: one the pump never got
    // answers none.
    std::vector<double> times;
    std::vector<size_t> at(m_demands.size(), 0);
    for (size_t n = 0; n < m_demands.size(); ++n) {
        at[n] = times.size();
        if (m_demands[n].notGiven.isEmpty()) times.push_back(m_demands[n].seconds);
    }
    const std::vector<orvex::BolusTimeline::Bolus> boluses = m_timeline.boluses();
    const std::vector<int> by = orvex::BolusTimeline::answeredBy(times, boluses);
    for (size_t n = 0; n < m_demands.size(); ++n) {
        const Demand& d = m_demands[n];
        Verdict v;
        v.seconds = d.seconds;
        if (!d.notGiven.isEmpty()) {
            v.outcome = Outcome::NotGiven;
            v.notGiven = d.notGiven;
            out.push_back(v);
            continue;
        }
        const int bolus = by.at(at[n]);
        if (bolus >= 0) {
            v.bolus = bolus + 1;
            v.bolusStart = boluses.at(static_cast<size_t>(bolus)).start;
            out.push_back(v);
            continue;
        }
        const double lockoutUntil = lockoutUntilOf(d, boluses);
        v.basalSet = setBasalRate >= 0;
        v.basalRate = v.basalSet ? setBasalRate : basalRate >= 0 ? basalRate : -1;
        // The flow after it ends where the next bolus found begins: that bolus answered a later
        // demand, and its flow is no rise after this one.
        double until = d.seconds + kAfterSeconds;
        for (const auto& b : boluses)
            if (b.start >= d.seconds - 1) {
                until = std::min(until, b.start);
                break;
            }
        // The fastest second after it, from the second it was given in: each step between two
        // records a second apart, at the analyzer's resolution. A step over a gap in the records
        // is no one second's flow.
        for (size_t i = 1; i < samples.size(); ++i) {
            const auto& a = samples[i - 1];
            const auto& b = samples[i];
            if (a.seconds < d.seconds - 1 || b.seconds > until) continue;
            const double step = b.seconds - a.seconds;
            if (step <= 0 || step > kOneSecond) continue;
            v.peakRate = std::max(v.peakRate, (b.volume - a.volume) / step * 3600);
        }
        if (insideLockout(d.seconds, lockoutUntil) && d.behind > kBehindSeconds &&
            !insideLockout(d.seconds + d.behind, lockoutUntil)) {
            // Inside by the second the run gave it in, perhaps not by the one it reached the
            // pump in: a pass would turn on a second nothing shows.
            v.outcome = Outcome::Undecided;
            v.behind = d.behind;
        } else if (insideLockout(d.seconds, lockoutUntil))
            v.outcome = Outcome::InLockout;
        else if (end - d.seconds < kAnswerSeconds)
            v.outcome = Outcome::TooLate;
        else if (v.peakRate >= 0 && v.basalRate >= 0 && v.peakRate > v.basalRate * 1.1 + kRiseMargin)
            v.outcome = Outcome::RiseNoBolus;
        else
            v.outcome = Outcome::NoRise;
        out.push_back(v);
    }
    return out;
}

QString PcaDemands::text(const Verdict& v) {
    const QString at =
        QStringLiteral("Bolus demand at ") + SecondsToTimeString(std::llround(std::max(0.0, v.seconds)));
    const QString basal = v.basalRate < 0 ? QString()
                          : v.basalSet    ? QStringLiteral("basal rate set ") + rateText(v.basalRate)
                                          : QStringLiteral("basal ") + rateText(v.basalRate);
    switch (v.outcome) {
    case Outcome::InLockout:
        return at + QStringLiteral(" inside the lockout time: no bolus followed, as a pump may ignore it");
    case Outcome::NoRise: {
        // Only the figures the records give.
        if (v.peakRate < 0)
            return at + QStringLiteral(" not answered: no bolus followed it") +
                   (basal.isEmpty() ? QString() : QStringLiteral(" (") + basal + QLatin1Char(')'));
        if (v.basalRate < 0)
            return at + QStringLiteral(" not answered: no bolus followed it (at most %1)")
                            .arg(rateText(v.peakRate));
        return at + QStringLiteral(" not answered: no flow rise after it (at most %1, %2)")
                        .arg(rateText(v.peakRate), basal);
    }
    case Outcome::RiseNoBolus:
        return at + QStringLiteral(" not answered: the flow rose to %1 after it (%2), found as no bolus")
                        .arg(rateText(v.peakRate), basal);
    case Outcome::Undecided:
        return at +
               QStringLiteral(" not judged: it came inside the lockout time by the second the run gave it in, "
                              "but the run was %1 s behind the analyzer then and the link had no record of the "
                              "channel when it sent the demand to show the second it came in, so it may have "
                              "come after the lockout's end; no bolus followed it")
                   .arg(orvex::rt::format(v.behind, QStringLiteral("0.0")));
    case Outcome::Answered:
    case Outcome::TooLate:
    case Outcome::NotGiven:
        break;
    }
    return QString();
}

QString PcaDemands::account(int testChannel, const Verdict& v) {
    // Named given only once it went out to the analyzer: a click the stop overtook is a click.
    if (v.outcome == Outcome::NotGiven)
        return QStringLiteral(
                   "bolus demand to channel %1: clicked in second %2 of the channel, not given: %3")
            .arg(testChannel)
            .arg(std::llround(std::max(0.0, v.seconds)))
            .arg(v.notGiven);
    const QString text = QStringLiteral("bolus demand to channel %1: given in second %2 of the channel")
                             .arg(testChannel)
                             .arg(std::llround(std::max(0.0, v.seconds)));
    // A bolus begins at the start of its first second of flow: the second that ends a second
    // later, as the channel's seconds are counted.
    if (v.outcome == Outcome::Answered && v.bolus > 0)
        return text + QStringLiteral(", answered by bolus %1, which began in second %2")
                          .arg(v.bolus)
                          .arg(std::llround(std::max(0.0, v.bolusStart)) + 1);
    if (v.outcome == Outcome::TooLate)
        return text + QStringLiteral(", not judged: it came less than %1 s before the channel's end")
                          .arg(static_cast<int>(kAnswerSeconds));
    // The row's words without its head ("Bolus demand at 00:00:30 ").
    const QString row = PcaDemands::text(v);
    const qsizetype space = row.indexOf(u' ', QStringLiteral("Bolus demand at ").size());
    if (row.isEmpty() || space < 0) return text + QStringLiteral(", answered");
    return text + QStringLiteral(", ") + row.mid(space + 1);
}

bool PcaDemands::fails(const Verdict& v) {
    return v.outcome == Outcome::NoRise || v.outcome == Outcome::RiseNoBolus || v.outcome == Outcome::Undecided;
}

} // namespace OrvexQuelo4
