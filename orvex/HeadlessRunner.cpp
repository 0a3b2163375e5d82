#include "orvex/HeadlessRunner.h"

#include "common/Clock.h"
#include "common/TerminationSignals.h"
#include "common/TestTypes.h"
#include "common/TimeTexts.h"
#include "host/CallBack.h"
#include "host/IDialog.h"
#include "host/IResultData.h"
#include "host/ITestElement.h"
#include "host/ITestFilter.h"
#include "host/Report.h"
#include "host/ResultStatus.h"
#include "host/SafeFile.h"
#include "host/TestSetup.h"
#include "orvex/BolusDemands.h"
#include "orvex/DemandWatch.h"
#include "orvex/DocumentLock.h"
#include "orvex/ErrorText.h"
#include "orvex/GuideDriver.h"
#include "orvex/HostSetup.h"
#include "orvex/InstrumentLink.h"
#include "orvex/MadeFolders.h"
#include "orvex/OutputClash.h"
#include "orvex/PlugInLoader.h"
#include "orvex/Program.h"
#include "orvex/RunAnswers.h"
#include "orvex/RunProgress.h"
#include "orvex/RunScale.h"
#include "orvex/TestDocument.h"
#include "platform/registry/RegistryStore.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <set>
#include <sys/stat.h>

namespace orvex::app {

namespace rs = orvex::resultstatus;

namespace {

constexpr int kRunnerTwipsPerPixel = 15;
// A Stop that had no effect is clicked again after this much real time.
constexpr int kStopAgainRealMs = 2000;
// The runner's note in a result's comment begins so; a later run replaces it.
const QString kNoteLead = QStringLiteral("Headless run: ");
const char* const kDemandNotGivenWhy = "the PCA Trigger button was off (a bolus under way or its lockout time)";

// "a", "a and b", "a, b and c".
QString listed(QStringList texts) {
    const QString last = texts.takeLast();
    return texts.isEmpty() ? last : QStringLiteral("%1 and %2").arg(texts.join(QStringLiteral(", ")), last);
}

// "the bolus demands at 45 s and 90 s were not given: ..." for the result's note.
QString demandsNotGivenText(const QList<int>& seconds) {
    QStringList at;
    for (int second : seconds) at << QStringLiteral("%1 s").arg(second);
    return QStringLiteral("the bolus %1 at %2 %3 not given: %4")
        .arg(at.size() == 1 ? QStringLiteral("demand") : QStringLiteral("demands"), listed(at),
             at.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"), QString::fromLatin1(kDemandNotGivenWhy));
}

// "no bolus was found after the bolus demands at 30 s and 120 s, ..." for the output and the
// result's note.
QString demandsUnansweredText(const QList<int>& seconds) {
    QStringList at;
    for (int second : seconds) at << QStringLiteral("%1 s").arg(second);
    return QStringLiteral(
               "no bolus was found after the bolus %1 at %2, which %3 given: a bolus at no more than "
               "twice the basal rate is not told from the basal flow, and its volume counts as basal flow")
        .arg(at.size() == 1 ? QStringLiteral("demand") : QStringLiteral("demands"), listed(at),
             at.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"));
}

} // namespace

// The folder entry a write to `path` replaces: a write follows a link standing at the name to the
// file at the end of its chain of links, and renames its new file over that file's name; two
// paths clash when they lead to one entry of one folder, however they are spelt.
QString writtenEntry(const QString& path) {
    return SafeFile::targetOf(path);
}

// Whether a write to `output` would replace the file `input`: the two lead to one folder entry,
// however they are spelt and whatever links stand at their names, or they are one file already
// (the same device and inode: a hard link, a folder mounted twice).
bool replaces(const QString& output, const QString& input) {
    if (input.isEmpty() || output.isEmpty()) return false;
    if (writtenEntry(output) == writtenEntry(input)) return true;
    struct stat written {};
    struct stat read {};
    return ::stat(QFile::encodeName(output).constData(), &written) == 0 &&
           ::stat(QFile::encodeName(input).constData(), &read) == 0 && written.st_dev == read.st_dev &&
           written.st_ino == read.st_ino;
}

// How an output's name comes to lead to another file: "(a symbolic link to FILE)", or "(another
// name of it)"; empty when the names themselves are one entry.
QString howItLeadsThere(const QString& output) {
    const QString target = SafeFile::targetOf(output);
    if (target != SafeFile::entryOf(output))
        return QStringLiteral(" (%1 is a symbolic link to %2)").arg(output, target);
    return QStringLiteral(" (%1 is another name of it)").arg(output);
}

std::vector<ProgramInput> programInputs() {
    return {{RegistryStore::filePath(), "the settings file with the COM port map (ORVEX_REGISTRY)"},
            {PlugInLoader::defaultLibraryPath(), "the plug-in library"}};
}

namespace {

// What a second signal, which ends the program at once, removes: the half-written new file of an
// output (never the output itself) and the document's lock.
void removeUnfinishedFiles() {
    SafeFile::removeUnfinished();
    DocumentLock::removeHeld();
    // The lock gone, an --out folder the run made holds nothing: a lost run does not leave it behind.
    MadeFolders::removeEmpty();
}

// What a second signal says it left undone; an empty text: nothing.
void secondSignalNote(const QString& undone) {
    TerminationSignals::setSecondSignalNote(
        undone.isEmpty() ? QByteArray()
                         : (QStringLiteral("orvex: a second signal ended the program at once: ") + undone +
                            QLatin1Char('\n'))
                               .toLocal8Bit());
}

// What a run that wrote nothing left of an output: the file as it was, or none, when there was
// none to begin with.
QString leftAsItWas(const QString& path) {
    return QFileInfo::exists(path) ? QStringLiteral("%1 is as it was").arg(path)
                                   : QStringLiteral("no %1 was made").arg(path);
}

// "channel 2", "channels 1 and 3", "channels 1, 2 and 4".
QString channelsText(const QList<int>& numbers) {
    QStringList texts;
    for (int n : numbers)
        texts << QString::number(n);
    return QStringLiteral("%1 %2").arg(texts.size() == 1 ? QStringLiteral("channel") : QStringLiteral("channels"),
                                       listed(texts));
}

// "channel 2 lost", "channels 1 and 3 lost", "channels 1, 2 and 4 lost".
QString lostChannelsText(const QList<int>& numbers) {
    return channelsText(numbers) + QStringLiteral(" lost");
}

// A message that ends in a full stop, to stand inside a sentence.
QString withoutFullStop(QString text) {
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

} // namespace

HeadlessRunner::HeadlessRunner(TestDocument& document, const CommandLine& options, HostSetup& setup,
                               QTextStream& out, QTextStream& err)
    : m_document(document), m_options(options), m_setup(setup), m_out(out), m_err(err) {}

HeadlessRunner::~HeadlessRunner() = default;

QString HeadlessRunner::outputFolder() const {
    // As the user spelt them: the writes resolve every link and ".." as the system does, where
    // removing ".." as text could lead another way.
    if (!m_options.outDir.isEmpty()) return SafeFile::absolute(m_options.outDir);
    const QString document = SafeFile::absolute(m_options.document);
    return document.left(document.lastIndexOf(QLatin1Char('/')));
}

QString HeadlessRunner::documentOutput() const {
    if (m_options.outDir.isEmpty()) return SafeFile::absolute(m_options.document);
    return outputFolder() + QLatin1Char('/') + QFileInfo(m_options.document).fileName();
}

QString HeadlessRunner::reportFileOf(const QString& document) {
    return QFileInfo(document).completeBaseName() + QStringLiteral(".pdf");
}

QString HeadlessRunner::reportOutput() const {
    return outputFolder() + QLatin1Char('/') + reportFileOf(m_options.document);
}

bool HeadlessRunner::checkOutputs() {
    errno = 0;
    if (!MadeFolders::make(outputFolder())) {
        m_err << "orvex: the folder " << outputFolder() << " cannot be made"
              << (errno ? QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)) : QString())
              << "; no test was run" << Qt::endl;
        return false;
    }
    // The document and the report must be writable where they go before any channel starts: found
    // only after the run, the measured data would have nowhere to go.
    for (const QString& output : {documentOutput(), reportOutput()}) {
        QString reason;
        if (SafeFile::canWrite(output, reason)) continue;
        m_err << "orvex: " << QFileInfo(output).fileName() << " cannot be written in the folder "
              << outputFolder() << ": " << reason << "; no test was run" << Qt::endl;
        return false;
    }
    return true;
}

int HeadlessRunner::refuseOutputsOverInputs() {
    const QString document = SafeFile::absolute(m_options.document);
    const QFileInfo info(document);
    // The report takes the document's name with ".pdf": a document named so would be replaced by
    // it, the measurements with it (with --out, the result document as soon as it was written).
    if (reportFileOf(document) == info.fileName() &&
        (replaces(reportOutput(), document) || replaces(reportOutput(), documentOutput()))) {
        m_err << "orvex: the report of " << document << " would be written over the test document itself ("
              << reportOutput() << "): a report takes the document's name with \".pdf\". Give the document "
              << "a name that does not end in \".pdf\" (mv " << info.fileName() << " "
              << info.completeBaseName() << ".xml) and run that; no test was run" << Qt::endl;
        return Program::kUsage;
    }
    // A link (or another name of the file) where the report goes leads it onto the document the
    // run reads, or onto the result document it writes: the test and every result would go.
    for (const QString& target : {document, documentOutput()}) {
        if (!replaces(reportOutput(), target)) continue;
        m_err << "orvex: the report " << reportOutput() << " would be written over the "
              << (target == document ? "test document " : "result document ") << target
              << howItLeadsThere(reportOutput()) << ": remove " << reportOutput()
              << ", or give --out another folder; no test was run" << Qt::endl;
        return Program::kUsage;
    }
    // The run's other inputs: the settings file with the COM port map, and the plug-in.
    const std::vector<ProgramInput> inputs = programInputs();
    const struct {
        QString path;
        const char* what;
    } outputs[] = {{documentOutput(), "result document"}, {reportOutput(), "report"}};
    for (const auto& output : outputs)
        for (const auto& input : inputs) {
            if (!replaces(output.path, input.path)) continue;
            const bool named = SafeFile::entryOf(output.path) == SafeFile::entryOf(input.path);
            m_err << "orvex: the " << output.what << " " << output.path << " would be written over "
                  << input.what << " " << input.path << (named ? QString() : howItLeadsThere(output.path))
                  << ": give --out another folder, or the document another name; no test was run" << Qt::endl;
            return Program::kUsage;
        }
    return 0;
}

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
    TerminationSignals::setAtSecondSignal(&removeUnfinishedFiles);
    noteBeforeTheSave(false);
    QObject::connect(m_signals.get(), &TerminationSignals::received, m_signals.get(),
                     [this](int signalNumber) { interrupt(signalNumber); });
}

void HeadlessRunner::noteBeforeTheSave(bool measuring) {
    m_measuring = measuring;
    // What the channels measured is only in this process until the save: a second signal loses it.
    secondSignalNote(
        QStringLiteral("nothing was written") +
        (measuring ? QStringLiteral(": what the run measured is lost; ") : QStringLiteral("; ")) +
        leftAsItWas(documentOutput()));
}

int HeadlessRunner::refuseReplacingResults() {
    // In place the document is the run's own: it was read whole and gets its results back.
    if (m_options.force || writtenEntry(documentOutput()) == writtenEntry(m_options.document)) return 0;
    const QString loses = TestDocument::whatSavingOverLoses(documentOutput());
    if (loses.isEmpty()) return 0;
    m_err << "orvex: " << documentOutput() << " " << loses << "; the run would replace it with "
          << QFileInfo(m_options.document).fileName() << " and its results: give --out another folder, "
          << "or add --force to replace it; no test was run" << Qt::endl;
    return Program::kUsage;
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
    if (const int refused = refuseOutputsOverInputs(); refused != 0) return refused;
    if (const int refused = refuseReplacingResults(); refused != 0) return refused;
    if (const int refused = refuseTriggerWithoutPca(); refused != 0) return refused;
    if (const int refused = refuseWhatCannotRun(); refused != 0) return refused;
    if (!checkOutputs()) return kOutputFailed;
    // A second run on the document would write over this one's result (or this one over its):
    // refused before either starts.
    DocumentLock lock(documentOutput());
    if (QString held; !lock.acquire(held)) {
        m_err << "orvex: " << held << "; no test was run" << Qt::endl;
        return kOutputFailed;
    }
    if (!lock.takenOver().isEmpty()) m_err << "orvex: note: " << lock.takenOver() << Qt::endl;
    // A signal that came while the outputs were checked and the lock taken is seen before the
    // first element starts: nothing then starts.
    QCoreApplication::processEvents();

    bool allRan = true;
    bool anyFailed = false;
    bool anyStarted = false;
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
        const Outcome outcome = runElement(i);
        anyStarted = anyStarted || outcome.started;
        if (outcome.started && !m_measuring) noteBeforeTheSave(true);
        if (QString why; !outcome.started && !m_document.restoreElement(i, stored, why))
            m_err << "orvex: element " << (i + 1) << " (" << title
                  << "): its earlier result could not be put back: " << why << Qt::endl;
        // The channels the earlier result lost, with why and when, go back with it.
        if (!outcome.started) {
            const auto restored = m_document.elements().at(static_cast<size_t>(i));
            m_document.forgetLostChannels(restored);
            for (const auto& [testChannel, why] : lostBefore)
                m_document.noteLostChannel(restored, testChannel, why);
        }
        QString judgement = outcome.started ? TestDocument::statusText(outcome.status)
                                            : QStringLiteral("Not run (it could not start)");
        if (outcome.started && outcome.status == rs::kAborted && !outcome.aborted.isEmpty())
            judgement += QStringLiteral(" (") + outcome.aborted + QLatin1Char(')');
        m_out << "Element " << (i + 1) << " (" << title << "): " << judgement << Qt::endl;
        // What a run that did not pass failed on, as the report's head lists it.
        if (outcome.started)
            for (const QString& note : m_document.verdictNotes(element))
                m_out << "  " << note << Qt::endl;
        anyFailed = anyFailed || (outcome.started && outcome.status == rs::kFailed);
        if (!outcome.problem.isEmpty()) {
            allRan = false;
            m_err << "orvex: element " << (i + 1) << " (" << title << ") "
                  << (outcome.started ? "broke off: " : "could not start: ") << outcome.problem << Qt::endl;
        }
    }
    // A run that measured nothing writes nothing: the document keeps the results it holds,
    // byte for byte, and no report of a run that did not happen replaces the one beside it.
    if (!anyStarted) {
        m_err << "orvex: no test started, so nothing was written; " << leftAsItWas(documentOutput())
              << Qt::endl;
        QCoreApplication::processEvents();
        m_signals.reset();
        return m_signal ? TerminationSignals::exitStatusOf(m_signal) : kRunFailed;
    }
    const bool written = writeOutputs();
    secondSignalNote(QString());
    // A signal that came while the outputs were written is taken now.
    QCoreApplication::processEvents();
    m_signals.reset();
    if (m_signal) return TerminationSignals::exitStatusOf(m_signal);
    if (!allRan) return kRunFailed;
    if (!written) return kOutputFailed;
    // A lab's script tells a failed test from a passed one by the status alone.
    return anyFailed ? exitstatus::kTestFailed : exitstatus::kDone;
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
        for (const QString& problem : TestDocument::rowProblems(element))
            rows << QStringLiteral("%1 cannot be run: %2").arg(which, problem);
        // Nor is a limit whose High is below its Low: the run would only fail every channel.
        for (const QString& problem : TestDocument::limitProblems(element))
            rows << QStringLiteral("%1 cannot be run: %2").arg(which, problem);
        // A test channel takes the settings row of its number.
        const auto present = TestDocument::channelRows(element);
        if (!present) continue;
        const int rowCount = static_cast<int>(present->size());
        for (const auto& c : m_options.channelChoice)
            if (c.testChannel > rowCount)
                channels << QStringLiteral("%1 has no test channel %2 (COM%3 channel %4): it has %5")
                                .arg(which)
                                .arg(c.testChannel)
                                .arg(c.comPort)
                                .arg(c.key)
                                .arg(rowCount == 1 ? QStringLiteral("1 channel row")
                                                   : QStringLiteral("%1 channel rows").arg(rowCount));
        // Every channel the test will run: those handed in, and with fewer of them than rows
        // where the test allows fewer, its remaining channels in the runs after.
        const auto runs =
            RunAnswers::runsOf(m_options.channelChoice, rowCount, TestDocument::allowsFewerChannels(element));
        // A bolus demand reaches the channel the test window shows, which without a window is the
        // lowest test channel of the first run.
        int lowest = 0;
        for (const auto& c : runs.front())
            if (lowest == 0 || c.testChannel < lowest) lowest = c.testChannel;
        const bool triggered = !m_options.triggers.empty() && element->TestID() == orvex::testtype::kIds[3];
        QStringList before;
        for (size_t run = 0; run < runs.size(); ++run) {
            for (const auto& c : runs[run]) {
                const bool demanded = run == 0 && c.testChannel == lowest;
                if (triggered && demanded && c.testChannel <= rowCount)
                    if (const QString late = BolusDemands::afterStopTime(present->at(c.testChannel - 1),
                                                                         m_options.triggers, c.testChannel);
                        !late.isEmpty())
                        m_err << "orvex: warning: " << late << Qt::endl;
                // Nobody is there to press Stop: a row whose channel never stops by itself would
                // run for ever, and one that stops at once measures nothing.
                const QString endless = TestDocument::endlessRow(
                    element, c.testChannel, demanded ? m_options.triggers : std::vector<int>{});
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
                    note = QStringLiteral(" (the bolus demands of --trigger reach only test channel %1, the "
                                          "lowest of the first run)")
                               .arg(lowest);
                channels << QStringLiteral("%1 cannot be run without a window: %2: %3%4")
                                .arg(which, channel, endless, note);
            }
            for (const auto& c : runs[run])
                before << QString::number(c.testChannel);
        }
    }
    for (const QString& line : rows + channels)
        m_err << "orvex: " << line << Qt::endl;
    if (!rows.isEmpty()) return Program::kDocument;
    if (!channels.isEmpty()) return Program::kUsage;
    return 0;
}

int HeadlessRunner::refuseTriggerWithoutPca() {
    // Only the PCA test has a bolus demand to give: elsewhere the presses would go nowhere.
    constexpr long kPcaTestId = orvex::testtype::kIds[3];
    const auto& elements = m_document.elements();
    if (m_options.triggers.empty() || elements.empty()) return 0;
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
    // What had ended by its own rule until now is told apart from what this stop ends.
    if (m_made && !m_made->empty()) watchChannels(*m_made->back());
    takeStopNotes();
    m_err << "orvex: " << TerminationSignals::nameOf(signalNumber)
          << ": the run is stopped and what it measured is kept (signals within a second are taken as "
             "this one; a later one ends the program at once, without writing)"
          << Qt::endl;
    if (m_driver) {
        // Said at once: the stop goes through the analyzers, and one that does not answer holds
        // it until the run is given up.
        m_err << "orvex: stopping the channels on the analyzers, then writing what was measured: a few "
              << "seconds, or about " << (stopBoundRealMs() + 999) / 1000
              << " s should an analyzer not answer" << Qt::endl;
    }
    abortRun(QStringLiteral("interrupted by %1").arg(TerminationSignals::nameOf(signalNumber)));
    // A priming wait under way ends at once; an access object made later is told as it is made.
    if (m_interrupted) *m_interrupted = true;
    if (m_made)
        for (const auto& a : *m_made)
            a->interrupt();
    if (m_driver) {
        m_stopAsked = true;
        m_driver->requestStop();
    }
}

qint64 HeadlessRunner::stopBoundRealMs() const {
    // The driver gives a stop without effect up once the give-up time has passed, but it looks
    // only between its Stop clicks, and a click waits out the reply time of each analyzer that
    // does not answer (which is then lost, and not asked again by a later click).
    std::set<int> analyzers;
    for (const auto& [number, state] : m_channels)
        if (state.onAnalyzer.port > 0) analyzers.insert(state.onAnalyzer.port);
    const qint64 givenUp =
        std::max<qint64>(Clock::toRealMs(kStallClockMs), kStallFloorRealMs) + kStopAgainRealMs;
    const qint64 replies =
        static_cast<qint64>(std::max<size_t>(analyzers.size(), 1)) * InstrumentLink::replyWaitRealMs();
    return givenUp + replies;
}

bool HeadlessRunner::abortRun(const QString& reason, const QString& detail) {
    // A run being stopped does not go on with the run of its remaining channels.
    m_setup.setDecliningQuestions(true);
    // A run that ended by itself keeps its judgement, whatever comes after its end.
    if (!m_abortedWhy.isEmpty() || !m_driver || !m_runSetup || m_driver->runEnded()) return false;
    const qint64 into = m_driver->sawRunning() ? Clock::elapsedMs() - m_driver->runStartClockMs() : 0;
    m_abortedWhy =
        QStringLiteral("%1 at %2, %3 into the run")
            .arg(reason, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 SecondsToTimeString(std::max<qint64>(0, into) / 1000));
    if (!detail.isEmpty()) m_abortedWhy += QStringLiteral(": ") + detail;
    // Whichever way the window is left now, or closed when the stop has no effect, the element
    // closes its result as aborted and keeps what was measured.
    m_runSetup->setHandOverAborted(true);
    m_driver->showAborted(m_abortedWhy.left(1).toUpper() + m_abortedWhy.mid(1));
    return true;
}

void HeadlessRunner::nameEveryLostChannel() {
    if (!m_abortedByLoss) return;
    QList<int> lostNumbers;
    for (const auto& [number, state] : m_channels)
        if (state.lost) lostNumbers << number;
    m_abortedWhy = m_abortedWhy.left(m_abortedWhy.lastIndexOf(QStringLiteral(": "))) + QStringLiteral(": ") +
                   lostChannelsText(lostNumbers);
    if (m_driver) m_driver->showAborted(m_abortedWhy.left(1).toUpper() + m_abortedWhy.mid(1));
}

void HeadlessRunner::watchChannels(const RunAnswers& answers, bool mayBreakOff) {
    const auto channels = answers.channels();
    if (&answers != m_passAnswers && !channels.empty()) {
        // The next run starts once every channel of the run before has ended.
        for (auto& [number, state] : m_channels)
            if (!state.lost) state.ended = true;
        ++m_pass;
        m_passAnswers = &answers;
    }
    bool moreLost = false;
    for (const RunAnswers::Channel& c : channels) {
        if (c.testChannel < 1) continue;
        ChannelState& state = m_channels[c.testChannel];
        state.pass = std::max(m_pass, 1);
        if (!c.data.isEmpty()) state.data = c.data;
        if (c.lost && !state.lost && mayBreakOff) {
            state.lost = true;
            // The access object's message ends in a full stop; here it stands inside a sentence.
            state.lostText = withoutFullStop(c.lostText);
            const qint64 into =
                m_driver && m_driver->sawRunning() ? Clock::elapsedMs() - m_driver->runStartClockMs() : 0;
            state.lostAt = SecondsToTimeString(std::max<qint64>(0, into) / 1000);
            state.lostWhen = QDateTime::currentDateTime();
            if (abortRun(QStringLiteral("broken off"), lostChannelsText({c.testChannel})))
                m_abortedByLoss = true;
            else
                moreLost = true;
        }
        // Ended before anyone asked for a stop: by its own stop rule.
        if (!m_stopAsked && c.ended) state.ended = true;
        state.onAnalyzer = {c.port, c.key, c.stopCommand};
    }
    // The window's status names every channel lost by now, not only the first.
    if (moreLost) nameEveryLostChannel();
}

void HeadlessRunner::takeStopNotes() {
    static const QRegularExpression stopNote(QStringLiteral("^channel (\\d+) stopped: (.+)$"));
    const QStringList& notes = m_setup.notes();
    for (; m_notesTaken < notes.size(); ++m_notesTaken) {
        const auto match = stopNote.match(notes.at(m_notesTaken));
        if (!match.hasMatch()) continue;
        ChannelState& state = m_channels[match.captured(1).toInt()];
        if (state.lost) continue;
        state.ended = true;
        state.endedBy = match.captured(2);
    }
}

void HeadlessRunner::stopChannelsOfLostLinkServer() {
    std::vector<InstrumentLink::Stop> started;
    for (const auto& [number, state] : m_channels)
        if (state.lost || !state.ended) started.push_back(state.onAnalyzer);
    if (started.empty()) return;
    const InstrumentLink::StopOutcome outcome = InstrumentLink::stopChannelsOfLostLinkServer(started);
    if (!outcome.serverGone) return;
    const auto names = [](const std::vector<InstrumentLink::Stop>& channels) {
        QStringList list;
        for (const auto& c : channels)
            list << QStringLiteral("COM%1 channel %2").arg(c.port).arg(c.key);
        return list.join(QStringLiteral(", "));
    };
    if (!outcome.stopped.empty())
        m_err << "orvex: the link server has gone; a new one stopped the run's channels on the analyzers: "
              << names(outcome.stopped) << Qt::endl;
    if (!outcome.alreadyStopped.empty())
        m_err << "orvex: the link server has gone; the run's channels on the analyzers had stopped already: "
              << names(outcome.alreadyStopped) << " (the analyzer reports them idle)" << Qt::endl;
    if (outcome.notStopped.empty()) return;
    QStringList ports;
    for (const auto& c : outcome.notStopped)
        if (!ports.contains(QStringLiteral("COM%1").arg(c.port)))
            ports << QStringLiteral("COM%1").arg(c.port);
    const QString howToFree =
        QStringLiteral("switch ") +
        (ports.size() > 1 ? QStringLiteral("the analyzers on ") : QStringLiteral("the analyzer on ")) +
        ports.join(QStringLiteral(", ")) + QStringLiteral(" off and on");
    if (outcome.busGone) {
        // Nothing can be asked for without a bus; the server that lost it stops them as it ends.
        m_err
            << "orvex: the session bus has gone; its link server stops the run's channels on the analyzers ("
            << names(outcome.notStopped) << ") as it ends. Should they still be measuring (a test on them is "
            << "refused as running in another test), " << howToFree << Qt::endl;
        return;
    }
    m_err << "orvex: the link server has gone, and these channels on the analyzers could not be stopped: "
          << names(outcome.notStopped) << " ("
          << QStringList(outcome.reasons.begin(), outcome.reasons.end()).join(QStringLiteral("; "))
          << "); they may still be measuring, and a test on them is refused until they stop: " << howToFree
          << Qt::endl;
}

QString HeadlessRunner::channelReport(bool stopTookEffect, long testId) const {
    // A lost analyzer stops none of the other channels: they go on to their own end, which may
    // come long after the loss.
    const QString ended = m_abortedByLoss ? QStringLiteral("ended by its rule") : QStringLiteral("had ended");
    QStringList parts;
    for (const auto& [number, state] : m_channels) {
        // A channel of a run of the remaining channels measured from that run's start: said so,
        // beside the element's time in the why.
        QString measured = RunProgress::measured(state.data, testId);
        if (state.pass > 1) {
            const int comma = measured.indexOf(QStringLiteral(", "));
            measured.insert(
                comma < 0 ? measured.size() : comma,
                state.pass == 2
                    ? QStringLiteral(" into the run of the remaining channels")
                    : QStringLiteral(" into run %1 of the remaining channels").arg(state.pass - 1));
        }
        if (state.lost)
            parts << QStringLiteral("channel %1 lost (%2, %3)").arg(number).arg(state.lostText, measured);
        else if (state.ended && !state.endedBy.isEmpty())
            parts << QStringLiteral("channel %1 %2: %3 (%4)").arg(number).arg(ended, state.endedBy, measured);
        else if (state.ended)
            parts << QStringLiteral("channel %1 %2 (%3)").arg(number).arg(ended, measured);
        else
            parts << QStringLiteral("channel %1 %2 (%3)")
                         .arg(number)
                         .arg(stopTookEffect ? QStringLiteral("stopped") : QStringLiteral("not stopped"),
                              measured);
    }
    return parts.join(QStringLiteral(", "));
}

QString HeadlessRunner::lostChannelsLead() const {
    // Channels lost at one moment for one reason (an analyzer's) are named together.
    std::vector<std::pair<QString, QList<int>>> groups;
    for (const auto& [number, state] : m_channels) {
        if (!state.lost) continue;
        const QString when =
            QStringLiteral("at %1, %2 into the run")
                .arg(state.lostWhen.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), state.lostAt) +
            (state.lostText.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(state.lostText));
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == when; });
        if (group == groups.end())
            groups.push_back({when, {number}});
        else
            group->second << number;
    }
    QStringList leads;
    for (const auto& [when, numbers] : groups)
        leads << QStringLiteral("%1 broken off %2").arg(channelsText(numbers), when);
    return leads.join(QStringLiteral("; "));
}

HeadlessRunner::Outcome HeadlessRunner::runElement(int index) {
    Outcome outcome;
    const auto element = m_document.elements().at(static_cast<size_t>(index));
    RunAnswers::Settings settings;
    settings.scanPorts = m_options.ports;
    settings.channels = m_options.channelChoice;
    settings.primeAnswer = m_options.prime;
    settings.cancelStop = m_options.cancelStop;
    // Every access object the element makes for this run gets the handed-in answers; they stay
    // until the next element's run replaces them.
    auto made = std::make_shared<std::vector<std::shared_ptr<RunAnswers>>>();
    auto interrupted = std::make_shared<bool>(m_signal != 0);
    InstrumentLink::installAnswers(settings, [made, interrupted](const std::shared_ptr<RunAnswers>& a) {
        if (*interrupted) a->interrupt();
        made->push_back(a);
    });
    m_made = made;
    m_interrupted = interrupted;
    const auto& answers = *made;
    auto current = [&]() -> RunAnswers* { return answers.empty() ? nullptr : answers.back().get(); };

    QString vtiError;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    // The watch for a run that delivers nothing any more.
    QString lastData;
    qint64 lastChangeClock = Clock::elapsedMs();
    QElapsedTimer lastChangeReal;
    lastChangeReal.start();
    bool stalled = false;
    m_channels.clear();
    m_document.forgetLostChannels(element);
    m_abortedWhy.clear();
    m_abortedByLoss = false;
    m_stopAsked = false;
    m_pass = 0;
    m_passAnswers = nullptr;
    m_notesTaken = m_setup.notes().size();
    // A channel's note that it stopped by its own rule comes with the record that stopped it:
    // its reading then is its last, which the next look may no longer find (the access object of
    // a run of several is gone by then).
    m_setup.setNoteListener([this, made](const QString&) {
        if (!made->empty()) watchChannels(*made->back(), false);
        takeStopNotes();
    });
    m_setup.setDecliningQuestions(false);
    const bool printTicks = qEnvironmentVariableIntValue("ORVEX_PRINT_RESULT_TICKS") != 0;
    std::map<QString, int> comOfSerial;
    qsizetype notesShown = 0;
    GuideDriver driver;
    driver.setTriggers(m_options.triggers);
    driver.setTakeScreenshot(m_options.screenshots);
    driver.setStopFollowUp(kStopAgainRealMs, kStallClockMs, kStallFloorRealMs);
    // Demands the pump was not given: said as they happen, and kept in the result's note.
    QList<int> demandsNotGiven;
    driver.setDemandRefusedHook([&](int second) {
        demandsNotGiven << second;
        m_out << "Note: the bolus demand at " << second << " s was not given: " << kDemandNotGivenWhy << Qt::endl;
    });
    // Demands the pump was given that no bolus answered: said once the run has ended.
    DemandWatch demands;
    driver.setDemandGivenHook([&](int second) {
        if (RunAnswers* a = current()) demands.seen(a->channels());
        demands.given(second);
    });
    driver.setPollHook([&] {
        RunAnswers* a = current();
        if (!a) return;
        demands.seen(a->channels());
        if (const QString e = a->lastVtiError(); !e.isEmpty()) vtiError = e;
        // An analyzer taken without its serial or firmware is named once, as the run goes on.
        const QStringList notes = a->identificationNotes();
        for (qsizetype i = notesShown; i < notes.size(); ++i)
            m_err << "orvex: " << notes.at(i) << Qt::endl;
        notesShown = std::max(notesShown, notes.size());
        watchChannels(*a);
        takeStopNotes();
        if (!a->hasRun() || !driver.sawRunning() || driver.runEnded()) return;
        if (!m_measuring) noteBeforeTheSave(true);
        if (comOfSerial.empty()) comOfSerial = a->analyzerPorts();
        // Only channels that still run are expected to deliver: once every channel has ended
        // by its own stop rule, the element's own ending may take a while on a loaded machine,
        // and that is no stall.
        QString data;
        bool expecting = false;
        for (const RunAnswers::Channel& c : a->channels()) {
            data += c.data;
            if (!c.ended) expecting = true;
        }
        if (data != lastData || !expecting) {
            lastData = data;
            lastChangeClock = Clock::elapsedMs();
            lastChangeReal.restart();
        } else if (!stalled && Clock::elapsedMs() - lastChangeClock > kStallClockMs &&
                   lastChangeReal.elapsed() > kStallFloorRealMs) {
            stalled = true;
            m_err << "orvex: no new data from the analyzers for " << kStallClockMs / 1000
                  << " s; the run is stopped" << Qt::endl;
            m_stopAsked = true;
            abortRun(QStringLiteral("broken off"), QStringLiteral("no new data from the analyzers"));
            driver.requestStop();
        }
        // The looks follow the result ticks: a round due a little after this look comes now
        // rather than a whole tick late.
        if (sinceProgress.elapsed() + GuideDriver::kPollMs < kProgressMs) return;
        sinceProgress.restart();
        // One write for the round, not one for each line.
        for (const QString& line : RunProgress::lines(a->channels(), element->TestID()))
            m_out << line << '\n';
        // The ticks are for the benchmark that measures the cost of one, not for the user.
        if (printTicks) m_out << "  result ticks " << driver.resultTicks() << '\n';
        m_out << Qt::flush;
    });

    const int boxesBefore = static_cast<int>(m_setup.messageBoxes().size());
    const auto setup = m_document.newRunSetup(element);
    m_runSetup = setup;
    m_driver = &driver;
    const QDateTime started = QDateTime::currentDateTime();
    driver.start();
    QString thrown;
    try {
        element->Perform(setup);
    } catch (...) {
        thrown = describe(std::current_exception());
    }
    driver.stop();
    m_setup.setNoteListener({});
    m_driver = nullptr;
    m_runSetup.reset();
    // A run broken off by a lost channel names every channel lost by its end, not only the first.
    if (RunAnswers* a = current()) {
        watchChannels(*a);
        demands.seen(a->channels());
    }
    const QList<int> unanswered = demands.unanswered();
    if (!unanswered.isEmpty()) m_out << "Note: " << demandsUnansweredText(unanswered) << '.' << Qt::endl;
    takeStopNotes();
    nameEveryLostChannel();
    outcome.aborted = m_abortedWhy;
    // The result marks a lost channel; why and when it was lost the run alone knows.
    for (const auto& [number, state] : m_channels)
        if (state.lost)
            m_document.noteLostChannel(element, number,
                                       (state.lostText.isEmpty() ? QString() : state.lostText + QStringLiteral(", ")) +
                                           QStringLiteral("at %1 into the run").arg(state.lostAt));
    // The analyzers of this run are those its channels were on; another run's on the same link
    // server is not named with it.
    std::set<int> runPorts;
    for (const auto& [number, state] : m_channels)
        if (state.onAnalyzer.port > 0) runPorts.insert(state.onAnalyzer.port);
    m_document.noteRun(element, started, QDateTime::currentDateTime(), comOfSerial, runPorts);
    stopChannelsOfLostLinkServer();
    for (const auto& a : answers)
        if (const QString e = a->lastVtiError(); !e.isEmpty()) vtiError = e;

    outcome.started = driver.sawRunning();
    outcome.ended = driver.runEnded();
    const auto result = element->Result();
    outcome.status = result ? result->Status() : rs::kNotJudged;
    const auto& committed = setup->committed();
    outcome.kept = result && (std::find(committed.begin(), committed.end(), element) != committed.end() ||
                              result->MeasurementCount() > 0);

    QStringList lost;
    for (const auto& [number, state] : m_channels)
        if (state.lost) lost << QStringLiteral("Channel %1 lost, %2").arg(number).arg(state.lostText);

    QStringList problems;
    if (!thrown.isEmpty()) problems << thrown;
    // A signal that came once the run had ended by itself is no problem of this run.
    if (m_signal && (!driver.sawRunning() || !m_abortedWhy.isEmpty()))
        problems << QStringLiteral("interrupted by %1").arg(TerminationSignals::nameOf(m_signal));
    if (!outcome.started) {
        for (const auto& a : answers)
            if (!a->errorText().isEmpty()) problems << a->errorText();
        if (!answers.empty() && current()->channelsChosen() &&
            (current()->lastPrimeAnswer() == RunAnswers::Prime::Cancel ||
             current()->lastPrimeAnswer() == RunAnswers::Prime::Closed) &&
            current()->primeRequests() > 0)
            problems << QStringLiteral("priming was not answered with Start");
        if (!vtiError.isEmpty()) problems << vtiError;
        const auto& boxes = m_setup.messageBoxes();
        for (int b = boxesBefore; b < boxes.size(); ++b)
            if (boxes.at(b).icon() == msgbox::Critical || boxes.at(b).icon() == msgbox::Exclamation)
                problems << boxes.at(b).text.simplified();
        if (problems.isEmpty()) problems << QStringLiteral("the channels did not start");
    } else {
        // Every lost channel, not only the last one the access object reported.
        problems << lost;
        // The access object's last error is one of the losses again, with its full stop.
        const auto sameLoss = [&](const QString& line) { return withoutFullStop(vtiError) == line; };
        if (!vtiError.isEmpty() && std::none_of(lost.begin(), lost.end(), sameLoss)) problems << vtiError;
        if (stalled) problems << QStringLiteral("no new data from the analyzers");
        if (driver.closedByForce())
            problems << QStringLiteral("the stop had no effect; the test guide window was closed");
        else if (!outcome.ended)
            problems << QStringLiteral("the test guide window closed while the test ran");
        if (outcome.status == rs::kAborted && problems.isEmpty())
            problems << QStringLiteral("the test was aborted");
        if (!outcome.kept) problems << QStringLiteral("no result was kept");
    }
    problems.removeDuplicates();
    for (QString& problem : problems)
        problem = RunScale::withWhatToCheckAfter(problem);
    outcome.problem = problems.join(QStringLiteral("; "));

    // The result says how its run ended when it did not end by itself: why and when, each
    // channel's state and what it measured, and where that is kept. A note of an earlier run is
    // replaced.
    if (result && outcome.started) {
        // The user's comment stays as written, blank lines included.
        QStringList comment = result->Comment().split(QLatin1Char('\n'));
        comment.removeIf([](const QString& line) { return line.startsWith(kNoteLead); });
        if (comment == QStringList{QString()}) comment.clear();
        if (!m_abortedWhy.isEmpty()) {
            // A loss breaks off its own channels only: the note says which, when and why, and the
            // run's end below says how the others ended.
            const QString lead = m_abortedByLoss ? lostChannelsLead() : QString();
            QString note = kNoteLead + (lead.isEmpty() ? m_abortedWhy : lead);
            // No ";": the report takes it for the end of a row.
            if (outcome.status == rs::kAborted) note += QStringLiteral(". The result is aborted");
            const QString channels = channelReport(m_stopAsked && !driver.closedByForce(), element->TestID());
            // A sentence of its own, begun with a capital.
            if (!channels.isEmpty()) note += QStringLiteral(". ") + channels.left(1).toUpper() + channels.mid(1);
            // After a loss the others measured on to their own end.
            note += m_abortedByLoss ? QStringLiteral(". What each channel measured is kept in the test document")
                                    : QStringLiteral(". What was measured until then is kept in the test document");
            if (outcome.status == rs::kAborted)
                note += QStringLiteral(" (the report prints no tables of an aborted result)");
            comment << note + QLatin1Char('.');
        }
        if (!demandsNotGiven.isEmpty()) comment << kNoteLead + demandsNotGivenText(demandsNotGiven) + QLatin1Char('.');
        if (!unanswered.isEmpty()) comment << kNoteLead + demandsUnansweredText(unanswered) + QLatin1Char('.');
        result->SetComment(comment.join(QLatin1Char('\n')));
    }

    if (m_options.screenshots) {
        const QDir shots(QDir(outputFolder()).filePath(QStringLiteral("screenshots")));
        MadeFolders::make(shots.path());
        const QString stem =
            QFileInfo(m_options.document).completeBaseName() + QStringLiteral("-%1-").arg(index + 1);
        if (!driver.guideScreenshot().isNull())
            driver.guideScreenshot().save(shots.filePath(stem + QStringLiteral("guide.png")));
        saveResultPage(index, shots.filePath(stem + QStringLiteral("result.png")));
    }
    return outcome;
}

void HeadlessRunner::saveResultPage(int index, const QString& path) {
    const auto element = m_document.elements().at(static_cast<size_t>(index));
    const auto result = element->Result();
    if (!result || !result->HasDialog()) return;
    try {
        auto dialog = result->CreateDialog();
        if (!dialog) return;
        dialog->SetCallBack(std::make_shared<CallBack>());
        QWidget frame;
        frame.resize(1000, 700);
        dialog->Dock(&frame);
        dialog->Move(0, 0, static_cast<float>(frame.width() * kRunnerTwipsPerPixel),
                     static_cast<float>(frame.height() * kRunnerTwipsPerPixel));
        dialog->Show(1);
        frame.show();
        QApplication::processEvents();
        frame.grab().save(path);
        dialog->Unload();
    } catch (...) {
        m_err << "orvex: the result page of element " << (index + 1)
              << " could not be shown: " << describe(std::current_exception()) << Qt::endl;
    }
}

QStringList HeadlessRunner::fallbackFolders() const {
    QStringList folders;
    const QString own = QFileInfo(m_options.document).absolutePath();
    for (const QString& folder : {own, QDir::homePath(), QDir::tempPath()}) {
        const QString path = QDir(folder).absolutePath();
        if (path != outputFolder() && !folders.contains(path)) folders << path;
    }
    return folders;
}

QString HeadlessRunner::writeElsewhere(const QString& output, const QString& stamp,
                                       const std::function<bool(const QString&, QString&)>& write) {
    const QFileInfo info(output);
    QStringList tried;
    for (const QString& folder : fallbackFolders()) {
        // The output's name with the time of the run's end: never over a file already there (the
        // document the run started from, in its own folder).
        QString path;
        for (int n = 1; path.isEmpty() || QFileInfo::exists(path); ++n)
            path = QDir(folder).filePath(info.completeBaseName() + QLatin1Char('-') + stamp +
                                         (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) +
                                         QLatin1Char('.') + info.suffix());
        QString error;
        if (write(path, error)) return path;
        tried << error;
    }
    m_err << "orvex: it could not be kept anywhere else either: " << tried.join(QStringLiteral("; "))
          << Qt::endl;
    return QString();
}

bool HeadlessRunner::writeOutputs() {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // One output where it was asked for; when it cannot be written there, what it holds is kept
    // where it can be, and the file that was there stays as it was.
    const auto writeOutput = [&](const char* label, const char* content, const QString& output,
                                 const std::function<bool(const QString&, QString&)>& write) {
        QString error;
        if (write(output, error)) {
            m_out << label << ": " << output << Qt::endl;
            return true;
        }
        m_err << "orvex: " << error << Qt::endl;
        const QString kept = writeElsewhere(output, stamp, write);
        if (!kept.isEmpty()) {
            m_err << "orvex: " << content << " is kept in " << kept << " instead" << Qt::endl;
            m_out << label << ": " << kept << Qt::endl;
        }
        return false;
    };
    // A file that is there stays as it was; where there was none, none is made.
    const auto untouched = [](const QString& path) {
        return QFileInfo::exists(path) ? QStringLiteral("the file there is as it was")
                                       : QStringLiteral("none was there before");
    };
    secondSignalNote(
        QStringLiteral("the result document %1 was not written (%2), nor the report %3; what the "
                       "run measured is lost")
            .arg(documentOutput(), untouched(documentOutput()), reportOutput()));
    const bool document =
        writeOutput("Result document", "the measured data", documentOutput(),
                    [&](const QString& path, QString& e) { return m_document.save(path, e); });
    secondSignalNote(QStringLiteral("the report %1 was not written (%2); the result document was")
                         .arg(reportOutput(), untouched(reportOutput())));
    const bool report =
        writeOutput("Report", "the report", reportOutput(),
                    [&](const QString& path, QString& e) { return m_document.printReport(path, e); });
    return document && report;
}

} // namespace orvex::app
