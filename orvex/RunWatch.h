#pragma once

#include "orvex/InstrumentLink.h"
#include "orvex/RunAnswers.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace orvex {
class TestSetup;
} // namespace orvex

namespace orvex::app {

class GuideDriver;
class HostSetup;

// The watch over the element a headless run is running: the state of each of its channels as
// the access objects and the channels' notes tell it (ended by its own rule, lost, its last
// reading), the progress lines, the stall of a run whose analyzers deliver nothing any more, and
// the breaking off of the run (a signal, a stall, a lost channel) with why and when.
class RunWatch {
public:
    // Real milliseconds between two rounds of progress lines.
    static constexpr int kProgressMs = 2000;
    // A run whose channels all deliver nothing new for this long (clock time, and at least the
    // real-time floor) has lost its analyzers: it is stopped and counts as broken off. A stop
    // that has no effect is followed up, and after the same time again the test guide window is
    // closed as it stands: the run ends all the same.
    static constexpr int kStallClockMs = 60000;
    static constexpr int kStallFloorRealMs = 15000;
    // Two looks at a running run this far apart (real time) mean the program did not look
    // meanwhile: it stood still (Ctrl-Z or SIGSTOP, a debugger, a machine or virtual machine that
    // stood still), or a call waited that long on the link server. The looks otherwise come at
    // least every GuideDriver::kRunningPollMs. The analyzers went on sending, and the link server
    // kept what it could: that time is no silence of theirs. Which of the two it was the run
    // frame's heartbeat tells, and the frame says a standstill (the result's StandstillNotes).
    static constexpr int kLateLookRealMs = 10000;
    // After the program stood still, silence is judged only once this many result ticks have
    // taken in what waited at the link (the first may have been under way when it stopped), or
    // the real-time floor has passed without them.
    static constexpr int kTicksToTakeIn = 2;
    // A Stop that had no effect is clicked again after this much real time.
    static constexpr int kStopAgainRealMs = 2000;
    // The stop of a channel armed to start on flow: the pauses (clock time) of its start and of
    // the status asked until it runs, and their seven exchanges with an analyzer that answers
    // (real time).
    static constexpr int kArmedStopClockMs = 3000;
    static constexpr int kArmedStopRealMs = 700;

    using Answers = std::vector<std::shared_ptr<RunAnswers>>;

    // What became of one channel of a run, as the runner last saw it.
    struct ChannelState {
        bool ended = false; // its run had ended before a stop was asked for
        QString endedBy;    // by which rule, as its note said ("volume reached"); may be empty
        // The run of the element it took part in: 1 the first, 2 and on the runs of the remaining
        // channels. Its live data's times count from the start of that run.
        int pass = 1;
        bool lost = false;  // the access object found its analyzer or link gone
        bool waiting = false; // armed on its analyzer, it waits for its pump to be started
        QString lostText;   // "COM4: ..." for a lost channel
        QString lostAt;     // "00:01:10": when it was found lost, into the run
        QDateTime lostWhen; // and by the wall clock
        QString data;       // its last live data string that held records
        // Its analyzer channel and the stop command its run built.
        InstrumentLink::Stop onAnalyzer;
    };

    RunWatch(HostSetup& setup, QTextStream& out, QTextStream& err);

    // An element's run begins: the access objects it makes are collected in `made` (each is
    // interrupted as it is made once `interrupted` holds); nothing of the run before is kept.
    void begin(std::shared_ptr<Answers> made, std::shared_ptr<bool> interrupted);
    // The run's test guide window is driven by `driver`, and its run takes `runSetup`, until
    // detach().
    void attach(GuideDriver& driver, std::shared_ptr<TestSetup> runSetup);
    void detach();
    // Whether a test guide window is being driven now.
    bool driving() const { return m_driver != nullptr; }

    // The channel states of the run as the access object has them now. An access object with
    // channels that was not watched before is the next run of the element (of its remaining
    // channels): the channels of the runs before it had ended.
    // `mayBreakOff`: a lost channel breaks the run off now (else the next look does).
    void watchChannels(const RunAnswers& answers, bool mayBreakOff = true);
    // The channels whose notes since the last look say they stopped by their own rule ("channel
    // 2 stopped: volume reached"): they had ended, whatever is asked of them after.
    void takeStopNotes();
    // Both looks at the newest access object of the run, before a stop is asked for: what had
    // ended by its own rule until now is told apart from what the stop ends.
    void lookBeforeTheStop();
    // A run under way whose channels all deliver nothing new is stopped and broken off. After a
    // look long after the one before, the silence of the analyzers is judged again only after the
    // ticks that take in what waited at the link.
    void watchForStall(const RunAnswers& answers);
    // A look while no run measures (before it, between the runs of an element, while it ends):
    // the silence and the looks are counted afresh from the next look at a run measuring.
    void notMeasuring() { m_lastLookRealMs = -1; }
    // A round of progress lines, when one is due.
    void showProgress(const RunAnswers& answers, long testId);

    // A moment of the run: by the wall clock, and "00:01:10" into the run.
    struct Moment {
        QDateTime when;
        QString into;
    };
    // The moment `realMs` ago.
    Moment momentAgo(qint64 realMs) const;
    // Called before the run is broken off for what the watch found (a lost channel, a stall): a
    // request to stop that came before it (a signal the event loop has not yet taken) is taken
    // first, and is the run's why.
    void setBeforeBreakingOff(std::function<void()> before) { m_beforeBreakingOff = std::move(before); }
    // Breaks the run under way off (once, and only while it has not ended by itself): its
    // result is handed over aborted, and `reason` with the time (`at`, or now) becomes the note's
    // and the output's "why". `detail` follows the time. True when it broke the run off now.
    bool abortRun(const QString& reason, const QString& detail = QString(), std::optional<Moment> at = {});
    // A run broken off by a lost channel: its "why" (the window's status, the output, the note)
    // names every channel lost by now.
    void nameEveryLostChannel();
    // Every access object of the run gives up a priming wait at once, and those made later do
    // so as they are made.
    void interruptAnswers();
    // The run under way, if any, is asked to stop.
    void requestStop();
    // When the run's link server has gone, the channels the run started and that did not end by
    // themselves are stopped through a new one; the user is told whether they were.
    void stopChannelsOfLostLinkServer();
    // The longest a stop may take when an analyzer or the link server does not answer it (real
    // time): the give-up time of a stop without effect (or the call to the link server under way
    // as the stop is asked, when that may take longer), and the reply wait of each analyzer of the
    // run.
    qint64 stopBoundRealMs() const;
    // When a stop without effect is given up, after it was asked (real time): no call to the
    // link server needs to wait past it.
    qint64 giveUpRealMs() const;
    // Told whenever driving() or stopBoundRealMs() has changed: what a signal says at once
    // follows them.
    void setStopBoundListener(std::function<void()> listener);

    // "channel 1 stopped (00:05:10, volume 10.35 ml), channel 2 lost (COM4: ..., 00:01:10,
    // volume 2.33 ml)" for the result's comment: each channel's state and what it measured.
    // After a lost analyzer, a channel that ended did so by its own rule, before or after the
    // loss: "channel 1 ended by its rule: volume reached (...)"; and a lost channel's why is left
    // to the lead (lostChannelsLead), which names each loss once: "channel 2 lost (00:01:10, ...)".
    QString channelReport(bool stopTookEffect, long testId) const;
    // The lead of the result's note of a run that lost channels: which were broken off, when and
    // why, each why once ("channels 3 and 4 broken off at 2026-12-14 10:40:12, 00:01:29 into the
    // run (COM4: ...)"; "channels 1 and 2 broken off at ..., channel 3 at ... (COM3 and COM4:
    // the link server ...)"); the others ran on.
    QString lostChannelsLead() const;
    // One loss of the run: why ("COM3 and COM4: the link server cannot be reached"), the
    // channels it took, and when, with the channels lost at each moment.
    struct Loss {
        QString why;
        QList<int> channels;
        std::vector<std::pair<QString, QList<int>>> moments;
    };
    // The run's losses, each reason once, in the order of their first channel.
    std::vector<Loss> losses() const;

    // The run's channels by test channel number.
    const std::map<int, ChannelState>& channels() const { return m_channels; }
    // The COM ports of the analyzers the run's channels were on.
    std::set<int> analyzerPorts() const;
    // Why and when the run was broken off; empty while it was not.
    const QString& abortedWhy() const { return m_abortedWhy; }
    // Whether a lost channel broke it off: its why then names every channel lost by the end.
    bool abortedByLoss() const { return m_abortedByLoss; }
    // Whether a stop was asked for: a signal's, or the stall's.
    bool stopAsked() const { return m_stopAsked; }
    // Whether the run was stopped for delivering nothing new.
    bool stalled() const { return m_stalled; }

private:
    Moment momentNow() const;
    // The look came long after the one before.
    void noteLateLook();
    // Tells the listener when driving() or the stop's bound changed since it was last told.
    void tellStopBound();

    HostSetup& m_setup;
    QTextStream& m_out;
    QTextStream& m_err;

    // The run under way: its driver, its answers and its channels (by test channel number).
    GuideDriver* m_driver = nullptr;
    std::shared_ptr<Answers> m_made;
    std::shared_ptr<bool> m_interrupted;
    std::map<int, ChannelState> m_channels;
    std::shared_ptr<TestSetup> m_runSetup;
    QString m_abortedWhy;
    bool m_abortedByLoss = false;
    bool m_stopAsked = false;
    // The element's runs so far, and the access object of the last one.
    int m_pass = 0;
    const RunAnswers* m_passAnswers = nullptr;
    // How many of the notes shown so far were looked at.
    qsizetype m_notesTaken = 0;

    // The watch for a run that delivers nothing any more: the channels' data when it last
    // changed, and when that was (by the clock, and in real time on m_real).
    QString m_lastData;
    qint64 m_lastChangeClock = 0;
    qint64 m_lastChangeRealMs = 0;
    QElapsedTimer m_real;
    bool m_stalled = false;
    // The last look at the run measuring (real time on m_real; -1 before the first), and the
    // result ticks due to take in what waited at the link after a look that came long after it,
    // and when that look was.
    qint64 m_lastLookRealMs = -1;
    qint64 m_takenInAtTick = 0;
    qint64 m_resumedRealMs = 0;
    QElapsedTimer m_sinceProgress;
    // The ticks are for the benchmark that measures the cost of one, not for the user.
    bool m_printTicks = false;
    std::function<void()> m_stopBoundListener;
    std::function<void()> m_beforeBreakingOff;
    // What the listener was told last: the bound while driving, -1 while not.
    qint64 m_toldBound = -2;
};

} // namespace orvex::app
