#include "orvex/DemandWatch.h"

#include "common/LiveRecordFields.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace orvex::app {

namespace {
constexpr int64_t kPca = 400;
}

int64_t DemandWatch::bolusStarts(const QString& data) {
    // Records end with ";": the last record is the part before the last one.
    const QString record = data.section(QLatin1Char(';'), -2, -2);
    const QString text = orvex::LiveRecordFields::fieldOf(kPca, record, orvex::RecordField::BolusText);
    const QStringList parts = text.split(QStringLiteral("^^"));
    bool ok = false;
    const int64_t starts = parts.value(1).toLongLong(&ok);
    return parts.size() >= 3 && ok ? starts : -1;
}

void DemandWatch::seen(const std::vector<RunAnswers::Channel>& channels) {
    // Once the run is gone its channels give nothing more: what was seen stands.
    for (const RunAnswers::Channel& c : channels)
        m_channels[c.testChannel].timeline.take(c.data);
}

void DemandWatch::given(int testChannel, int second, bool late, const QString& lateWhy, int pressedIn) {
    Channel& c = m_channels[testChannel];
    const double last = c.timeline.lastSeconds();
    c.given.push_back(last >= 0 ? last + 1 : 0);
    c.late.push_back(late);
    c.lateWhy.push_back(late ? lateWhy : QString());
    c.asked.push_back(second);
    c.pressedIn.push_back(pressedIn);
    m_order.push_back({testChannel, second});
}

std::optional<DemandWatch::LateLockout>
DemandWatch::insideALateLockout(int testChannel, int asked, int pressedIn, double lockoutSeconds) const {
    const auto it = m_channels.find(testChannel);
    if (lockoutSeconds <= 0 || it == m_channels.end() || it->second.given.empty()) return std::nullopt;
    const Channel& c = it->second;
    const size_t n = c.given.size() - 1;
    // The second it reached the pump in: the one its account names, or the one the press went
    // out in by the channel's clock where the records the run had read trailed that.
    double reached = std::max(c.given[n], static_cast<double>(c.pressedIn[n]));
    // The bolus that answered it, by the rule its account names it by; else, while the records do
    // not show it yet, one begun in its second that lasts as long as the bolus before.
    const std::vector<BolusTimeline::Bolus> boluses = c.timeline.boluses();
    const std::vector<int> by = BolusTimeline::answeredBy(c.given, boluses);
    double start = reached - 1;
    double length = -1;
    if (by[n] >= 0) {
        const BolusTimeline::Bolus& b = boluses.at(static_cast<size_t>(by[n]));
        start = b.start;
        if (b.end >= 0) length = b.end - b.start;
        // The analyzer's records show where it came: a run whose clock trailed the analyzer's
        // (records that reached the link seconds late) took the press for one in its second.
        reached = std::max(reached, b.start + 1);
    }
    const int lateBy = static_cast<int>(std::llround(reached)) - c.asked[n];
    if (lateBy <= 0) return std::nullopt;
    if (length < 0)
        for (auto b = boluses.rbegin(); b != boluses.rend(); ++b)
            if (b->end >= 0 && b->start < start) {
                length = b->end - b->start;
                break;
            }
    if (length < 0) return std::nullopt;
    // In its second, that bolus would have ended `length` after the start of the second asked,
    // and this demand, reaching the pump in the second before its own, come inside its lockout
    // when that second began before the lockout's end.
    const bool askedInside = asked - 1 < c.asked[n] - 1 + length + lockoutSeconds;
    if (askedInside) return std::nullopt;
    double until = start + length + lockoutSeconds;
    if (pressedIn - 1 < until) return LateLockout{c.asked[n], lateBy, until};
    // A run far behind the analyzer (a backlog of demands given at once) reads both presses on a
    // clock that trails the analyzer's by about as much: the two presses' distance on it is the
    // pump's, where the records do not show the bolus yet.
    if (c.pressedIn[n] < 0 || pressedIn - c.pressedIn[n] >= length + lockoutSeconds) return std::nullopt;
    return LateLockout{c.asked[n], lateBy, c.pressedIn[n] - 1 + length + lockoutSeconds};
}

void DemandWatch::takenIn(int testChannel, const std::vector<double>& seconds) {
    const auto it = m_channels.find(testChannel);
    if (it == m_channels.end() || seconds.size() != it->second.given.size()) return;
    for (size_t n = 0; n < seconds.size(); ++n)
        if (seconds[n] >= 0) it->second.given[n] = std::max(it->second.given[n], seconds[n]);
    // The analyzer takes a channel's demands in the order they were written: none came before the
    // one given before it, whatever records that trailed the analyzer's clock showed.
    for (size_t n = 1; n < it->second.given.size(); ++n)
        it->second.given[n] = std::max(it->second.given[n], it->second.given[n - 1]);
}

int DemandWatch::named(int testChannel, size_t n, double takenIn) const {
    const auto it = m_channels.find(testChannel);
    if (it == m_channels.end() || n >= it->second.given.size()) return -1;
    return static_cast<int>(std::llround(std::max(it->second.given[n], takenIn)));
}

size_t DemandWatch::samplesKept() const {
    size_t kept = 0;
    for (const auto& [channel, c] : m_channels)
        kept += c.timeline.samples().size();
    return kept;
}

int DemandWatch::channelsDemanded() const {
    return static_cast<int>(std::count_if(m_channels.begin(), m_channels.end(),
                                          [](const auto& c) { return !c.second.given.empty(); }));
}

std::vector<DemandWatch::Account> DemandWatch::accounts() const {
    std::map<int, std::vector<orvex::BolusTimeline::Bolus>> boluses;
    std::map<int, std::vector<int>> by;
    for (const auto& [channel, c] : m_channels) {
        boluses[channel] = c.timeline.boluses();
        by[channel] = orvex::BolusTimeline::answeredBy(c.given, boluses[channel]);
    }
    std::map<int, size_t> next;
    std::vector<Account> out;
    for (const Demand& d : m_order) {
        const size_t n = next[d.testChannel]++;
        const Channel& c = m_channels.at(d.testChannel);
        Account a;
        a.testChannel = d.testChannel;
        a.asked = d.second;
        a.named = static_cast<int>(std::llround(c.given.at(n)));
        a.number = static_cast<int>(n) + 1;
        const int bolus = by.at(d.testChannel).at(n);
        if (bolus >= 0) {
            a.bolus = bolus + 1;
            a.bolusStart = boluses.at(d.testChannel).at(static_cast<size_t>(bolus)).start;
        }
        a.late = c.late.at(n);
        a.lateWhy = c.lateWhy.at(n);
        out.push_back(a);
    }
    return out;
}

std::vector<DemandWatch::Demand> DemandWatch::unanswered() const {
    std::map<int, std::vector<bool>> answered;
    for (const auto& [channel, c] : m_channels)
        answered[channel] = c.timeline.answered(c.given);
    std::map<int, size_t> next;
    std::vector<Demand> out;
    // Each is named at its channel's second, as its row is: the second asked for may have passed
    // by the time the run gave it.
    for (const Demand& d : m_order) {
        const size_t n = next[d.testChannel]++;
        if (!answered.at(d.testChannel).at(n))
            out.push_back(
                {d.testChannel, static_cast<int>(std::llround(m_channels.at(d.testChannel).given.at(n)))});
    }
    return out;
}

} // namespace orvex::app
