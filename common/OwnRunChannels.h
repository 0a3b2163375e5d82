#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace orvex {

// The analyzer channels that a run of this system set measuring and has not stopped yet, kept in
// the registry store with the process of the run: what a run that ended at once (a second
// Ctrl-C, a kill) while its analyzer did not answer leaves there. Only such a channel may the
// next run stop on its own; a channel that measures for another program or for the analyzer's
// own keys is not this system's to end. A record goes as soon as its channel's end is known: its
// stop reached the analyzer (it answered), or the channel was found idle. An end asked of the
// analyzer without an answer (a stop it need not answer, the link server's last close with its
// "[BYE]", to which no answer is defined) marks the record with that moment: a test running on
// the channel that started after it is not the run's, whatever the analyzer made of the request,
// so the record never names a test another program starts later on that channel.
class OwnRunChannels {
public:
    // The run of this process has sent the channel its configuration: from now on it may measure.
    static void taken(int32_t comPort, int32_t key);
    // The channel's stop reached its analyzer (or the channel was found idle): no longer left.
    static void released(int32_t comPort, int32_t key);
    // An end of the channel goes to its analyzer now (the run's stop), answered or not: no test
    // that starts there from now on is the run's. The first such moment stays.
    static void endAsked(int32_t comPort, int32_t key);
    // The link server's last close of the port says "[BYE]" now: an end asked of every channel
    // there that a run recorded.
    static void portClosed(int32_t comPort);
    // When an end of the recorded channel was first asked (milliseconds since the epoch, real
    // time); none while the record has no such mark (or there is no record).
    static std::optional<qint64> endAskedAt(int32_t comPort, int32_t key);
    // Whether a run of this system that has ended set the channel measuring and did not stop it;
    // `who` then says which ("orvex process 4711").
    static bool leftByEndedRun(int32_t comPort, int32_t key, QString* who = nullptr);
    // Whether a run of this system that still runs (its process is there) holds the channel.
    static bool heldByRunningRun(int32_t comPort, int32_t key);

    static QString registryKey();
};

} // namespace orvex
