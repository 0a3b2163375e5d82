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

} // namespace

void PcaDemands::given(double seconds, double lockoutUntil) {
    m_demands.push_back({seconds, lockoutUntil, false});
}

void PcaDemands::seen(double seconds, double volume, long starts) {
    if (m_samples.empty() || seconds > m_samples.back().seconds) m_samples.push_back({seconds, volume});
    if (starts < 0) return;
    // Each start counted since the last look answers the earliest demand not yet answered that
    // came before it; a start counted before any demand answers none.
    // The first look sets where the count stands, unless a demand came before it.
    const long from = m_starts >= 0 ? m_starts : (m_demands.empty() ? starts : 0);
    for (long k = from; k < starts; ++k) {
        const auto open = std::find_if(m_demands.begin(), m_demands.end(), [](const Demand& d) { return !d.answered; });
        if (open == m_demands.end()) break;
        open->answered = true;
    }
    m_starts = starts;
}

std::vector<PcaDemands::Verdict> PcaDemands::verdicts() const {
    std::vector<Verdict> out;
    const double end = m_samples.empty() ? 0 : m_samples.back().seconds;
    // The volume at a time, from the samples on either side of it.
    const auto volumeAt = [&](double t) {
        const auto after = std::lower_bound(m_samples.begin(), m_samples.end(), t,
                                            [](const Sample& s, double v) { return s.seconds < v; });
        if (after == m_samples.end()) return m_samples.empty() ? 0.0 : m_samples.back().volume;
        if (after == m_samples.begin() || after->seconds == t) return after->volume;
        const auto before = after - 1;
        return before->volume +
               (after->volume - before->volume) * (t - before->seconds) / (after->seconds - before->seconds);
    };
    for (const Demand& d : m_demands) {
        Verdict v;
        v.seconds = d.seconds;
        if (d.answered) {
            out.push_back(v);
            continue;
        }
        // The flow before the demand, over the time the records give.
        const double from = std::max(m_samples.empty() ? 0.0 : m_samples.front().seconds, d.seconds - kBeforeSeconds);
        if (d.seconds > from) v.basalRate = (volumeAt(d.seconds) - volumeAt(from)) / (d.seconds - from) * 3600;
        // The fastest step between two records after it.
        for (size_t i = 1; i < m_samples.size(); ++i) {
            const Sample& a = m_samples[i - 1];
            const Sample& b = m_samples[i];
            if (a.seconds < d.seconds || b.seconds > d.seconds + kAfterSeconds || b.seconds <= a.seconds) continue;
            v.peakRate = std::max(v.peakRate, (b.volume - a.volume) / (b.seconds - a.seconds) * 3600);
        }
        if (d.seconds < d.lockoutUntil)
            v.outcome = Outcome::InLockout;
        else if (end - d.seconds < kAnswerSeconds)
            v.outcome = Outcome::TooLate;
        // A rise is a fastest second clearly above the flow before: by a tenth of it and 1 ml/h.
        else if (v.peakRate > v.basalRate * 1.1 + 1)
            v.outcome = Outcome::RiseNoBolus;
        else
            v.outcome = Outcome::NoRise;
        out.push_back(v);
    }
    return out;
}

QString PcaDemands::text(const Verdict& v) {
    const QString at = QStringLiteral("Bolus demand at ") + SecondsToTimeString(std::llround(std::max(0.0, v.seconds)));
    switch (v.outcome) {
    case Outcome::InLockout:
        return at + QStringLiteral(" inside the lockout time: no bolus followed, as a pump may ignore it");
    case Outcome::NoRise:
        return at + QStringLiteral(" not answered: no flow rise after it (at most %1, basal %2)")
                        .arg(rateText(v.peakRate), rateText(v.basalRate));
    case Outcome::RiseNoBolus:
        return at + QStringLiteral(" not answered: the flow rose to %1 after it (basal %2), found as no bolus")
                        .arg(rateText(v.peakRate), rateText(v.basalRate));
    case Outcome::Answered:
    case Outcome::TooLate:
        break;
    }
    return QString();
}

bool PcaDemands::fails(const Verdict& v) {
    return v.outcome == Outcome::NoRise || v.outcome == Outcome::RiseNoBolus;
}

} // namespace OrvexQuelo4
