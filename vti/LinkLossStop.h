#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace vti {

// Stops on the analyzers the channels of a run whose link server has gone (killed, or ended
// without its clients): nobody else is left to stop them, and an analyzer channel that runs on
// refuses every later test on it. The bus starts a new link server for the stops; each channel
// gets the stop command its run built, then each port its last close. The analyzer's status
// before the stops tells the channels that had stopped already. A port another program holds (another
// run that lost the same server, stopping its own channels) is asked for again. Best effort and
// short: a new server that cannot be started or a port that cannot be opened leaves its channels
// as they are, and the stops end once their time is up.
class LinkLossStop {
public:
    // How long the bus may take to start the new link server, and how long the stops may take
    // (real time).
    static constexpr int kServerStartMs = 5000;
    static constexpr int kStopsMs = 5000;
    // The reply time of each stop command.
    static constexpr int kReplyMs = 1000;
    // How often a port another program holds is asked for again (real time).
    static constexpr int kBusyRetryMs = 200;

    struct Channel {
        int32_t port = 0;    // the COM port of its analyzer
        int32_t key = 0;     // the channel on its analyzer (1 to 4)
        QString stopCommand; // as the run built it
    };
    struct Outcome {
        // Whether the link server of the run had gone; nothing was sent when it had not.
        bool serverGone = false;
        // Whether the bus itself had gone: no new server can be asked for then, but the old one
        // stops the channels itself as it ends (unless it was killed).
        bool busGone = false;
        // Stopped by their stop command.
        std::vector<Channel> stopped;
        // Found stopped on the analyzer before their stop command (another run's stop or last
        // close on the same analyzer had ended them); sent theirs all the same.
        std::vector<Channel> alreadyStopped;
        std::vector<Channel> notStopped;
        // Why the channels in notStopped were not stopped, one text a cause.
        std::vector<QString> reasons;
    };

    // Whether the link server this process's runs used has gone.
    static bool serverGone();
    // When the link server has gone: stops the channels through a new one. Channels without a
    // stop command (their run built none) are left out.
    static Outcome stop(const std::vector<Channel>& channels);
};

} // namespace vti
