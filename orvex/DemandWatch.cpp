#include "orvex/DemandWatch.h"

#include "common/LiveRecordFields.h"

#include <QStringList>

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
    const RunAnswers::Channel* demanded = nullptr;
    for (const RunAnswers::Channel& c : channels)
        if (!demanded || c.testChannel < demanded->testChannel) demanded = &c;
    if (!demanded) return;
    // Once the run is gone its channels give nothing more: the last count stands.
    const int64_t starts = bolusStarts(demanded->data);
    if (starts < 0) return;
    for (int64_t k = std::max<int64_t>(m_starts, 0); k < starts; ++k) {
        for (size_t d = 0; d < m_given.size(); ++d) {
            if (m_given[d].answered) continue;
            m_given[d].answered = true;
            m_answeredInOrder.push_back(d);
            break;
        }
    }
    for (int64_t k = starts; k < m_starts && !m_answeredInOrder.empty(); ++k) {
        m_given[m_answeredInOrder.back()].answered = false;
        m_answeredInOrder.pop_back();
    }
    m_starts = starts;
}

void DemandWatch::given(int second) {
    m_given.push_back({second, false});
}

QList<int> DemandWatch::unanswered() const {
    QList<int> seconds;
    for (const Demand& d : m_given)
        if (!d.answered) seconds << d.second;
    return seconds;
}

} // namespace orvex::app
