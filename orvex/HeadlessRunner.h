#pragma once

#include "host/ResultStatus.h"
#include "orvex/CommandLine.h"
#include "orvex/InstrumentLink.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace orvex {
class TerminationSignals;
class TestSetup;
} // namespace orvex

namespace orvex::app {

class GuideDriver;
class HostSetup;
class TestDocument;

// `orvex run`: runs every element of the document against the analyzers with the handed-in
// answers, one after the other, printing each channel's progress every few seconds and one line
// per element with its judgement; then writes the document with its results, the report PDF and,
// when asked, screenshots of the test guide window and the result page.
//
// Before anything reaches an analyzer the runs are checked: a settings row the configuration's
// editor could not have written (kDocument), a test channel the element has no row for and a row
// that never ends by itself (kUsage) are refused with the element, the channel and the field
// named; an output that would replace a file of the run (also through a link) and, without
// --force, a result document in --out that holds results (kUsage); then the outputs, and the
// document's lock (one run at a time writes a document).
//
// Exit status: 0 when every run ran to its end, its result was kept and passed; 1 (kTestFailed)
// when so, but at least one result failed; kRunFailed when a run could not start or broke off
// (the results taken until then are written all the same; when no element started, nothing is
// written and the document stays as it was); kOutputFailed when the document or the report
// cannot be written where they go: found before any run starts (nothing is run), or when they
// are written (each is then kept in the first fallback folder that takes it, and the message
// names it), or when another run holds the document; 128 + the signal's number when SIGINT,
// SIGTERM or SIGHUP interrupted the runs (the channels are stopped and what was measured is
// written first; signals within a second of the first are part of it, and one after that ends
// the program at once, removes the half-written files and says what was not written).
//
// A run the runner breaks off (a signal, no new data from the analyzers, a channel lost) is
// handed over aborted: its result is stored, shown and printed as "Aborted" with why and when,
// its note names each channel's state and last reading, and what it measured stays in the
// document as measured. A run that ended by itself keeps its judgement.
class HeadlessRunner {
public:
    static constexpr int kRunFailed = 3;
    static constexpr int kOutputFailed = 4;
    // Real milliseconds between two rounds of progress lines.
    static constexpr int kProgressMs = 2000;
    // A run whose channels all deliver nothing new for this long (clock time, and at least the
    // real-time floor) has lost its analyzers: it is stopped and counts as broken off. A stop
    // that has no effect is followed up, and after the same time again the test guide window is
    // closed as it stands: the run ends all the same.
    static constexpr int kStallClockMs = 60000;
    static constexpr int kStallFloorRealMs = 15000;

    HeadlessRunner(TestDocument& document, const CommandLine& options, HostSetup& setup, QTextStream& out,
                   QTextStream& err);
    ~HeadlessRunner();
    int run();

    // Where the outputs go: --out, else the document's own folder (the document is then
    // rewritten in place with its results).
    QString outputFolder() const;
    QString documentOutput() const;
    QString reportOutput() const;
    // The report's file name for a document: the document's name with ".pdf" in place of its
    // last suffix ("flow.xml" gives "flow.pdf").
    static QString reportFileOf(const QString& document);

    // Where an output that cannot be written where it goes is kept instead, in this order: the
    // document's own folder (when the outputs go elsewhere), the user's home folder, the
    // temporary folder; the output folder itself is left out.
    QStringList fallbackFolders() const;

private:
    struct Outcome {
        bool started = false;
        bool ended = false;
        bool kept = false;
        long status = resultstatus::kNotJudged;
        QString problem;
        // Why and when the runner broke the run off ("interrupted by SIGINT at ..."), else empty.
        QString aborted;
    };
    // What became of one channel of a run, as the runner last saw it.
    struct ChannelState {
        bool ended = false; // its run had ended before a stop was asked for
        QString endedBy;    // by which rule, as its note said ("volume reached"); may be empty
        // The run of the element it took part in: 1 the first, 2 and on the runs of the remaining
        // channels. Its live data's times count from the start of that run.
        int pass = 1;
        bool lost = false;  // the access object found its analyzer or link gone
        QString lostText;   // "COM4: ..." for a lost channel
        QString lostAt;     // "00:01:10": when it was found lost, into the run
        QDateTime lostWhen; // and by the wall clock
        QString data;       // its last live data string that held records
        // Its analyzer channel and the stop command its run built.
        InstrumentLink::Stop onAnalyzer;
    };
    // The run, then the folders it made and left empty are removed.
    int runAndWrite();
    Outcome runElement(int index);
    // The refusals before any run: exit status and messages, 0 when every run can go.
    int refuseWhatCannotRun();
    // --trigger on a document without a PCA test: exit status and message, else 0.
    int refuseTriggerWithoutPca();
    // An output that would replace an input of the run (the report over the document named like
    // it, either output over the settings file or the plug-in): exit status and message, else 0.
    int refuseOutputsOverInputs();
    // A result document in --out that holds results (of another run) or is no test document is
    // replaced only with --force, as new and save replace one: exit status and message, else 0.
    int refuseReplacingResults();
    void interrupt(int signalNumber);
    // The longest a stop may take when an analyzer does not answer it (real time): the give-up
    // time of a stop without effect, and the reply wait of each analyzer of the run.
    qint64 stopBoundRealMs() const;
    // Breaks the run under way off (once, and only while it has not ended by itself): its
    // result is handed over aborted, and `reason` with the time becomes the note's and the
    // output's "why". `detail` follows the time. True when it broke the run off now.
    bool abortRun(const QString& reason, const QString& detail = QString());
    // A run broken off by a lost channel: its "why" (the window's status, the output, the note)
    // names every channel lost by now.
    void nameEveryLostChannel();
    // The channel states of the run as the access object has them now. An access object with
    // channels that was not watched before is the next run of the element (of its remaining
    // channels): the channels of the runs before it had ended.
    // `mayBreakOff`: a lost channel breaks the run off now (else the next look does).
    void watchChannels(const RunAnswers& answers, bool mayBreakOff = true);
    // The channels whose notes since the last look say they stopped by their own rule ("channel
    // 2 stopped: volume reached"): they had ended, whatever is asked of them after.
    void takeStopNotes();
    // When the run's link server has gone, the channels the run started and that did not end by
    // themselves are stopped through a new one; the user is told whether they were.
    void stopChannelsOfLostLinkServer();
    // "channel 1 stopped (00:05:10, volume 10.35 ml), channel 2 lost (COM4: ..., 00:01:10,
    // volume 2.33 ml)" for the result's comment: each channel's state and what it measured.
    // After a lost analyzer, a channel that ended did so by its own rule, before or after the
    // loss: "channel 1 ended by its rule: volume reached (...)".
    QString channelReport(bool stopTookEffect, long testId) const;
    // The lead of the result's note of a run that lost channels: which were broken off, when and
    // why ("channels 3 and 4 broken off at 2026-12-14 10:40:12, 00:01:29 into the run (COM4:
    // ...)"); the others ran on.
    QString lostChannelsLead() const;
    // What a second signal says before the save: that nothing was written and, once a channel
    // has measured (`measuring`), that what the run measured is lost.
    // Ctrl-C, SIGTERM and SIGHUP handed to the run, from its first step on.
    void installSignals();
    void noteBeforeTheSave(bool measuring);
    // Makes the output folder and checks that the document and report can be written there; false
    // with the message written.
    bool checkOutputs();
    // Writes the document and the report where they go, or where they can be kept; false when
    // either did not go where it should.
    bool writeOutputs();
    // Writes an output that could not go to `output` into the first fallback folder that takes
    // it, under its name with `stamp` added; the path, or empty (with the message) when none did.
    QString writeElsewhere(const QString& output, const QString& stamp,
                           const std::function<bool(const QString&, QString&)>& write);
    void saveResultPage(int index, const QString& path);

    TestDocument& m_document;
    const CommandLine& m_options;
    HostSetup& m_setup;
    QTextStream& m_out;
    QTextStream& m_err;

    // The run under way: its driver, its answers and its channels (by test channel number).
    GuideDriver* m_driver = nullptr;
    std::shared_ptr<std::vector<std::shared_ptr<RunAnswers>>> m_made;
    std::shared_ptr<bool> m_interrupted;
    std::map<int, ChannelState> m_channels;
    std::shared_ptr<TestSetup> m_runSetup;
    // Why and when the run under way was broken off; empty while it was not.
    QString m_abortedWhy;
    // Whether a lost channel broke it off: its why then names every channel lost by the end.
    bool m_abortedByLoss = false;
    bool m_stopAsked = false;
    // The element's runs so far, and the access object of the last one.
    int m_pass = 0;
    const RunAnswers* m_passAnswers = nullptr;
    // How many of the notes shown so far were looked at.
    qsizetype m_notesTaken = 0;
    // Whether a channel of the run has measured: a second signal before the save loses it.
    bool m_measuring = false;
    // The first termination signal, 0 while none came.
    int m_signal = 0;
    std::unique_ptr<TerminationSignals> m_signals;
};

} // namespace orvex::app
