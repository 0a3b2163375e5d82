/*
 * A thread of the object's own times its wake-ups and stores each overlong gap; longestStandstill
 * searches those gaps from other threads under the same mutex.
 */
#include "common/Heartbeat.h"

#include <algorithm>
#include <chrono>

namespace orvex {

namespace {
// A run is looked at every second or so: the standstills of the last hour are more than enough.
constexpr size_t kKeptGaps = 64;
} // namespace

Heartbeat::Heartbeat() : m_thread([this] { beat(); }) {}

Heartbeat::~Heartbeat() {
    {
        // Set under the mutex, the flag cannot slip in between beat()'s test and its wait, where
        // the notify would be lost and join() held up for a beat.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

qint64 Heartbeat::nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Heartbeat::beat() {
    std::unique_lock lock(m_mutex);
    qint64 last = nowMs();
    while (!m_stop) {
        // The wait gives up the mutex, so queries get in between beats.
        m_wake.wait_for(lock, std::chrono::milliseconds(kBeatMs));
        const qint64 now = nowMs();
        if (now - last >= kGapMs) {
            m_gaps.emplace_back(last, now);
            if (m_gaps.size() > kKeptGaps) m_gaps.pop_front();
        }
        last = now;
    }
}

std::pair<qint64, qint64> Heartbeat::longestStandstill(qint64 fromMs, qint64 toMs) const {
    std::lock_guard lock(m_mutex);
    std::pair<qint64, qint64> longest{0, 0};
    for (const auto& [start, end] : m_gaps) {
        const qint64 from = std::max(start, fromMs);
        const qint64 to = std::min(end, toMs);
        // A gap 1000..6000 asked for 4000..9000 counts as 4000..6000; one outside the span comes
        // out negative and never wins.
        if (to - from > longest.second - longest.first) longest = {from, to};
    }
    return longest;
}

} // namespace orvex
