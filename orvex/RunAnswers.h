#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace orvex::app {

// What a headless run sees of the instrument library: the answers it hands in for the channel
// dialogs (channel choice, priming answer, stop choice) and, through them, the channels of the
// run they answered, so that the host can report the run's progress and why it broke off. One
// object answers one access object; InstrumentLink makes them.
class RunAnswers {
public:
    // One analyzer channel taking part in the run.
    struct Choice {
        int comPort = 0;     // the analyzer's COM port
        int key = 0;         // the channel on the analyzer, 1..4
        int testChannel = 0; // the test channel number the user gives it
    };
    enum class Prime {
        Start,     // Start once every channel was primed
        AutoStart, // Autostart (taken as Start unless the run allows auto-start)
        Cancel,    // priming cancelled
        Closed,    // priming closed without an answer
    };
    struct Settings {
        // COM ports to identify; empty: every COM port that exists.
        std::vector<int> scanPorts;
        std::vector<Choice> channels;
        Prime primeAnswer = Prime::Start;
        // A stop choice stops every running channel, or is cancelled.
        bool cancelStop = false;
    };
    // One channel of the run as its access object has it now.
    struct Channel {
        int testChannel = 0;
        QString data;         // its live data string (records ended by ";", fields by "|")
        bool stopped = false; // a stop was asked for it
        bool ended = false;   // its run has ended
        bool lost = false;    // its analyzer or the link server is gone
        bool waiting = false; // armed to start on flow, it waits for its pump to be started
        QString lostText;     // "COM4: ..." for a lost channel
        // Its analyzer channel and the stop command its run built.
        int port = 0;
        int key = 0;
        QString stopCommand;
    };

    virtual ~RunAnswers() = default;

    // The channels of a run of the remaining channels, which a test that allows fewer channels
    // than its rows starts after a run that was given fewer (the window asks whether to, and a
    // headless run says yes): the test channel numbers of the test's `rows` that no run before
    // took (`used`), lowest first and at most `remaining` of them, each on an analyzer channel of
    // the handed-in choice, taken in the order of their test channel numbers there. In the window
    // the user picks them from the numbers still offered; never a number a run before took, so
    // no two channels of the test are stored under one number.
    static std::vector<Choice> remainingChoice(const std::vector<Choice>& given, const std::set<int>& used,
                                               int rows, int remaining);
    // The runs that the handed-in choice makes of a test of `rows` rows: the choice as given;
    // then, when the test allows fewer channels and is given fewer, the runs of the remaining
    // channels until every row has run.
    static std::vector<std::vector<Choice>> runsOf(const std::vector<Choice>& given, int rows,
                                                   bool allowsFewer);

    // The run is being given up: a priming wait ends at once, without an answer.
    virtual void interrupt() = 0;
    // Why the handed-in choice could not be taken; empty when it was.
    virtual QString errorText() const = 0;
    // How often priming was asked.
    virtual int primeRequests() const = 0;
    // Whether the channel choice was taken and the channels were asked to prime.
    virtual bool channelsChosen() const = 0;
    virtual Prime lastPrimeAnswer() const = 0;
    // The run's last communication failure, kept after the access object has gone.
    virtual QString lastVtiError() const = 0;
    // Whether the access object of the run lives (it has answered at least once).
    virtual bool hasRun() const = 0;
    // The run's channels now, in the access object's order; none once it has gone.
    virtual std::vector<Channel> channels() const = 0;
    // The COM port of each analyzer the run identified, by its serial; empty when not known.
    virtual std::map<QString, int> analyzerPorts() const = 0;
    // A line for each analyzer the run took whose serial or firmware could not be read.
    virtual QStringList identificationNotes() const { return {}; }
    // The channel's second in which the analyzer took each PCA trigger of the test channel in,
    // in order, as the link's records at each one's write showed (-1 where they did not):
    // CQuelo4VTI::TriggerSeconds.
    virtual std::vector<double> triggerSeconds(int /*testChannel*/) const { return {}; }
    // How far the test channel's run is now (ms of its own clock), as the link reckons it from
    // when its records came, before its first record from when its start was answered:
    // CQuelo4VTI::ChannelClockMs. None where neither is known.
    virtual std::optional<int64_t> channelClockMs(int /*testChannel*/) const { return std::nullopt; }
    // How long the test channel's records come after their second's end at least (ms of its
    // clock), which leaves channelClockMs behind the analyzer's clock: CQuelo4VTI::RecordTrailMs.
    virtual int64_t recordTrailMs(int /*testChannel*/) const { return 0; }
    // Called after each collection pass of the run that took in records, while channels() holds
    // them: a pass's records are replaced by the next pass's, and a reader that looks only now
    // and then misses some (two boluses begun between two looks). None: no call.
    virtual void setRecordsHook(std::function<void()> /*hook*/) {}
};

} // namespace orvex::app
