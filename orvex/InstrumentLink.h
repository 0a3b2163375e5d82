#pragma once

#include "orvex/RunAnswers.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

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

    // What this process runs (its document), for another run refused on a channel this one
    // holds to name: "orvex process 4711 (a run of flow.xml)".
    static void nameRun(const QString& document);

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

    // The instrument library's text for an analyzer that did not answer a request in time,
    // without its number ("MTI fails to respond to a request within a specified time.").
    static QString noAnswerInTimeText();
    // How long a stop command waits for an analyzer's reply (real time): what each analyzer
    // that does not answer adds to a stop.
    static int replyWaitRealMs();
    // The longest one call to the link server waits for its answer (real time): a server that
    // does not answer (held still) keeps the run that long in the call under way.
    static int longestLinkCallRealMs();
    // From the first termination signal on, no call to the link server waits longer than `ms`
    // after it (0: as long as each asks), set from the signal's handler: a stop must end in the
    // time it said even while the program is held in the calls to a link server that does not
    // answer, where the event loop, which takes the signal in, does not run.
    static void endLinkCallsAfterSignal(int ms);
    // No call to the link server waits longer than `ms` from now (a stop the run asked for
    // itself: it is given up by then), or from the signal's end, should that come sooner.
    static void endLinkCallsIn(int ms);
    // Calls to the link server wait as long as each asks again (the next test's run).
    static void liftLinkCallsEnd();

    // The scale of the link server's clock, the bus starting the server when none runs; nothing
    // when no server answers within `timeoutMs` (nor one that does not tell it). A run's channel choice is
    // refused when the scales are apart.
    static std::optional<double> linkServerTimeScale(int timeoutMs);
    static bool timeScalesApart(double own, double linkServer);

    // What a run of the window tells of its analyzers: while a watch lives, every new access
    // object answers as the answers installed before it do (the channel dialogs, or what a test
    // handed in), and once its channels are chosen the watch keeps the COM port of each analyzer
    // the link server identified (by serial) and the ports the run's channels are on. Its end
    // puts the answers before it back.
    class RunWatch {
    public:
        RunWatch();
        ~RunWatch();
        RunWatch(const RunWatch&) = delete;
        RunWatch& operator=(const RunWatch&) = delete;

        std::map<QString, int> analyzerPorts() const;
        std::set<int> channelPorts() const;

        struct Seen;

    private:
        std::shared_ptr<Seen> m_seen;
        struct Previous;
        std::unique_ptr<Previous> m_previous;
    };
};

} // namespace orvex::app
