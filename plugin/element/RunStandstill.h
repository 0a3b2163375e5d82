#pragma once

#include "common/Heartbeat.h"

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace OrvexQuelo4 {

// The watch over a run whose own program stood still (Ctrl-Z and `fg`, SIGSTOP and SIGCONT, a
// debugger, a paused virtual machine, a machine that slept), for the window's run and the
// headless run alike: both tick through the same run frame. Whether the program stood still is
// measured by a heartbeat of its own (common Heartbeat): a tick that comes late because a bus
// call waited on the link server is no standstill, the program ran all the while. What the
// analyzers measured meanwhile is said on their own clock: each channel's newest second before
// the standstill, its newest second once the ticks after it have taken in what waited at the link,
// and the seconds the link lost between them.
class RunStandstill {
public:
    // From this much real time on, the program is said to have stood still: the result ticks come
    // every second, and a busy machine holds them up for far less.
    static constexpr qint64 kStoodStillRealMs = 10000;
    // The line is made once this many ticks have run since the standstill was seen: the first may
    // have been under way when the program stopped, and took in only what the link had then.
    static constexpr int kTicksToTakeIn = 2;

    // A channel at one look: its test channel number, the elapsed seconds of its newest record
    // (none before its first), the seconds the link lost of it so far (both ends included), and
    // whether it still measures.
    struct Look {
        int channel = 0;
        std::optional<int> second;
        std::vector<std::pair<int32_t, int32_t>> lost;
        bool measuring = false;
        // A stop rule the channel's records met: its second, and the newest second the analyzer
        // had measured when the run read it (later where the run read it late).
        std::optional<std::pair<int, int>> stop = std::nullopt;
        // The stop is an alarm's, reported in its own record's second (else a rule's, met by a
        // record that may follow seconds the link lost).
        bool stopByAlarm = false;
    };
    // What one channel measured while the program stood still: the newest second taken before,
    // the newest taken in after, and the spans lost between them.
    struct Channel {
        int channel = 0;
        int before = 0;
        int after = 0;
        std::vector<std::pair<int32_t, int32_t>> lost;
        // The second the channel's stop was met in, where the analyzer measured on after it
        // (`after` is then the newest second it measured): the seconds after it came, and are
        // not the channel's.
        std::optional<int> stoppedAt = std::nullopt;
        bool stopByAlarm = false;
    };

    // "orvex stood still for 19 s of real time, while the analyzers measured from 00:00:45 to
    // 00:06:54 of their clock: records from 00:00:45 to 00:02:39 were lost at the link, and those
    // from 00:02:40 to 00:06:54 were taken in": `program` names the program, `realMs` is how long
    // it stood still, and each channel says what came meanwhile. Channels whose seconds differ are
    // named each ("..., channel 1 from ... of its analyzer's clock (...), channel 2 ..."). No ";":
    // the report takes it for the end of a row.
    static QString line(const QString& program, qint64 realMs, const std::vector<Channel>& channels);
    // The program's name as the line gives it: the application's, in small letters ("orvex").
    static QString programName();

    // A run begins: its heartbeat starts, and standstills before now are not its own.
    void begin();
    // The run's channels have started: what the program stood still before now, waiting for the
    // user in the channel choice or the priming before any channel ran, is no standstill of the
    // run (no analyzer measured for it meanwhile).
    void channelsStarted();
    // The run's window has closed: the heartbeat ends.
    void end();
    // A tick's look at the channels, after its collection pass. The line of a standstill once the
    // ticks after it have taken in what waited at the link; none otherwise.
    std::optional<QString> look(const std::vector<Look>& channels);
    // The run stops: the line of a standstill whose ticks had not all come, from what was taken
    // in by now; none without one.
    std::optional<QString> finish(const std::vector<Look>& channels);

private:
    std::optional<QString> said(const std::vector<Look>& channels);

    std::unique_ptr<orvex::Heartbeat> m_heartbeat;
    // Standstills that ended before this (heartbeat clock) were seen already.
    qint64 m_seenUpToMs = 0;
    // The last looks: when each was (heartbeat clock) and each measuring channel's newest second
    // then, newest last.
    struct Seen {
        qint64 atMs = 0;
        std::map<int, int> seconds;
    };
    std::vector<Seen> m_looks;
    // The standstill whose ticks are taking in: how long it was, each channel's newest second
    // before it, and the ticks since it was seen.
    struct Pending {
        qint64 realMs = 0;
        std::map<int, int> before;
        int ticks = 0;
    };
    std::optional<Pending> m_pending;
};

} // namespace OrvexQuelo4
