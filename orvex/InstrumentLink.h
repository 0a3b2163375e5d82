#pragma once

#include "orvex/RunAnswers.h"

#include <functional>
#include <memory>

namespace orvex::app {

// The host program's one way into the instrument library: it installs the answers headless runs
// hand in, and stops the channels of a run whose link server has gone. Nothing else of the host
// program sees the access object.
class InstrumentLink {
public:
    // Every access object made from now on answers with `settings`; `made` is told of each new
    // answers object before it answers. Stays until the next call replaces it.
    static void installAnswers(const RunAnswers::Settings& settings,
                               std::function<void(const std::shared_ptr<RunAnswers>&)> made);

    // One analyzer channel to stop: its port, its channel on the analyzer and its stop command.
    struct Stop {
        int port = 0;
        int key = 0;
        QString stopCommand;
    };
    struct StopOutcome {
        // Whether the link server of the run had gone; nothing was sent when it had not.
        bool serverGone = false;
        // Whether the bus itself had gone (no new server can be asked for then).
        bool busGone = false;
        std::vector<Stop> stopped;
        // Found stopped already (another run's stop or close on the same analyzer ended them).
        std::vector<Stop> alreadyStopped;
        std::vector<Stop> notStopped;
        // Why the channels in notStopped were not stopped, one text a cause.
        std::vector<QString> reasons;
    };
    // When the link server the runs used has gone: stops the channels through a new one.
    static StopOutcome stopChannelsOfLostLinkServer(const std::vector<Stop>& channels);
};

} // namespace orvex::app
