#include "vti/decode/ChannelHistory.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace vti {

namespace {

// A packed record: time and volume as their distance from the block's first record (16 and 24
// bits, either way, so that a reading a little below the one before still fits), pressure (16
// bits) and the number of its marks (8 bits).
constexpr int kTimeShift = 48;
constexpr int kVolumeShift = 24;
constexpr int kPressureShift = 8;
constexpr int64_t kTimeBias = int64_t{1} << 15;
constexpr int64_t kVolumeBias = int64_t{1} << 23;
constexpr uint64_t kVolumeMask = (uint64_t{1} << 24) - 1;
constexpr int kMarkLimit = 256;

int64_t timeOf(int32_t time0, uint64_t p) {
    return static_cast<int64_t>(time0) + static_cast<int64_t>(p >> kTimeShift) - kTimeBias;
}
int64_t volumeOf(int32_t volume0, uint64_t p) {
    return static_cast<int64_t>(volume0) + static_cast<int64_t>((p >> kVolumeShift) & kVolumeMask) -
           kVolumeBias;
}

} // namespace

struct ChannelHistory::Block {
    int32_t time0 = 0;
    int32_t volume0 = 0;
    // Set when the block keeps its records whole.
    std::unique_ptr<LiveRecord[]> whole;
    uint64_t packed[kBlock];
};

ChannelHistory::ChannelHistory() = default;
ChannelHistory::~ChannelHistory() = default;
ChannelHistory::ChannelHistory(ChannelHistory&&) noexcept = default;
ChannelHistory& ChannelHistory::operator=(ChannelHistory&&) noexcept = default;

ChannelHistory::ChannelHistory(const ChannelHistory& other)
    : m_count(other.m_count), m_marks(other.m_marks), m_lastMark(other.m_lastMark) {
    m_blocks.reserve(other.m_blocks.size());
    for (const auto& b : other.m_blocks) {
        auto copy = std::make_unique<Block>();
        copy->time0 = b->time0;
        copy->volume0 = b->volume0;
        std::copy(std::begin(b->packed), std::end(b->packed), std::begin(copy->packed));
        if (b->whole) {
            copy->whole = std::make_unique<LiveRecord[]>(kBlock);
            std::copy(b->whole.get(), b->whole.get() + kBlock, copy->whole.get());
        }
        m_blocks.push_back(std::move(copy));
    }
}

ChannelHistory& ChannelHistory::operator=(const ChannelHistory& other) {
    if (this != &other) *this = ChannelHistory(other);
    return *this;
}

const ChannelHistory::Block& ChannelHistory::blockOf(int64_t k) const {
    if (k < 0 || k >= m_count) throw std::out_of_range("record index outside the channel's history");
    return *m_blocks[static_cast<size_t>(k / kBlock)];
}

int64_t ChannelHistory::time(int64_t k) const {
    const Block& b = blockOf(k);
    const auto i = static_cast<size_t>(k % kBlock);
    if (b.whole) return b.whole[i].time;
    return timeOf(b.time0, b.packed[i]);
}

int64_t ChannelHistory::volume(int64_t k) const {
    const Block& b = blockOf(k);
    const auto i = static_cast<size_t>(k % kBlock);
    if (b.whole) return b.whole[i].volume;
    return volumeOf(b.volume0, b.packed[i]);
}

LiveRecord ChannelHistory::record(int64_t k) const {
    const Block& b = blockOf(k);
    const auto i = static_cast<size_t>(k % kBlock);
    if (b.whole) return b.whole[i];
    const uint64_t p = b.packed[i];
    LiveRecord r;
    r.time = static_cast<int32_t>(timeOf(b.time0, p));
    r.volume = static_cast<int32_t>(volumeOf(b.volume0, p));
    r.pressure = static_cast<uint16_t>(p >> kPressureShift);
    const Marks& m = m_marks[static_cast<size_t>(p & (kMarkLimit - 1))];
    r.digit = m[0];
    r.letter = m[1];
    r.tail = m[2];
    return r;
}

int ChannelHistory::markNumber(const Marks& marks) {
    if (m_lastMark >= 0 && m_marks[static_cast<size_t>(m_lastMark)] == marks) return m_lastMark;
    for (size_t i = 0; i < m_marks.size(); ++i) {
        if (m_marks[i] == marks) {
            m_lastMark = static_cast<int>(i);
            return m_lastMark;
        }
    }
    if (static_cast<int>(m_marks.size()) >= kMarkLimit) return -1;
    m_marks.push_back(marks);
    m_lastMark = static_cast<int>(m_marks.size()) - 1;
    return m_lastMark;
}

void ChannelHistory::push(const LiveRecord& record) {
    const auto i = static_cast<size_t>(m_count % kBlock);
    if (i == 0) {
        auto block = std::make_unique<Block>();
        block->time0 = record.time;
        block->volume0 = record.volume;
        m_blocks.push_back(std::move(block));
    }
    Block& b = *m_blocks.back();
    ++m_count;
    if (!b.whole) {
        const int64_t dt = static_cast<int64_t>(record.time) - b.time0 + kTimeBias;
        const int64_t dv = static_cast<int64_t>(record.volume) - b.volume0 + kVolumeBias;
        const int mark = markNumber({record.digit, record.letter, record.tail});
        if (dt >= 0 && dt < 2 * kTimeBias && dv >= 0 && dv < 2 * kVolumeBias && mark >= 0) {
            b.packed[i] =
                static_cast<uint64_t>(dt) << kTimeShift | static_cast<uint64_t>(dv) << kVolumeShift |
                static_cast<uint64_t>(record.pressure) << kPressureShift | static_cast<uint64_t>(mark);
            return;
        }
        // This record does not fit: the block keeps all of its records whole from now on.
        auto whole = std::make_unique<LiveRecord[]>(kBlock);
        const int64_t first = m_count - 1 - static_cast<int64_t>(i);
        for (size_t j = 0; j < i; ++j)
            whole[j] = this->record(first + static_cast<int64_t>(j));
        b.whole = std::move(whole);
    }
    b.whole[i] = record;
}

void ChannelHistory::append(const LiveRecord& record) {
    if (m_count == 0) push(LiveRecord::startMarker(record.digit));
    push(record);
}

void ChannelHistory::clear() {
    m_blocks.clear();
    m_count = 0;
    m_marks.clear();
    m_lastMark = -1;
}

QStringList ChannelHistory::toTexts() const {
    QStringList texts;
    if (m_count == 0) {
        texts << QString();
        return texts;
    }
    texts.reserve(static_cast<qsizetype>(m_count));
    for (int64_t k = 0; k < m_count; ++k)
        texts << record(k).text();
    return texts;
}

void ChannelHistory::setTexts(const QStringList& texts) {
    clear();
    for (const auto& t : texts)
        if (auto r = LiveRecord::parse(t)) push(*r);
}

} // namespace vti
