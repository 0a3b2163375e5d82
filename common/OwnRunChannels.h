#pragma once

#include <QString>
#include <cstdint>

namespace orvex {

// The analyzer channels that a run of this system set measuring and has not stopped yet, kept in
// the registry store with the process of the run: what a run that ended at once (a second
// Ctrl-C, a kill) while its analyzer did not answer leaves there. Only such a channel may the
// next run stop on its own; a channel that measures for another program or for the analyzer's
// own keys is not this system's to end. A record goes as soon as its channel's end is known: its
// stop reached the analyzer, the channel was found idle, or the link server's last close of the
// port reached the analyzer (its "[BYE]" ends every channel there), so that it never names a
// test another program starts later on that channel.
class OwnRunChannels {
public:
    // The run of this process has sent the channel its configuration: from now on it may measure.
    static void taken(int32_t comPort, int32_t key);
    // The channel's stop reached its analyzer (or the channel was found idle): no longer left.
    static void released(int32_t comPort, int32_t key);
    // The analyzer on the port heard the last close's "[BYE]": none of its channels measures.
    static void portClosed(int32_t comPort);
    // Whether a run of this system that has ended set the channel measuring and did not stop it;
    // `who` then says which ("orvex process 4711").
    static bool leftByEndedRun(int32_t comPort, int32_t key, QString* who = nullptr);
    // Whether a run of this system that still runs (its process is there) holds the channel.
    static bool heldByRunningRun(int32_t comPort, int32_t key);

    static QString registryKey();
};

} // namespace orvex
