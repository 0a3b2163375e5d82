#include "vti/decode/RecordGaps.h"

#include "platform/automation/Runtime.h"

#include <algorithm>

namespace vti {

int32_t RecordGaps::secondOf(int64_t ticks) {
    return static_cast<int32_t>(orvex::rt::roundHalfEven(static_cast<double>(ticks) / 256));
}

void RecordGaps::noteLinkLoss(int64_t firstTicks, int64_t lastTicks) {
    if (lastTicks < firstTicks) std::swap(firstTicks, lastTicks);
    // Two losses before one record (a take-out that brought nothing but the word) are one.
    if (m_named) {
        firstTicks = std::min(firstTicks, m_named->first);
        lastTicks = std::max(lastTicks, m_named->last);
    }
    m_named = Loss{firstTicks, lastTicks};
}

std::optional<RecordGaps::Span> RecordGaps::record(int64_t ticks) {
    const int64_t before = m_lastTicks;
    m_lastTicks = ticks;
    bool lost = false;
    if (m_named) {
        lost = m_named->last < ticks && m_named->first > before;
        m_named.reset();
    }
    if (before >= 0 && ticks - before > kFilledLeapTicks) lost = true;
    if (!lost) return std::nullopt;
    // The seconds between the last record kept and this one: the run's zero stands at second 0.
    const Span span{before < 0 ? 1 : secondOf(before) + 1, secondOf(ticks) - 1};
    if (span.to < span.from) return std::nullopt;
    m_spans.push_back(span);
    return span;
}

void RecordGaps::clear() {
    m_lastTicks = -1;
    m_named.reset();
    m_spans.clear();
}

} // namespace vti
