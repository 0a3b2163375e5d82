#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vti {

// The seconds of a channel's run that no record came for, because the link lost them: the link
// server dropped them (it names them by a loss line ahead of the lines it kept), or, with no
// word of it, the analyzer's elapsed time leaps by more than a few seconds from one record to
// the next (the machine stalled and its serial input overflowed). A leap of a second or two (a
// record lost on the serial line) is left to the waveform's fill, as it always was.
class RecordGaps {
public:
    // Elapsed seconds of the analyzer, both ends included.
    struct Span {
        int32_t from = 0;
        int32_t to = 0;
        bool operator==(const Span&) const = default;
    };
    // Leaps between two records up to this (1/256 s) are no loss.
    static constexpr int64_t kFilledLeapTicks = 3 * 256;

    // The link dropped the channel's records from `firstTicks` to `lastTicks` (analyzer time,
    // 1/256 s) before the records that come next.
    void noteLinkLoss(int64_t firstTicks, int64_t lastTicks);
    // The channel's next record, at `ticks`: the seconds lost before it, if any (kept in spans()
    // too). A loss the link named before records of a run it cannot belong to (times at or before
    // the run's last record, or at or after this one) is let go.
    std::optional<Span> record(int64_t ticks);
    // Every span lost so far in this run, oldest first.
    const std::vector<Span>& spans() const { return m_spans; }
    // A new run of the channel.
    void clear();

    // The elapsed second the decoder gives a record's time.
    static int32_t secondOf(int64_t ticks);

private:
    struct Loss {
        int64_t first = 0;
        int64_t last = 0;
    };
    int64_t m_lastTicks = -1;
    std::optional<Loss> m_named;
    std::vector<Span> m_spans;
};

} // namespace vti
