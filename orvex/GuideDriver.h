#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace orvex {
class XTgToolbar;
}

namespace orvex::app {

// Drives the modal test guide window of a headless run through the host's own toolbar in it, as
// the user would: Start once the window is up; the "PCA Trigger" button at the handed-in seconds
// of each channel's own clock (its records: the time a start takes, on a loaded machine or at a
// slow baud rate, moves no demand), each for its test channel, which it first puts on view, as
// the button serves the channel the window shows; and Next once the run has ended (the toolbar
// leaves the running state). A window whose run could not start (its Stop never came on) is
// closed with Abort. It watches the window from a timer of the event loop that the modal window
// runs, and it does nothing while one of its own clicks is still being handled (a start pumps
// messages while it waits on the analyzers).
//
// A stop it is asked for is followed up until the run ends: Stop again while the run stays in
// its running state, and once the give-up time has passed since the request, the window is
// closed as it stands (the element then hands over what it measured).
//
// While a run goes on undisturbed there is nothing to watch between the window's result ticks:
// the driver then looks after each tick (at most every kPollMs), when the toolbar's run state
// changes, at the clock time of the next trigger, and otherwise every kRunningPollMs; before the
// run, while it is being stopped and while the window closes it looks every kPollMs.
class GuideDriver : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 100;
    // Real milliseconds between two looks while a run goes on and no result tick comes.
    static constexpr int kRunningPollMs = 1500;
    static constexpr int kPcaTriggerButton = 1000;

    explicit GuideDriver(QObject* parent = nullptr);

    // A bolus demand: the second of its channel's run, and the test channel it is for.
    struct Demand {
        int second = 0;
        int testChannel = 0;
    };
    // Given in the order of their seconds (of their channels at one second).
    void setTriggers(std::vector<Demand> demands);
    // A channel's own clock: the elapsed seconds of its newest record, none before its first. A
    // demand at second s is given once that clock reads s - 1 or more: the run counts a demand in
    // the second after the newest record, so the demand is the channel's second s. Without a
    // clock the seconds count from the moment the channels were seen running.
    using ChannelClock = std::function<std::optional<int>(int testChannel)>;
    void setChannelClock(ChannelClock clock) { m_clock = std::move(clock); }
    // Where a channel's own clock stands now (ms since its start), as the link reckons it from
    // when its records came, and before its first record from when its start was answered; none
    // where neither is known. With it a demand for second s is given in the middle of that
    // second, by a timer set for that instant: half a second from either end, so that neither
    // the time the press takes to reach the analyzer nor records that trail their second by less
    // than half a second put it in another second. Without it the channel's clock above decides.
    using ChannelPosition = std::function<std::optional<int64_t>(int testChannel)>;
    void setChannelPosition(ChannelPosition position) { m_position = std::move(position); }
    // How long a channel's records come after their second's end at least (ms of its clock):
    // the position above, reckoned from their arrival, runs behind the analyzer's clock by it,
    // and a press aimed by it reaches the analyzer that much later in the second.
    using ChannelTrail = std::function<int64_t(int testChannel)>;
    void setChannelTrail(ChannelTrail trail) { m_trail = std::move(trail); }
    // Where in its second a demand is aimed (ms after the second's start on the channel's clock).
    static constexpr int kAimMs = 500;
    // Demands of several channels due in one second go out together, one press after the
    // other: their presses are spread evenly about the second's middle, the first aimed so much
    // earlier (at a fast clock the presses of one second take a good part of it: 5 to 10 ms of
    // real time each, where half a second is 25 ms at a clock twenty times ours), but never
    // before kEarliestMs into the second.
    static constexpr int kEarliestMs = 100;
    // What a press takes before any was timed (real ms): the button's handler, the trigger's
    // exchange with the analyzer through the link server.
    static constexpr int kPressRealMs = 10;
    // The presses of one look stop after so much real time, and go on at the next turn of the
    // event loop: a backlog of demands never keeps the result ticks from taking in records.
    static constexpr int kLookBudgetRealMs = 200;
    // Presses never hold off the result ticks: they go out while the window's next tick is not
    // due; once it is due, or while it runs (a tick's pass lets the event loop run, and a look may
    // come then), the presses since the last tick ended take no more real time than the timer's
    // interval (kLookBudgetRealMs at the most), and the rest wait for the tick's end. A backlog of
    // demands the presses cannot keep up with leaves them late, never the passes held off. Where
    // no tick has ended for kAllowanceRenewRealMs (a tick that waits on a notice), the presses get
    // their share again.
    static constexpr int kAllowanceRenewRealMs = 1000;
    // A reading of the positions serves until the next result tick, but no longer than this
    // (clock ms): a run whose ticks stopped coming reads them again.
    static constexpr int kReadingMaxAgeMs = 1500;
    // The instant on its channel's clock (ms) at which a demand for `second` is aimed, the one at
    // `place` (0 the first) of the `together` demands of that second, a press taking `pressMs`
    // of the clock, the channel's records trailing their second by `trailMs`: the spread is moved
    // earlier until its last press reaches the analyzer kEarliestMs before the second's end by
    // the analyzer's clock, never aimed before kEarliestMs into it.
    static int64_t aimMsOf(int second, int together, int place, double pressMs, double trailMs = 0);
    void setTakeScreenshot(bool take) { m_screenshot = take; }
    // Called on every poll while the window is up (progress lines, error watch).
    void setPollHook(std::function<void()> hook) { m_hook = std::move(hook); }
    // Called with a demand when the "PCA Trigger" button is off for its channel at that time (a
    // bolus under way, its lockout time, or the channel not in the window): the demand is not
    // given, and the caller says so.
    void setDemandRefusedHook(std::function<void(const Demand&)> hook) { m_refused = std::move(hook); }
    // Whether the channel's record of `second` (its elapsed seconds) shows a bolus under way;
    // none where the run has not read that record. The button follows the records the window has
    // taken in, which can trail those the run has read by a tick or more on a loaded machine: a
    // demand whose button is off while the record of the second before it shows no bolus waits
    // for the window to take that record in (the button comes on: the demand is given, late), up
    // to kWindowTicks result ticks; the analyzer's record showing a bolus refuses it at once.
    using BolusUnderWay = std::function<std::optional<bool>(int testChannel, int second)>;
    void setBolusUnderWay(BolusUnderWay underWay) { m_bolusUnderWay = std::move(underWay); }
    static constexpr int kWindowTicks = 3;
    // A demand past its second while the run reads its channel's records more than this (clock
    // ms) and a tick of the clock behind where the channel's clock stands waits for the window's
    // ticks to take them in, up to kReadWaitRealMs of real time: a channel that ended in those
    // records is seen ended before any press (PastTheEnd). Counted in real time, not in ticks: the
    // result timer goes on firing while the tick that takes in a standstill's records still
    // decodes them.
    static constexpr int kReadBehindMs = 2000;
    static constexpr int kReadWaitRealMs = 20000;
    // Asked before each demand is given, with where its channel's clock stands (as
    // ChannelPosition reads it; none where it was not read): true when the demand can no longer
    // reach its channel's run (the run fell behind past its second, and the channel's run has
    // ended by the second a press would now go out in). Such a demand is not given, and the
    // caller has said why.
    using PastTheEnd = std::function<bool(const Demand&, std::optional<int64_t> clockMs)>;
    void setPastTheEnd(PastTheEnd pastTheEnd) { m_pastTheEnd = std::move(pastTheEnd); }
    // Called with a demand when the button is clicked for its channel: the demand is given.
    // `clockMs` is where the channel's clock stood as it was given (ms, as ChannelPosition reads
    // it; none where it was not read): past the asked second's end the run fell behind and gave
    // it as soon as it could.
    void setDemandGivenHook(std::function<void(const Demand&, std::optional<int64_t> clockMs)> hook) {
        m_given = std::move(hook);
    }

    // Watches for the next test guide window until stop().
    void start();
    void stop();

    // Asks for the run to be stopped with the window's Stop button (the stop choice is handed in).
    void requestStop();
    bool stopRequested() const { return m_stopRequested; }
    // How often a Stop that had no effect is clicked again (real time), and how long after the
    // request the driver waits for the run to end before it closes the window: clock time, and at
    // least `giveUpFloorRealMs` of real time.
    void setStopFollowUp(int againRealMs, int giveUpClockMs, int giveUpFloorRealMs);
    // The run is handed over aborted (the host broke it off): as the driver leaves the window,
    // its status panel shows "Aborted" and `why` in place of the judgement the stop left there.
    void showAborted(const QString& why) { m_abortedText = why; }
    // The window had to be closed while its run still ran: the stop had no effect.
    bool closedByForce() const { return m_forced; }
    int stopClicks() const { return m_stopClicks; }
    bool startClicked() const { return m_startClicked; }
    // The toolbar was still in its running state when the start had returned: the channels ran.
    bool sawRunning() const { return m_sawRunning; }
    // The run left the running state again (or the element closed its window after it).
    bool runEnded() const { return m_ended; }
    // The clock time (Clock::elapsedMs) at which the channels were seen running.
    qint64 runStartClockMs() const { return m_runStartMs; }
    // The window as it looked when the run ended (with setTakeScreenshot).
    const QImage& guideScreenshot() const { return m_guideShot; }
    int triggersPressed() const { return m_triggered; }
    // The demands neither given nor refused: the run ended before their seconds came.
    std::vector<Demand> demandsLeft() const;
    // Ticks of the window's result timer (the timer named "tmrResultTimer") since start().
    qint64 resultTicks() const { return m_resultTicks; }

private slots:
    void countResultTick();
    // A look as soon as the event loop turns (once, however often it is asked for meanwhile).
    void pollSoon();

private:
    // One look, then the pace of the next ones.
    void poll();
    void look();
    void click(XTgToolbar* toolbar, int id);
    // The run's end as it stands: the screenshot, then Next (or Back, when the run left no
    // judgement) hands the result over.
    void leaveRun(QWidget* window, XTgToolbar* toolbar);
    // The window as the run ends: the aborted judgement shown, then the screenshot.
    void takeEnd(QWidget* window, XTgToolbar* toolbar);
    void followUpStop(QWidget* window, XTgToolbar* toolbar);
    QWidget* guideWindow(XTgToolbar** toolbar);
    // The run goes on and nobody asked for it to stop: the looks follow its ticks.
    bool runGoesOn() const { return m_sawRunning && !m_ended && !m_closing && !m_stopRequested; }
    // The pace of the looks for the state the run is in now.
    void pace();
    // A look at the earliest clock time the next trigger still to press can be due.
    void armTrigger();
    // Whether the demand at `index`, its button off, waits for the window to take in the records
    // the run has read (see setBolusUnderWay) rather than being refused now.
    bool waitsForTheWindow(size_t index);
    bool heldForTheWindow(size_t index) const { return m_waitingSince.at(index) >= 0; }
    // The channels' clocks as one tick or look reads them: each channel's asked at most once,
    // however many of its demands wait (a clock read goes through the channel's newest record).
    // The positions (ChannelPosition) are read once a result tick, for the tick, the looks and
    // the aim until the next one alike, and run on by the clock from the moment they were read.
    class Clocks {
    public:
        explicit Clocks(const GuideDriver& driver) : m_driver(driver) {}
        // Whether the demand at `index` has reached its second on its channel's clock (with the
        // channel's position: the instant it is aimed at).
        bool due(size_t index);
        // The channel's clock by the records the run has read (ChannelClock).
        std::optional<int> read(int testChannel);
        // The channel's position now, from the tick's reading.
        std::optional<int64_t> position(int testChannel);

    private:
        const GuideDriver& m_driver;
        std::vector<std::pair<int, std::optional<int>>> m_read; // by test channel, as asked
    };
    // Whether the demand at `index`, past its second, waits for the window to take in the records
    // of its channel that the run has not read yet (kReadBehindMs).
    bool waitsForTheRecords(size_t index, Clocks& clocks);
    struct Position {
        int testChannel = 0;
        std::optional<int64_t> ms;
        qint64 readAtMs = 0; // the clock time it was read
    };
    // The instant on its channel's clock at which the demand at `index` is aimed.
    int64_t aimMs(size_t index) const;
    bool anyDue() const;
    // Whether a press may go out now: the window's next result tick is not due, or the presses
    // since the last one ended leave it its turn (always while the result timer is not running).
    bool mayPress();
    void renewPressAllowance();
    // The first demand from `from` on that is due and not handled yet. Demands come in the order
    // of their seconds, so once one of a channel's is not due none of its later ones is: such a
    // channel joins `waiting` and is passed over, and once every channel waits the search ends.
    // The work thus follows the demands due, not those still to come.
    std::optional<size_t> nextDue(Clocks& clocks, size_t from, std::vector<int>& waiting) const;
    // Puts the test channel on view in the window, as the user picks it from the channel list;
    // false when the window lists no such channel.
    static bool showChannel(QWidget* window, int testChannel);

    QTimer m_timer;
    QTimer m_soon;
    QTimer m_triggerTimer;
    QElapsedTimer m_sincePoll;
    std::vector<Demand> m_triggers;
    std::vector<bool> m_handled; // each trigger given or refused
    // By trigger: the result tick at which it began to wait for the window's button, -1 none.
    std::vector<qint64> m_waitingSince;
    // By trigger: when (real ms of m_sinceStart) it began to wait for its channel's records, -1
    // none.
    std::vector<qint64> m_readWaitSince;
    QElapsedTimer m_sinceStart;
    std::vector<int> m_together; // by trigger: the demands of its second, its own among them
    std::vector<int> m_place;    // by trigger: its place among them (0 the first)
    // The positions read since the tick counted in m_positionsTick.
    mutable std::vector<Position> m_positions;
    mutable qint64 m_positionsTick = -1;
    // What a press of the trigger took of late (real ms).
    double m_pressRealMs = kPressRealMs;
    // The window's result timer, and the real ms of the presses since its last tick ended.
    QPointer<QObject> m_resultTimer;
    double m_pressedMs = 0;
    QElapsedTimer m_sinceAllowance;
    size_t m_firstOpen = 0;      // every trigger before it handled
    size_t m_channelCount = 0;   // the test channels the triggers are for
    ChannelClock m_clock;
    ChannelPosition m_position;
    ChannelTrail m_trail;
    std::function<void()> m_hook;
    std::function<void(const Demand&)> m_refused;
    BolusUnderWay m_bolusUnderWay;
    PastTheEnd m_pastTheEnd;
    std::function<void(const Demand&, std::optional<int64_t>)> m_given;
    QPointer<QWidget> m_window;
    QPointer<XTgToolbar> m_toolbar;
    bool m_screenshot = false;
    bool m_inClick = false;
    bool m_startClicked = false;
    bool m_sawRunning = false;
    bool m_ended = false;
    bool m_closing = false;
    bool m_stopRequested = false;
    bool m_forced = false;
    int m_stopClicks = 0;
    int m_stopAgainRealMs = 2000;
    int m_giveUpClockMs = 60000;
    int m_giveUpFloorRealMs = 15000;
    qint64 m_stopRequestClockMs = 0;
    QElapsedTimer m_sinceStopRequest;
    QElapsedTimer m_sinceStopClick;
    int m_closePolls = 0;
    int m_triggered = 0;
    qint64 m_runStartMs = 0;
    QImage m_guideShot;
    QString m_abortedText;
    qint64 m_resultTicks = 0;
};

} // namespace orvex::app
