#include "vti/ChannelSilenceWatch.h"

namespace vti {

void ChannelSilenceWatch::watch(int32_t index, int64_t recordsArrived, int64_t nowClockMs) {
    Watch& w = m_watch[index];
    w.arrived = recordsArrived;
    w.sinceClockMs = nowClockMs;
    w.sinceReal.start();
}

bool ChannelSilenceWatch::silent(int32_t index, int64_t recordsArrived, int64_t nowClockMs) {
    Watch& w = m_watch[index];
    if (recordsArrived != w.arrived || !w.sinceReal.isValid()) {
        watch(index, recordsArrived, nowClockMs);
        return false;
    }
    return nowClockMs - w.sinceClockMs > m_silenceMs && w.sinceReal.elapsed() > m_floorRealMs;
}

} // namespace vti
