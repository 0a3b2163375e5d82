#pragma once

#include "vti/decode/LiveRecord.h"

#include <QStringList>
#include <cstdint>
#include <vector>

namespace vti {

// The raw records of one channel in arrival order, headed by the start marker once the first
// record arrived. They double as the channel's samples: sample k is the time (1/256 s) and
// volume (1/10000 mL) of record k, sample 0 being the marker (0, 0). Indexes are 64-bit, so
// nothing wraps however long a run lasts.
class ChannelHistory {
public:
    // No record yet: the state a new channel run and a reset leave.
    bool isEmpty() const { return m_records.empty(); }
    // Highest sample index; -1 while empty.
    int64_t highest() const { return static_cast<int64_t>(m_records.size()) - 1; }
    int64_t time(int64_t k) const { return m_records.at(static_cast<size_t>(k)).time; }
    int64_t volume(int64_t k) const { return m_records.at(static_cast<size_t>(k)).volume; }
    const LiveRecord& record(int64_t k) const { return m_records.at(static_cast<size_t>(k)); }

    // Appends a record; the first one is preceded by the start marker of its channel digit.
    void append(const LiveRecord& record);
    void clear() { m_records.clear(); }

    // The records as texts, element 0 the marker; one empty element while empty.
    QStringList toTexts() const;
    // Replaces the history from texts; elements that are not valid records are left out.
    void setTexts(const QStringList& texts);

private:
    std::vector<LiveRecord> m_records;
};

} // namespace vti
