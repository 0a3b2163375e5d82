#include "vti/decode/ChannelHistory.h"

namespace vti {

void ChannelHistory::append(const LiveRecord& record) {
    if (m_records.empty()) m_records.push_back(LiveRecord::startMarker(record.digit));
    m_records.push_back(record);
}

QStringList ChannelHistory::toTexts() const {
    QStringList texts;
    if (m_records.empty()) {
        texts << QString();
        return texts;
    }
    texts.reserve(static_cast<qsizetype>(m_records.size()));
    for (const auto& r : m_records)
        texts << r.text();
    return texts;
}

void ChannelHistory::setTexts(const QStringList& texts) {
    m_records.clear();
    for (const auto& t : texts)
        if (auto r = LiveRecord::parse(t)) m_records.push_back(*r);
}

} // namespace vti
