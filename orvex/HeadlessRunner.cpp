#include "orvex/HeadlessRunner.h"

#include "common/TerminationSignals.h"
#include "common/TestTypes.h"
#include "host/ITestElement.h"
#include "host/ResultStatus.h"
#include "host/SafeFile.h"
#include "orvex/BolusDemands.h"
#include "orvex/DocumentLock.h"
#include "orvex/ExitStatus.h"
#include "orvex/HostSetup.h"
#include "orvex/InstrumentLink.h"
#include "orvex/MadeFolders.h"
#include "orvex/Program.h"
#include "orvex/RunAnswers.h"
#include "orvex/ElementChecks.h"
#include "orvex/TestDocument.h"

#include <QCoreApplication>
#include <QFile>
#include <csignal>
#include <unistd.h>

namespace orvex::app {

namespace rs = orvex::resultstatus;

namespace {

// What a second signal, which ends the program at once, removes: the half-written new file of an
// output (never the output itself) and the document's lock.
void removeUnfinishedFiles() {
    SafeFile::removeUnfinished();
    DocumentLock::removeHeld();
    // The lock gone, an --out folder the run made holds nothing: a lost run does not leave it behind.
    MadeFolders::removeEmpty();
}

} // namespace

HeadlessRunner::HeadlessRunner(TestDocument& document, const CommandLine& options, HostSetup& setup,
                               QTextStream& out, QTextStream& err)
    : m_document(document), m_options(options), m_setup(setup), m_out(out), m_err(err),
      m_outputs(document, options, out, err), m_watch(setup, out, err) {}

HeadlessRunner::~HeadlessRunner() = default;

void HeadlessRunner::installSignals() {
    // Ctrl-C, SIGTERM and SIGHUP stop the run under way and keep what it measured; the handler
    // only hands the signal to the event loop, which every run's waits keep turning. Signals of
    // one action (timeout's to the program and its group, a closed terminal's two hang-ups) are
    // one request. A second request, a second or more after the first, ends at once: it leaves
    // no half-written file and says what was not written.
    m_signals = std::make_unique<TerminationSignals>(std::initializer_list<int>{SIGINT, SIGTERM, SIGHUP});
    // The output piped into a reader that has gone (`| head`, a pager the user quit) must not end
    // the run unwritten: the run goes on to its end and writes its document and report; only the
    // progress lines nobody reads any more are dropped.
    ::signal(SIGPIPE, SIG_IGN);
    m_signals->setSecondEndsProcess(true);
    // Up to the process's end: a signal that comes as the run returns its status (the second of
    // a request, a moment after the run wrote everything) is taken as the others, never by its
    // default action, which would end the program with that signal's status.
    m_signals->keepUntilExit();
    TerminationSignals::setAtSecondSignal(&removeUnfinishedFiles);
    m_outputs.noteBeforeTheSave(false);
    QObject::connect(m_signals.get(), &TerminationSignals::received, m_signals.get(),
                     [this](int signalNumber) { interrupt(signalNumber); });
    m_watch.setStopBoundListener([this] { prepareFirstSignal(); });
    m_watch.setBeforeBreakingOff([this] {
        if (m_signals) m_signals->takePending();
    });
}

QString HeadlessRunner::firstSignalLines(const QString& signalName) const {
    QString lines =
        QStringLiteral("orvex: ") + signalName +
        QStringLiteral(": the run is stopped and what it measured is kept (signals within a second "
                       "are taken as this one; a later one ends the program at once, without "
                       "writing)\n");
    if (m_watch.driving())
        // The stop goes through the analyzers, and one that does not answer holds it until the run
        // is given up; so does a link server that does not answer.
        lines +=
            QStringLiteral("orvex: stopping the channels on the analyzers, then writing what was measured: "
                           "a few seconds, or about %1 s should an analyzer or the link server not "
                           "answer\n")
                .arg((m_watch.stopBoundRealMs() + 999) / 1000);
    return lines;
}

void HeadlessRunner::prepareFirstSignal() {
    if (!m_signals) return;
    // The handler writes to the standard error; where the run's messages go elsewhere, the event
    // loop says the lines there.
    const auto* file = qobject_cast<const QFile*>(m_err.device());
    const bool toStandardError = file && file->handle() == STDERR_FILENO;
    TerminationSignals::setFirstSignalNote(
        toStandardError ? firstSignalLines(QString(QChar(TerminationSignals::kSignalName))).toUtf8()
                        : QByteArray());
    // A stop asked while no run is driven goes no way through the link server.
    InstrumentLink::endLinkCallsAfterSignal(m_watch.driving() ? static_cast<int>(m_watch.giveUpRealMs()) : 0);
}

int HeadlessRunner::run() {
    const int status = runAndWrite();
    // Only now: the document's lock file, beside the result document, has gone with the run.
    MadeFolders::removeEmpty();
    return status;
}

int HeadlessRunner::runAndWrite() {
    // Before the first file is touched: a signal while the output check's probe file exists, or
    // the lock is taken, is handed to the run like any other, which then removes what it made.
    installSignals();
    if (const int refused = refuseBeforeAnyRun(); refused != 0) return refused;
    // A second run on the document would write over this one's result (or this one over its):
    // refused before either starts.
    DocumentLock lock(documentOutput());
    if (QString held; !lock.acquire(held)) {
        m_err << "orvex: " << held << "; no test was run" << Qt::endl;
        return kOutputFailed;
    }
    if (!lock.takenOver().isEmpty()) m_err << "orvex: note: " << lock.takenOver() << Qt::endl;
    // A run refused on a channel this one holds names it by its document.
    InstrumentLink::nameRun(m_document.path());
    // A signal that came while the outputs were checked and the lock taken is seen before the
    // first element starts: nothing then starts.
    QCoreApplication::processEvents();

    const Tally tally = runElements();
    // A run that measured nothing writes nothing: the document keeps the results it holds,
    // byte for byte, and no report of a run that did not happen replaces the one beside it.
    if (!tally.anyStarted) {
        m_err << "orvex: no test started, so nothing was written; "
              << RunOutputs::leftAsItWas(documentOutput()) << Qt::endl;
        QCoreApplication::processEvents();
        m_signals.reset();
        return m_signal ? TerminationSignals::exitStatusOf(m_signal) : kRunFailed;
    }
    const bool written = m_outputs.write();
    RunOutputs::noteUndone(QString());
    // A signal that came while the outputs were written is taken now.
    QCoreApplication::processEvents();
    m_signals.reset();
    if (m_signal) return TerminationSignals::exitStatusOf(m_signal);
    if (!tally.allRan) return kRunFailed;
    if (!written) return kOutputFailed;
    // A lab's script tells a failed test from a passed one by the status alone.
    if (tally.anyFailed) return exitstatus::kTestFailed;
    return tally.anyNotJudged ? exitstatus::kNotJudged : exitstatus::kDone;
}

int HeadlessRunner::refuseBeforeAnyRun() {
    if (const int refused = m_outputs.refuseOutputsOverInputs(); refused != 0) return refused;
    if (const int refused = m_outputs.refuseReplacingResults(); refused != 0) return refused;
    if (const int refused = refuseTriggerWithoutPca(); refused != 0) return refused;
    if (const int refused = refuseWhatCannotRun(); refused != 0) return refused;
    if (!m_outputs.check()) return kOutputFailed;
    return 0;
}

HeadlessRunner::Tally HeadlessRunner::runElements() {
    Tally tally;
    const ElementRun::Parts parts{m_document, m_options, m_setup, m_out, m_err, m_watch, m_outputs, m_signal};
    const auto& elements = m_document.elements();
    for (int i = 0; i < static_cast<int>(elements.size()); ++i) {
        const auto element = elements.at(static_cast<size_t>(i));
        const QString title = TestDocument::titleOf(element);
        if (m_signal) {
            m_out << "Element " << (i + 1) << " (" << title << "): Not run (interrupted)" << Qt::endl;
            continue;
        }
        // "starting": whether it runs is known only once its channels start.
        m_out << "Element " << (i + 1) << " (" << title << "): starting" << Qt::endl;
        // The plug-in's start clears the element's result before it knows whether the channels
        // start: an element that could not start is put back as it was, earlier results included.
        const QString stored = m_document.elementPart(i);
        const auto lostBefore = m_document.lostNotesOf(element);
        const ElementRun::Outcome outcome = ElementRun(parts, i).run();
        tally.anyStarted = tally.anyStarted || outcome.started;
        if (outcome.started) m_outputs.noteMeasuring();
        if (!outcome.started) putBackUnstarted(i, title, stored, lostBefore);
        reportElement(i, element, title, outcome, tally);
    }
    return tally;
}

void HeadlessRunner::putBackUnstarted(int index, const QString& title, const QString& stored,
                                      const std::map<int, QString>& lostBefore) {
    if (QString why; !m_document.restoreElement(index, stored, why))
        m_err << "orvex: element " << (index + 1) << " (" << title
              << "): its earlier result could not be put back: " << why << Qt::endl;
    // The channels the earlier result lost, with why and when, go back with it.
    const auto restored = m_document.elements().at(static_cast<size_t>(index));
    m_document.forgetLostChannels(restored);
    for (const auto& [testChannel, why] : lostBefore)
        m_document.noteLostChannel(restored, testChannel, why);
}

void HeadlessRunner::reportElement(int index, const std::shared_ptr<ITestElement>& element,
                                   const QString& title, const ElementRun::Outcome& outcome, Tally& tally) {
    QString judgement = outcome.started ? TestDocument::statusText(outcome.status)
                                        : QStringLiteral("Not run (it could not start)");
    if (outcome.started && outcome.status == rs::kAborted && !outcome.aborted.isEmpty())
        judgement += QStringLiteral(" (") + outcome.aborted + QLatin1Char(')');
    m_out << "Element " << (index + 1) << " (" << title << "): " << judgement << Qt::endl;
    // What a run that did not pass failed on, as the report's head lists it.
    if (outcome.started)
        for (const QString& note : m_document.verdictNotes(element))
            m_out << "  " << note << Qt::endl;
    tally.anyFailed = tally.anyFailed || (outcome.started && outcome.status == rs::kFailed);
    tally.anyNotJudged = tally.anyNotJudged || (outcome.started && outcome.status == rs::kInconclusive);
    if (!outcome.problem.isEmpty()) {
        tally.allRan = false;
        m_err << "orvex: element " << (index + 1) << " (" << title << ") "
              << (outcome.started ? "broke off: " : "could not start: ") << outcome.problem << Qt::endl;
    }
}

int HeadlessRunner::refuseWhatCannotRun() {
    QStringList rows;
    QStringList channels;
    const auto& elements = m_document.elements();
    for (int i = 0; i < static_cast<int>(elements.size()); ++i) {
        const auto element = elements.at(static_cast<size_t>(i));
        const QString which =
            QStringLiteral("element %1 (%2)").arg(i + 1).arg(TestDocument::titleOf(element));
        // A row the configuration's editor could not have written never reaches the analyzers:
        // no configure command would go out, and the run would wait for channels that never start.
        for (const QString& problem : ElementChecks::rowProblems(element))
            rows << QStringLiteral("%1 cannot be run: %2").arg(which, problem);
        // Nor is a limit whose High is below its Low: the run would only fail every channel.
        for (const QString& problem : ElementChecks::limitProblems(element))
            rows << QStringLiteral("%1 cannot be run: %2").arg(which, problem);
        // A test channel takes the settings row of its number.
        const auto present = ElementChecks::channelRows(element);
        if (!present) continue;
        channels << missingTestChannels(which, static_cast<int>(present->size()));
        channels << endlessChannels(which, element, *present);
    }
    for (const QString& line : rows + channels)
        m_err << "orvex: " << line << Qt::endl;
    if (!rows.isEmpty()) return Program::kDocument;
    if (!channels.isEmpty()) return Program::kUsage;
    return 0;
}

QStringList HeadlessRunner::missingTestChannels(const QString& which, int rowCount) const {
    QStringList channels;
    for (const auto& c : m_options.channelChoice)
        if (c.testChannel > rowCount)
            channels << QStringLiteral("%1 has no test channel %2 (COM%3 channel %4): it has %5")
                            .arg(which)
                            .arg(c.testChannel)
                            .arg(c.comPort)
                            .arg(c.key)
                            .arg(rowCount == 1 ? QStringLiteral("1 channel row")
                                               : QStringLiteral("%1 channel rows").arg(rowCount));
    return channels;
}

QStringList HeadlessRunner::endlessChannels(const QString& which,
                                            const std::shared_ptr<ITestElement>& element,
                                            const QStringList& rows) {
    const int rowCount = static_cast<int>(rows.size());
    // Every channel the test will run: those handed in, and with fewer of them than rows where
    // the test allows fewer, its remaining channels in the runs after.
    const auto runs =
        RunAnswers::runsOf(m_options.channelChoice, rowCount, ElementChecks::allowsFewerChannels(element));
    const bool pca = element->TestID() == orvex::testtype::kIds[3];
    const bool triggered = m_options.anyTrigger() && pca;
    // A PCA channel starts when its analyzer is told to, whatever the answer to the priming
    // question: an auto-start answer changes nothing there, and is said not to apply.
    if (pca && m_options.prime == RunAnswers::Prime::AutoStart)
        m_err << "orvex: warning: --prime autostart does not apply to " << which
              << ", a PCA test: its channels start at once, as with --prime start" << Qt::endl;
    // Demands given to some channels by their own --trigger CHANNEL:SECONDS and none for every
    // channel leave the others without any: said, in case a channel was forgotten.
    if (triggered && m_options.triggers.empty() && !runs.empty()) {
        std::vector<int> runChannels;
        std::vector<int> demanded;
        for (const auto& c : runs.front())
            runChannels.push_back(c.testChannel);
        for (const auto& [channel, seconds] : m_options.channelTriggers)
            demanded.push_back(channel);
        if (const QString without = BolusDemands::channelsWithout(runChannels, demanded); !without.isEmpty())
            m_err << "orvex: warning: " << which << ": " << without << Qt::endl;
    }
    QStringList channels;
    QStringList before;
    for (size_t run = 0; run < runs.size(); ++run) {
        for (const auto& c : runs[run]) {
            // The demands reach the channels handed in, which the first run takes.
            const std::vector<int> demands =
                triggered && run == 0 ? m_options.triggersOf(c.testChannel) : std::vector<int>{};
            const bool demanded = !demands.empty();
            if (demanded && c.testChannel <= rowCount)
                if (const QString late =
                        BolusDemands::afterStopTime(rows.at(c.testChannel - 1), demands, c.testChannel);
                    !late.isEmpty())
                    m_err << "orvex: warning: " << late << Qt::endl;
            // Nobody is there to press Stop: a row whose channel never stops by itself would run
            // for ever, and one that stops at once measures nothing.
            const QString endless = ElementChecks::endlessRow(
                element, c.testChannel, demands);
            if (endless.isEmpty()) continue;
            QString channel = QStringLiteral("test channel %1").arg(c.testChannel);
            if (run > 0)
                channel += QStringLiteral(" (run on COM%1 channel %2 after test channels %3: the test "
                                          "allows fewer channels than its %4 rows)")
                               .arg(c.comPort)
                               .arg(c.key)
                               .arg(before.join(QStringLiteral(", ")))
                               .arg(rowCount);
            QString note;
            if (triggered && !demanded)
                note = run == 0 ? QStringLiteral(" (--trigger gives this channel no bolus demand)")
                                : QStringLiteral(" (the bolus demands of --trigger reach the channels handed "
                                                 "in, not those of the runs after)");
            channels << QStringLiteral("%1 cannot be run without a window: %2: %3%4")
                            .arg(which, channel, endless, note);
        }
        for (const auto& c : runs[run])
            before << QString::number(c.testChannel);
    }
    return channels;
}

int HeadlessRunner::refuseTriggerWithoutPca() {
    // Only the PCA test has a bolus demand to give: elsewhere the presses would go nowhere.
    constexpr long kPcaTestId = orvex::testtype::kIds[3];
    const auto& elements = m_document.elements();
    if (!m_options.anyTrigger() || elements.empty()) return 0;
    QStringList others;
    for (int i = 0; i < static_cast<int>(elements.size()); ++i) {
        const auto element = elements.at(static_cast<size_t>(i));
        if (element->TestID() == kPcaTestId) return 0;
        others << QStringLiteral("element %1 (%2) is of type %3 (%4), which has no trigger")
                      .arg(i + 1)
                      .arg(TestDocument::titleOf(element))
                      .arg(element->TestID())
                      .arg(TestDocument::testTypeName(element->TestID()));
    }
    m_err << "orvex: --trigger gives the bolus demands of a PCA test (type " << kPcaTestId
          << "), and no test of the document is one: " << others.join(QStringLiteral("; "))
          << "; no test was run" << Qt::endl;
    return Program::kUsage;
}

void HeadlessRunner::interrupt(int signalNumber) {
    // A second request never gets here: the handler ends the program at once.
    if (m_signal) return;
    m_signal = signalNumber;
    // Said at once by the signal's handler, which the program's calls to the link server do not
    // hold up; said here when it could not (its lines were being replaced as the signal came).
    if (!TerminationSignals::takeFirstNoteWritten())
        m_err << firstSignalLines(TerminationSignals::nameOf(signalNumber)) << Qt::flush;
    // When the signal came: the event loop may take it in long after (held in a call meanwhile).
    const RunWatch::Moment came =
        m_watch.momentAgo(std::max<qint64>(TerminationSignals::msSinceRequest(), 0));
    // The run is interrupted before the look that tells what had ended by itself: a loss that look
    // finds now (the call under way as the signal came found the link server not answering) came
    // after the signal, and is named as a lost channel of the interrupted run.
    m_watch.abortRun(QStringLiteral("interrupted by %1").arg(TerminationSignals::nameOf(signalNumber)),
                     QString(), came);
    m_watch.lookBeforeTheStop();
    m_watch.interruptAnswers();
    m_watch.requestStop();
}

} // namespace orvex::app
