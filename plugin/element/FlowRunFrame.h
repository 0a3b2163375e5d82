#pragma once

#include "plugin/element/RunStandstill.h"
#include "plugin/element/TestElementFrame.h"
#include "vti/VtiGlobals.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace OrvexQuelo4 {

// The run of every test type: its channels run until a stop rule or the user ends them. The start
// (channel choice, analyzer start, result timer), the stop with the offer of the remaining
// channels and the automatic advance, the re-test of a channel stopped on an alarm, and the stop
// of one channel after its rule fired exist here once; a type differs in the steps it hooks in
// and in its RunTraits. The result tick with the stop rules of the flow tests (air bubble, air
// lock, volume, stop time) and the flow-rate alert is the two flow tests'; Occlusion polls with
// its own over-pressure rule, and PCA ticks with its bolus and lockout rules.
class FlowRunFrame : public TestElementFrame {
    Q_OBJECT
public:
    // Where the tests differ in the run.
    struct RunTraits {
        bool comboVisitedAtStart = true;      // the start clears the live panel's ComboVisited
        bool timeIndicatorsAtStart = false;   // the start hands the rows to the time display
        bool autoAdvanceBeforeChoice = false; // the automatic advance is taken before the choice
        // The "a channel choice was cancelled earlier" status reset: after a refused start
        // (Dual Flow, Occlusion) or after a cancelled priming (Flow).
        bool cancelCheckWhenRefused = false;
        bool analyzerAutoStart = true;     // the configuration's auto start reaches the analyzer
        bool againRunFlagToParams = false; // the start hands the window's re-run flag on
        bool primingCancel = true;         // a start that fails may be a cancelled priming
    };

protected:
    FlowRunFrame(Family family, RunTraits run);

    // The test parameters of a start from the configuration and a copy of its rows.
    virtual void setTestParams(CTestParams& ctp, const ConfigFrame& config,
                               const std::shared_ptr<::vti::GridDetails>& rows) = 0;
    // The volume of a record that the volume rule compares (Flow: field 2).
    virtual double recordVolume(const QString& rec) const;
    // Steps of a type's own in the start: before the channel choice (after the buttons are
    // disabled) and once an access object is connected.
    virtual void beforeChannelChoice(const char* at) { (void)at; }
    virtual void afterConnect(const char* at) { (void)at; }
    // After the analyzers were asked to start channels: at a start that reached them (whether
    // the channels started or not) and after a re-test restarted its channel (PCA: the trigger
    // button is on). `retestedChannel` is the test channel a re-test restarted, 0 at the start.
    virtual void afterAnalyzerStart(int32_t retestedChannel) { (void)retestedChannel; }
    // The stop of the run, right after the access object has stopped the channels it could
    // (PCA: the bolus each ended channel was delivering is listed).
    virtual void afterDestroyVTI(const std::shared_ptr<CQuelo4VTI>& vti) { (void)vti; }
    // After each channel stop, with the channel's store when the stop rule gave it, and after the
    // stop of the whole run, without (Dual Flow: the phase rates; PCA: the bolus the channel was
    // delivering is listed).
    virtual void afterChannelStop(const std::shared_ptr<CChannelStore>& store) { (void)store; }
    // The run's stop has begun its exchange with the analyzers, or the run ends without one (its
    // last channel stopped by its rule, an abort): nothing may act on its channels any more (PCA:
    // the trigger goes off). A stop whose choice is cancelled leaves the run going on, and the
    // next tick sets such controls afresh.
    virtual void runEnding() {}
    // Whether the run's channels may still be acted on: a run is under way, and no stop of it has
    // begun, or only its choice waits (the passes go on meanwhile, and Cancel lets the run go on).
    bool runGoesOn() const;
    // Before a re-test: the channel's stop data as at run start, so the volume and stop-time
    // rules act on it again.
    static void resetStopData(CChannelStore& store);

    void onStartTest() override;
    void onResultTimerTick() override;
    // The stop of a run (the window's stop, or the tick after the last channel stopped): the
    // channels end, the run on the remaining channels is offered, and after a passed run with
    // the automatic advance the element moves on to the next test step.
    void onStopTest() override;
    // The user's Stop (see StopState). An abort (the window's Abort or its closing) stops at once:
    // it keeps nothing.
    void onStopAsked() override;
    // The re-test of a channel stopped on an alarm: its results and stop data are reset and the
    // access object starts it again with the element's test type.
    void onRetestTheChannel(const QString& sData, const QString& sKey) override;
    // The tick after its collection pass: caption, intake, remaining times, stop rules, alert.
    void ResultTick(const std::shared_ptr<CQuelo4Result>& data);
    // A tick's collection pass: the access object's results, and its lost channels marked.
    std::shared_ptr<CQuelo4Result> collectResults(const char* at);
    // A pass that brought no record of any channel (every pump waits, or none measures yet) goes
    // to the live panel all the same: the tick's intake, which shows a pass with records, leaves
    // it out, and the channel on view would show its units alone rather than that it waits for
    // its pump or was lost and has no reading.
    void showChannelsWithoutRecord(const char* at, const std::shared_ptr<CQuelo4Result>& data);
    // The remaining stop time of each of the tick's channels that delivered data and has a stop
    // time: kept in its store and shown in the window.
    void showRemainingTimes(const char* at, const std::shared_ptr<CQuelo4VTI>& vti, FTestGuide& window,
                            const QStringList& entries);

    // The messages of one channel's stop (its beeps, boxes and notes), in the order they are told.
    using Notices = std::vector<std::function<void()>>;
    // After a channel's stop rule fired: the channel stops on its analyzer first (on an alarm, as
    // an error channel when other channels of the run still run) and its stop data are set when
    // given; then its notices are told, so that a box that says a channel stopped is true while
    // it waits, and after the last channel the run stops.
    // A person answers a box seconds or minutes later, and the window's tick comes meanwhile (the
    // wait's own timer raises it): a tick nested in a waiting notice applies the stop rules too
    // (nestedStopPass), stops its channels at once and queues their notices behind the waiting
    // one; the pass that waits tells them in turn and stops the run after the last channel.
    enum class ChannelStop { RunGoesOn, RunStopped, NewRun };
    // NewRun: the stop of the run began a new run (the run on the remaining channels) inside
    // it, and the caller's pass does nothing more.
    ChannelStop stopChannel(const char* at, const QString& n, int32_t c, bool alarm,
                            const std::shared_ptr<CChannelStore>& stopData, Notices notices);
    // The stop pass of a tick that comes while an earlier tick's stop pass runs: while that pass
    // waits in a notice, `pass` runs now as a nested pass (its channels stop, their notices
    // queue); while it waits on the analyzers, nothing. False when no stop pass runs: the tick
    // runs its own.
    bool nestedStopPass(const std::function<void()>& pass);
    // True inside a nested stop pass: it leaves what the waiting pass shows (the flow-rate alert)
    // to that pass's tick or a later one.
    bool inNestedPass() const { return m_nestedPass; }

private:
    // The per-channel stop rules over the tick's entries; the channels with invalid data are
    // added to `alert`. True when the stop of the last channel began a new run (the run on the
    // remaining channels): the tick then does nothing more.
    bool stopPass(const QStringList& entries, QString& alert);
    // The channel's own notices, then those that nested passes queued meanwhile, in the order
    // their channels stopped; the window's tick comes at its pace while they wait.
    void tellNotices(const char* at, const Notices& own);
    // The status line names the auto-start channels that wait for their pumps to be started;
    // once none waits and a lost channel is all that is left (every other channel ended), it says
    // that nothing measures any more and that Stop ends the test; otherwise it is the run's own.
    // A lost channel is named in front of it from the pass that found it ("Channel 2 lost. Test
    // in progress, ..."), while the others still measure or wait.
    // Nothing is written once the run's stop has begun.
    void showRunState(const std::shared_ptr<CQuelo4VTI>& vti);
    // The verdict the result will be handed over with, judged now that the run has stopped (the
    // end-of-run judgement that Next and Back take), shown in the grid and on the toolbar: the
    // window never shows a verdict of a tick where the result handed over says another. The
    // status line beside it names each channel an alarm stopped and that was not tested again.
    void showRunVerdict(const char* at);
    // Whether the program stood still since the last look (its heartbeat says, not the lateness
    // of a tick): once the ticks after it have taken in what waited at the link, the line that
    // says so is kept with the result, logged by a run without windows and shown on the status
    // line. `atStop`: the run stops, and a standstill still taking in is said as it stands.
    void lookForStandstill(const std::shared_ptr<CQuelo4VTI>& vti, bool atStop);
    void windowClosed() override {
        m_standstill.end();
        m_standstillShown.clear();
    }

    // The second the alarm that stops the channel was reported in, and the newest second the run
    // had read of it, kept in its store: a stop read late is named (StopSecond).
    void keepAlarmSecond(CQuelo4VTI& vti, const QString& n, int32_t c);

    // The user's stop of the run, from its click to its end. The run never stands still for the
    // user's choice: the passes go on while the stop window waits (records stored, volume and time
    // rules acting, channels that end leaving the window); only the stop's own exchange with the
    // analyzers must not run inside a pass, nor a pass inside it.
    enum class StopState {
        // No stop asked, or the last one's choice was cancelled and the run goes on.
        None,
        // Asked while a tick's collection pass waits on the link (its waits let the click run).
        // Taken inside the pass, the stop released the access object under the pass, whose
        // records were then stored nowhere. Stop is off, so the host's repeated Stop takes the
        // stop as under way rather than without effect; the pass and its tick run to their end.
        WaitingForPassEnd,
        // The pass is over: the stop begins from the window's own event loop. Begun at the pass's
        // end instead, it ran inside the result timer's tick, and the timer (which does not tick
        // inside its own tick) stood still while the stop window waited: no record was taken, no
        // rule acted, and the link server dropped what it could no longer keep.
        Asked,
        // The stop window waits for the user: the ticks go on as ever.
        Choosing,
        // The stop's exchange with the analyzers: a pass collects nothing (the stop takes each
        // stopped channel's last records itself), so that no rule stops a channel inside it and no
        // analyzer the stop finds silent is asked twice.
        UnderWay,
        // The run has stopped.
        Done,
    };
    // A stop between its click and its end: a Stop asked again meanwhile (an accelerator key, the
    // host's repeated Stop) is not a second stop of the same channels.
    bool stopUnderWay() const { return m_stop != StopState::None && m_stop != StopState::Done; }
    // The end of a collection pass: a stop asked during it begins once the tick is left.
    void passEnded();
    // The stop asked of the run, from the window's event loop (Asked) or the click (None).
    void beginStop();

    RunTraits m_run;
    StopState m_stop = StopState::None;
    // While a stop pass waits in one of its notices; cleared while a nested pass runs, so that a
    // tick in the nested pass's analyzer waits applies no rule.
    bool m_noticeOpen = false;
    bool m_nestedPass = false;
    // What the run wrote on the status line last; none: it is to be written afresh.
    std::optional<QString> m_stateShown;
    // From the start of the run's stop until the run goes on (a stop choice cancelled) or a new
    // run starts: the ticks of the stop's waits write no state of a run that is ending.
    bool m_stopping = false;
    std::deque<std::function<void()>> m_queuedNotices;
    RunStandstill m_standstill;
    // The last standstill said, in front of the run's state on the status line.
    QString m_standstillShown;
};

} // namespace OrvexQuelo4
