#include "orvex/DemandWatch.h"

#include "common/LiveRecordFields.h"

#include <QStringList>
#include <algorithm>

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
    for (const RunAnswers::Channel& c : channels) {
        Channel& watched = m_channels[c.testChannel];
        // Once the run is gone its channels give nothing more: the last count stands.
        const int64_t starts = bolusStarts(c.data);
        if (starts < 0) continue;
        for (int64_t k = std::max<int64_t>(watched.starts, 0); k < starts; ++k) {
            for (size_t d = 0; d < watched.given.size(); ++d) {
                if (watched.given[d].answered) continue;
                watched.given[d].answered = true;
                watched.answeredInOrder.push_back(d);
                break;
            }
        }
        for (int64_t k = starts; k < watched.starts && !watched.answeredInOrder.empty(); ++k) {
            watched.given[watched.answeredInOrder.back()].answered = false;
            watched.answeredInOrder.pop_back();
        }
        watched.starts = starts;
    }
}

void DemandWatch::given(int testChannel, int second) {
    m_channels[testChannel].given.push_back({second, false});
    m_order.push_back({testChannel, second});
}

int DemandWatch::channelsDemanded() const {
    return static_cast<int>(std::count_if(m_channels.begin(), m_channels.end(),
                                          [](const auto& c) { return !c.second.given.empty(); }));
}

std::vector<DemandWatch::Demand> DemandWatch::unanswered() const {
    std::map<int, size_t> next;
    std::vector<Demand> out;
    for (const Demand& d : m_order) {
        const Channel& c = m_channels.at(d.testChannel);
        if (!c.given.at(next[d.testChannel]++).answered) out.push_back(d);
    }
    return out;
}

} // namespace orvex::app
