#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace orvex {

// Tells the time the whole process did not run from the time one of its threads waited. A
// thread of its own beats every few hundred milliseconds on the monotonic clock; a gap between
// two beats much longer than that is time no thread of the process ran (stopped with Ctrl-Z or
// SIGSTOP, held in a debugger, a machine or virtual machine that stood still). A call that waits
// on another process (a bus call to a server that does not answer) holds its own thread only:
// the beats go on meanwhile, and that wait is no standstill.
class Heartbeat {
public:
    // Real milliseconds between two beats, and the gap between two beats from which the process is
    // taken to have stood still (a busy machine delays a beat by far less). A standstill is said
    // from ten seconds on, rounded to the second, so half a second's beat tells it well enough; each
    // beat wakes the process (on a virtual machine a thread's wake-up is dear: five beats a second
    // were some 3 % of a twelve-channel run's CPU).
    static constexpr int kBeatMs = 500;
    static constexpr int kGapMs = 2000;

    Heartbeat();
    ~Heartbeat();
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    // Now on the monotonic clock, in milliseconds: the clock the beats and the spans are on.
    static qint64 nowMs();
    // The longest time the process stood still within from..to (nowMs() times): the span of it
    // (its start and end, clipped to from..to), or none. The beat after a standstill may come a
    // beat late; a standstill that has not yet been followed by a beat is not seen.
    std::pair<qint64, qint64> longestStandstill(qint64 fromMs, qint64 toMs) const;

private:
    void beat();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    // The standstills found, oldest first, each (start, end) on nowMs(); the last few are kept.
    std::deque<std::pair<qint64, qint64>> m_gaps;
    std::thread m_thread;
};

} // namespace orvex
