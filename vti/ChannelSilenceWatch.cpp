/*
 * Judges silence by comparing a channel's record count with the last one seen and timing the gap
 * on two clocks.
 */
#include "vti/ChannelSilenceWatch.h"

namespace vti {

void ChannelSilenceWatch::watch(int32_t index, int64_t recordsArrived, int64_t nowClockMs) {
    Watch& w = m_watch[index];
    w.arrived = recordsArrived;
    w.sinceClockMs = nowClockMs;
    w.sinceReal.start();
    w.excusedRealMs = 0;
}

void ChannelSilenceWatch::excuse(int64_t realMs, int64_t clockMs) {
    for (auto& [index, w] : m_watch) {
        w.sinceClockMs += clockMs;
        // The elapsed timer cannot be moved forward, so its excused time is summed here and
        // subtracted in silent.
        w.excusedRealMs += realMs;
    }
}

bool ChannelSilenceWatch::silent(int32_t index, int64_t recordsArrived, int64_t nowClockMs) {
    Watch& w = m_watch[index];
    // An index not watched before has an invalid timer, so its first call starts the watch.
    if (recordsArrived != w.arrived || !w.sinceReal.isValid()) {
        watch(index, recordsArrived, nowClockMs);
        return false;
    }
    return nowClockMs - w.sinceClockMs > m_silenceMs && w.sinceReal.elapsed() - w.excusedRealMs > m_floorRealMs;
}

} // namespace vti
