#pragma once

#include "orvex/CommandLine.h"
#include "orvex/ElementRun.h"
#include "orvex/RunOutputs.h"
#include "orvex/RunWatch.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <map>
#include <memory>

namespace orvex {
class ITestElement;
class TerminationSignals;
} // namespace orvex

namespace orvex::app {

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
// when so, but at least one result failed; 7 (kNotJudged) when none failed and at least one was
// not judged (a figure it judges was never measured); kRunFailed when a run could not start or broke off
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
    // The pace of the progress lines and the stall watch (RunWatch).
    static constexpr int kProgressMs = RunWatch::kProgressMs;
    static constexpr int kStallClockMs = RunWatch::kStallClockMs;
    static constexpr int kStallFloorRealMs = RunWatch::kStallFloorRealMs;

    HeadlessRunner(TestDocument& document, const CommandLine& options, HostSetup& setup, QTextStream& out,
                   QTextStream& err);
    ~HeadlessRunner();
    int run();

    // Where the outputs go: --out, else the document's own folder (the document is then
    // rewritten in place with its results).
    QString outputFolder() const { return m_outputs.folder(); }
    QString documentOutput() const { return m_outputs.documentOutput(); }
    QString reportOutput() const { return m_outputs.reportOutput(); }
    // The report's file name for a document: the document's name with ".pdf" in place of its
    // last suffix ("flow.xml" gives "flow.pdf").
    static QString reportFileOf(const QString& document) { return RunOutputs::reportFileOf(document); }

    // Where an output that cannot be written where it goes is kept instead, in this order: the
    // document's own folder (when the outputs go elsewhere), the user's home folder, the
    // temporary folder; the output folder itself is left out.
    QStringList fallbackFolders() const { return m_outputs.fallbackFolders(); }

private:
    // What became of the runs of the elements so far.
    struct Tally {
        bool allRan = true;
        bool anyFailed = false;
        bool anyNotJudged = false;
        bool anyStarted = false;
    };
    // The run, then the folders it made and left empty are removed.
    int runAndWrite();
    // The refusals before any run and the check of the outputs: exit status and messages, 0 when
    // every run can go.
    int refuseBeforeAnyRun();
    // The refusals of runs that cannot go: exit status and messages, 0 when every run can go.
    int refuseWhatCannotRun();
    // The handed-in test channels the element has no settings row for (`which` names it).
    QStringList missingTestChannels(const QString& which, int rowCount) const;
    // The channels the element would run that never end by themselves (or end at once) without
    // a user to press Stop; a bolus demand of --trigger after a channel's stop time is warned of.
    QStringList endlessChannels(const QString& which, const std::shared_ptr<ITestElement>& element,
                                const QStringList& rows);
    // --trigger on a document without a PCA test: exit status and message, else 0.
    int refuseTriggerWithoutPca();
    // Runs each element in turn, printing what became of it.
    Tally runElements();
    // An element that could not start is put back as it was, its earlier result and the
    // channels that result lost included.
    void putBackUnstarted(int index, const QString& title, const QString& stored,
                          const std::map<int, QString>& lostBefore);
    void reportElement(int index, const std::shared_ptr<ITestElement>& element, const QString& title,
                       const ElementRun::Outcome& outcome, Tally& tally);
    // Ctrl-C, SIGTERM and SIGHUP handed to the run, from its first step on.
    void installSignals();
    void interrupt(int signalNumber);
    // What the first signal says, `signalName` standing for it: that the run is stopped and,
    // while a run is driven, that its channels are being stopped and how long that may take.
    QString firstSignalLines(const QString& signalName) const;
    // The first signal's lines and the end of the link server's calls after it, ready for the
    // signal's handler, as the run now stands: they come at once, also while the program is held
    // in a call to a link server that does not answer.
    void prepareFirstSignal();

    TestDocument& m_document;
    const CommandLine& m_options;
    HostSetup& m_setup;
    QTextStream& m_out;
    QTextStream& m_err;
    RunOutputs m_outputs;
    RunWatch m_watch;
    // The first termination signal, 0 while none came.
    int m_signal = 0;
    std::unique_ptr<TerminationSignals> m_signals;
};

} // namespace orvex::app
