#include "orvex/HeadlessRunner.h"

#include "common/Clock.h"
#include "common/TerminationSignals.h"
#include "host/CallBack.h"
#include "host/IDialog.h"
#include "host/IResultData.h"
#include "host/ITestElement.h"
#include "host/ITestFilter.h"
#include "host/Report.h"
#include "host/SafeFile.h"
#include "host/TestSetup.h"
#include "orvex/GuideDriver.h"
#include "orvex/HostSetup.h"
#include "orvex/Program.h"
#include "orvex/RunAnswers.h"
#include "orvex/RunProgress.h"
#include "orvex/TestDocument.h"
#include "orvex/ErrorText.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace orvex::app {

namespace {

constexpr int kRunnerTwipsPerPixel = 15;
// A Stop that had no effect is clicked again after this much real time.
constexpr int kStopAgainRealMs = 2000;
// The runner's note in a result's comment begins so; a later run replaces it.
const QString kNoteLead = QStringLiteral("Headless run: ");

} // namespace

HeadlessRunner::HeadlessRunner(TestDocument& document, const CommandLine& options, HostSetup& setup,
                               QTextStream& out, QTextStream& err)
    : m_document(document), m_options(options), m_setup(setup), m_out(out), m_err(err) {}

HeadlessRunner::~HeadlessRunner() = default;

QString HeadlessRunner::outputFolder() const {
    if (!m_options.outDir.isEmpty()) return QDir(m_options.outDir).absolutePath();
    return QFileInfo(m_options.document).absolutePath();
}

QString HeadlessRunner::documentOutput() const {
    if (m_options.outDir.isEmpty()) return QFileInfo(m_options.document).absoluteFilePath();
    return QDir(outputFolder()).filePath(QFileInfo(m_options.document).fileName());
}

QString HeadlessRunner::reportOutput() const {
    return QDir(outputFolder())
        .filePath(QFileInfo(m_options.document).completeBaseName() + QStringLiteral(".pdf"));
}

bool HeadlessRunner::checkOutputs() {
    errno = 0;
    if (!QDir().mkpath(outputFolder())) {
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

int HeadlessRunner::run() {
    if (const int refused = refuseWhatCannotRun(); refused != 0) return refused;
    if (!checkOutputs()) return kOutputFailed;
    // Ctrl-C, SIGTERM and SIGHUP stop the run under way and keep what it measured; the handler
    // only hands the signal to the event loop, which every run's waits keep turning.
    m_signals = std::make_unique<TerminationSignals>(std::initializer_list<int>{SIGINT, SIGTERM, SIGHUP});
    m_signals->setSecondEndsProcess(true);
    QObject::connect(m_signals.get(), &TerminationSignals::received, m_signals.get(),
                     [this](int signalNumber) { interrupt(signalNumber); });

    bool allRan = true;
    const auto& elements = m_document.elements();
    for (int i = 0; i < static_cast<int>(elements.size()); ++i) {
        const auto element = elements.at(static_cast<size_t>(i));
        const QString title = TestDocument::titleOf(element);
        if (m_signal) {
            m_out << "Element " << (i + 1) << " (" << title << "): Not run (interrupted)" << Qt::endl;
            continue;
        }
        m_out << "Element " << (i + 1) << " (" << title << "): running" << Qt::endl;
        const Outcome outcome = runElement(i);
        m_out << "Element " << (i + 1) << " (" << title << "): "
              << (outcome.started ? TestDocument::statusText(outcome.status) : QStringLiteral("Not run"))
              << Qt::endl;
        if (!outcome.problem.isEmpty()) {
            allRan = false;
            m_err << "orvex: element " << (i + 1) << " (" << title << ") "
                  << (outcome.started ? "broke off: " : "could not start: ") << outcome.problem << Qt::endl;
        }
    }
    const bool written = writeOutputs();
    // A signal that came while the outputs were written is taken now.
    QCoreApplication::processEvents();
    m_signals.reset();
    if (m_signal) return TerminationSignals::exitStatusOf(m_signal);
    if (!allRan) return kRunFailed;
    return written ? 0 : kOutputFailed;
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
        // A test channel takes the settings row of its number.
        const auto present = TestDocument::channelRows(element);
        if (!present) continue;
        for (const auto& c : m_options.channelChoice)
            if (c.testChannel > present->size())
                channels << QStringLiteral(
                                "%1 has no test channel %2 (COM%3 channel %4): it has %5 channel rows")
                                .arg(which)
                                .arg(c.testChannel)
                                .arg(c.comPort)
                                .arg(c.key)
                                .arg(present->size());
    }
    for (const QString& line : rows + channels)
        m_err << "orvex: " << line << Qt::endl;
    if (!rows.isEmpty()) return Program::kDocument;
    if (!channels.isEmpty()) return Program::kUsage;
    return 0;
}

void HeadlessRunner::interrupt(int signalNumber) {
    // A second signal never gets here: the handler ends the program at once.
    if (m_signal) return;
    m_signal = signalNumber;
    m_err << "orvex: " << TerminationSignals::nameOf(signalNumber)
          << ": the run is stopped and what it measured is kept (a second signal ends at once)" << Qt::endl;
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

void HeadlessRunner::watchChannels(const RunAnswers& answers) {
    const CQuelo4VTI* vti = answers.vti();
    if (!vti) return;
    for (int32_t i = 1; i <= vti->ChnMeasurementCount(); ++i) {
        const auto run = vti->ChannelData(i);
        if (!run || run->OrgChnNumber() < 1) continue;
        ChannelState& state = m_channels[run->OrgChnNumber()];
        if (run->CommStatus() != 0 && !state.lost) {
            state.lost = true;
            state.lostText = run->CommError();
        }
        // Ended before anyone asked for a stop: by its own stop rule.
        if (!m_stopAsked && run->EndTest()) state.ended = true;
    }
}

QString HeadlessRunner::channelReport(bool stopTookEffect) const {
    QStringList parts;
    for (const auto& [number, state] : m_channels) {
        if (state.lost)
            parts << QStringLiteral("channel %1 lost (%2)").arg(number).arg(state.lostText);
        else if (state.ended)
            parts << QStringLiteral("channel %1 had ended").arg(number);
        else
            parts << QStringLiteral("channel %1 %2")
                         .arg(number)
                         .arg(stopTookEffect ? QStringLiteral("stopped") : QStringLiteral("not stopped"));
    }
    return parts.join(QStringLiteral(", "));
}

HeadlessRunner::Outcome HeadlessRunner::runElement(int index) {
    Outcome outcome;
    const auto element = m_document.elements().at(static_cast<size_t>(index));
    HandedInAnswers::Settings settings;
    settings.scanPorts = m_options.ports;
    settings.channels = m_options.channelChoice;
    settings.primeAnswer = m_options.prime;
    settings.cancelStop = m_options.cancelStop;
    // Every access object the element makes for this run gets the handed-in answers; the
    // factory stays until the next element's run replaces it.
    auto made = std::make_shared<std::vector<std::shared_ptr<RunAnswers>>>();
    auto interrupted = std::make_shared<bool>(m_signal != 0);
    IChannelAnswers::setDefaultFactory([made, interrupted, settings] {
        auto a = std::make_shared<RunAnswers>(settings);
        if (*interrupted) a->interrupt();
        made->push_back(a);
        return a;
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
    m_stopAsked = false;
    GuideDriver driver;
    driver.setTriggers(m_options.triggers);
    driver.setTakeScreenshot(m_options.screenshots);
    driver.setStopFollowUp(kStopAgainRealMs, kStallClockMs, kStallFloorRealMs);
    driver.setPollHook([&] {
        RunAnswers* a = current();
        if (!a) return;
        if (const QString e = a->lastVtiError(); !e.isEmpty()) vtiError = e;
        watchChannels(*a);
        if (!a->vti() || !driver.sawRunning() || driver.runEnded()) return;
        // Only channels that still run are expected to deliver: once every channel has ended
        // by its own stop rule, the element's own ending may take a while on a loaded machine,
        // and that is no stall.
        QString data;
        bool expecting = false;
        for (int32_t i = 1; i <= a->vti()->ChnMeasurementCount(); ++i) {
            if (const auto run = a->vti()->ChannelData(i)) {
                data += run->StoreData();
                if (!run->EndTest()) expecting = true;
            }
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
            driver.requestStop();
        }
        // The looks follow the result ticks: a round due a little after this look comes now
        // rather than a whole tick late.
        if (sinceProgress.elapsed() + GuideDriver::kPollMs < kProgressMs) return;
        sinceProgress.restart();
        // One write for the round, not one for each line.
        for (const QString& line : RunProgress::lines(*a->vti(), element->TestID()))
            m_out << line << '\n';
        m_out << "  result ticks " << driver.resultTicks() << Qt::endl;
    });

    const int boxesBefore = static_cast<int>(m_setup.messageBoxes().size());
    const auto setup = m_document.newRunSetup(element);
    m_driver = &driver;
    driver.start();
    QString thrown;
    try {
        element->Perform(setup);
    } catch (...) {
        thrown = describe(std::current_exception());
    }
    driver.stop();
    m_driver = nullptr;
    for (const auto& a : answers)
        if (const QString e = a->lastVtiError(); !e.isEmpty()) vtiError = e;

    outcome.started = driver.sawRunning();
    outcome.ended = driver.runEnded();
    const auto result = element->Result();
    outcome.status = result ? result->Status() : 0;
    const auto& committed = setup->committed();
    outcome.kept = result && (std::find(committed.begin(), committed.end(), element) != committed.end() ||
                              result->MeasurementCount() > 0);

    QStringList lost;
    for (const auto& [number, state] : m_channels)
        if (state.lost) lost << QStringLiteral("Channel %1 lost, %2").arg(number).arg(state.lostText);

    QStringList problems;
    if (!thrown.isEmpty()) problems << thrown;
    if (m_signal) problems << QStringLiteral("interrupted by %1").arg(TerminationSignals::nameOf(m_signal));
    if (!outcome.started) {
        for (const auto& a : answers)
            if (!a->errorText().isEmpty()) problems << a->errorText();
        if (!answers.empty() && current()->channelsChosen() &&
            (current()->lastPrimeAnswer() == IChannelAnswers::PrimeAnswer::Cancel ||
             current()->lastPrimeAnswer() == IChannelAnswers::PrimeAnswer::Closed) &&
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
        if (!vtiError.isEmpty()) problems << vtiError;
        if (stalled) problems << QStringLiteral("no new data from the analyzers");
        if (driver.closedByForce())
            problems << QStringLiteral("the stop had no effect; the test guide window was closed");
        else if (!outcome.ended)
            problems << QStringLiteral("the test guide window closed while the test ran");
        if (outcome.status == 3 && problems.isEmpty()) problems << QStringLiteral("the test was aborted");
        if (!outcome.kept) problems << QStringLiteral("no result was kept");
    }
    problems.removeDuplicates();
    outcome.problem = problems.join(QStringLiteral("; "));

    // The result says how its run ended when it did not end by itself: why, and what became of
    // each channel. A note of an earlier run is replaced.
    if (result && outcome.started) {
        QString why;
        if (m_signal)
            why = QStringLiteral("interrupted by %1").arg(TerminationSignals::nameOf(m_signal));
        else if (stalled)
            why = QStringLiteral("broken off, no new data from the analyzers");
        else if (!lost.isEmpty() || driver.closedByForce())
            why = QStringLiteral("broken off");
        // The user's comment stays as written, blank lines included.
        QStringList comment = result->Comment().split(QLatin1Char('\n'));
        comment.removeIf([](const QString& line) { return line.startsWith(kNoteLead); });
        if (comment == QStringList{QString()}) comment.clear();
        if (!why.isEmpty()) {
            const QString channels = channelReport(m_stopAsked && !driver.closedByForce());
            comment << kNoteLead + why + (channels.isEmpty() ? QString() : QStringLiteral(". ") + channels) +
                           QLatin1Char('.');
        }
        result->SetComment(comment.join(QLatin1Char('\n')));
    }

    if (m_options.screenshots) {
        const QDir shots(QDir(outputFolder()).filePath(QStringLiteral("screenshots")));
        QDir().mkpath(shots.path());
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
    const bool document = writeOutput("Result document", "the measured data", documentOutput(),
                                      [&](const QString& path, QString& e) { return m_document.save(path, e); });
    const bool report = writeOutput("Report", "the report", reportOutput(), [&](const QString& path, QString& e) {
        return m_document.printReport(path, e);
    });
    return document && report;
}

} // namespace orvex::app
