#pragma once

#include <QElapsedTimer>
#include <cstdint>
#include <map>

namespace vti {

// When each running channel of a run last brought a record. A channel that brought none for a
// silence limit of clock time, and at least a floor of real time (a scaled clock must not make
// a loaded machine's pause look like a lost analyzer), has lost its analyzer.
class ChannelSilenceWatch {
public:
    ChannelSilenceWatch(int silenceMs, int floorRealMs)
        : m_silenceMs(silenceMs), m_floorRealMs(floorRealMs) {}

    void clear() { m_watch.clear(); }
    // Watches a channel afresh from now, with the records it has brought so far.
    void watch(int32_t index, int64_t recordsArrived, int64_t nowClockMs);
    // A new record count starts the channel's watch again; otherwise whether it has been
    // silent past both limits.
    bool silent(int32_t index, int64_t recordsArrived, int64_t nowClockMs);
    // Time the run spent waiting for the link server's answers (a link server held still, or far
    // behind) is no silence of the analyzers, whose records wait there meanwhile: it is taken off
    // every channel's silence.
    void excuse(int64_t realMs, int64_t clockMs);

private:
    struct Watch {
        int64_t arrived = -1;
        int64_t sinceClockMs = 0;
        QElapsedTimer sinceReal;
        int64_t excusedRealMs = 0;
    };
    int m_silenceMs;
    int m_floorRealMs;
    std::map<int32_t, Watch> m_watch; // per channel index
};

} // namespace vti
