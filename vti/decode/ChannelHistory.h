#pragma once

#include "vti/decode/LiveRecord.h"

#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vti {

// The raw records of one channel in arrival order, headed by the start marker once the first
// record arrived. They double as the channel's samples: sample k is the time (1/256 s) and
// volume (1/10000 mL) of record k, sample 0 being the marker (0, 0). Indexes are 64-bit, so
// nothing wraps however long a run lasts; an index outside 0..highest() raises
// std::out_of_range.
//
// Every record is kept whole for the life of the run (the readers reach back to the start of a
// bolus or of the last flow, however long ago), but compactly: records go in blocks of 64, each
// record packed into 8 bytes (time and volume as their distance from the block's first record,
// the pressure, and a number for its channel digit, event letter and last character, of which a
// run shows only a few) instead of 16 bytes in an array that doubles. A block whose records do
// not fit (a time or volume that leaps, a run of unusual letters) keeps its records whole.
class ChannelHistory {
public:
    ChannelHistory();
    ~ChannelHistory();
    ChannelHistory(const ChannelHistory& other);
    ChannelHistory& operator=(const ChannelHistory& other);
    ChannelHistory(ChannelHistory&&) noexcept;
    ChannelHistory& operator=(ChannelHistory&&) noexcept;

    // No record yet: the state a new channel run and a reset leave.
    bool isEmpty() const { return m_count == 0; }
    // Highest sample index; -1 while empty.
    int64_t highest() const { return m_count - 1; }
    int64_t time(int64_t k) const;
    int64_t volume(int64_t k) const;
    LiveRecord record(int64_t k) const;

    // Appends a record; the first one is preceded by the start marker of its channel digit.
    void append(const LiveRecord& record);
    void clear();

    // The records as texts, element 0 the marker; one empty element while empty.
    QStringList toTexts() const;
    // Replaces the history from texts; elements that are not valid records are left out.
    void setTexts(const QStringList& texts);

    static constexpr int64_t kBlock = 64;

private:
    struct Block;
    // Digit, letter and last character of a record.
    using Marks = std::array<char, 3>;

    void push(const LiveRecord& record);
    const Block& blockOf(int64_t k) const;
    // The number of the record's marks, or -1 when the table is full.
    int markNumber(const Marks& marks);

    std::vector<std::unique_ptr<Block>> m_blocks;
    int64_t m_count = 0;
    std::vector<Marks> m_marks;
    int m_lastMark = -1;
};

} // namespace vti
