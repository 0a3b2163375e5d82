// How `orvex run` ends when it does not end by itself, against the simulated analyzers and the
// real link server: rows and channels that cannot be run are refused before anything reaches an
// analyzer; Ctrl-C, SIGTERM and SIGHUP stop the channels and keep what was measured, as an aborted
// result; a link server that is ended, killed or missing, a silent or vanished analyzer end the
// run with the lost channels named and judged not passed, the result aborted as well; a short
// run repeated back to back always succeeds; and what the user is told of it: the analyzers' state
// after a killed link server of two runs on one analyzer, lost analyzers in text, every lost
// channel in the summary, and only files that are there called as they were.
#include "common/OwnRunChannels.h"
#include "graph/data/CDynamicArray.h"
#include "host/ICustomControl.h"
#include "host/IResultData.h"
#include "host/ITestElement.h"
#include "host/TgStatusPanel.h"
#include "host/XTgToolbar.h"
#include "orvex/Program.h"
#include "orvex/TestDocument.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/FDialogWrapper.h"
#include "plugin/result/ResultFrame.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/HostProgram.h"
#include "tests/support/HostRunFixture.h"
#include "tests/support/LoadedPlugIn.h"
#include "tests/support/PdfFit.h"
#include "tests/support/ReportText.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/WidgetAppEnvironment.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

using orvex::test::fileBytes;
using orvex::test::HeadlessRun;
using orvex::test::pdfText;
using Finished = orvex::test::ProgramRun;

namespace {

// Generous: a run that is to end does so within its silence limit (15 s real at this scale)
// plus the stop's own reply waits; one that hangs is ended here and fails the test.
constexpr int kEndMs = 240000;

// A progress line of a channel that has run for a clock minute at least.
QRegularExpression measuring(int testChannel) {
    return QRegularExpression(
        QStringLiteral("channel %1  00:0[1-9]:\\d\\d  volume [^\\n]*running\\n").arg(testChannel, 2));
}

using Orvex = orvex::test::ScaledHostProgram;

// Ctrl-C to a run: how it ended, and in `tookMs` how long after the signal (real time).
template <class Program> Finished interruptAndFinish(Program& run, qint64* tookMs) {
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    run.signal(SIGINT);
    Finished f = run.finish(kEndMs);
    *tookMs = sinceSignal.elapsed();
    return f;
}

bool runningLetter(QChar c) {
    return QStringLiteral("fdOpvF").contains(c);
}

// `dbus-run-session -- orvex ...` as a shell runs a command line from a terminal: in a process
// group of its own, which the terminal's Ctrl-C reaches as a whole (the bus daemon with the
// program), and with the program's output in files, which outlive the bus session as a terminal
// does.
class UnderItsOwnBus {
public:
    UnderItsOwnBus(const QStringList& arguments, const QString& folder)
        : m_out(folder + "/own-bus.out"), m_err(folder + "/own-bus.err") {
        const QString build = orvex::test::SimulatorFixture::buildFolder();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(Orvex::environment());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(m_out);
        m_process.setStandardErrorFile(m_err);
        const pid_t parent = ::getpid();
        m_process.setChildProcessModifier([parent] {
            // Between fork and exec: only async-signal-safe calls.
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(1);
        });
        m_process.start("dbus-run-session", QStringList{"--config-file=" + build + "/dbus-session.conf",
                                                        "--dbus-daemon=" + build + "/quiet-dbus-daemon", "--",
                                                        orvex::test::HostProgram::path()} +
                                                arguments);
        m_process.waitForStarted(10000);
        m_group = static_cast<pid_t>(m_process.processId());
    }
    ~UnderItsOwnBus() {
        if (m_group > 0) ::kill(-m_group, SIGKILL);
        m_process.waitForFinished(10000);
    }
    // The terminal's Ctrl-C: SIGINT to the whole process group.
    void interrupt() { ::kill(-m_group, SIGINT); }
    QString output() const { return QString::fromUtf8(fileBytes(m_out)); }
    QString errors() const { return QString::fromUtf8(fileBytes(m_err)); }
    bool waitForOutput(const QRegularExpression& pattern, int ms) const {
        QDeadlineTimer deadline(ms);
        while (!output().contains(pattern) && !deadline.hasExpired())
            QThread::msleep(200);
        return output().contains(pattern);
    }
    // Waits until every process of the group has ended (the program goes on after the bus session).
    bool waitForEnd(int ms) {
        QDeadlineTimer deadline(ms);
        m_process.waitForFinished(ms);
        while (::kill(-m_group, 0) == 0 && !deadline.hasExpired())
            QThread::msleep(200);
        return ::kill(-m_group, 0) != 0 && errno == ESRCH;
    }

private:
    QProcess m_process;
    QString m_out;
    QString m_err;
    pid_t m_group = 0;
};

// `orvex run ...` typed into an interactive shell on a terminal: a pseudo-terminal whose other
// side the test holds, as a terminal window does; close() closes the window. The command runs
// under a small shell of its own that outlives the terminal (it takes SIGHUP with a trap, which
// the program does not inherit) to keep the program's exit status in a file.
class InATerminal {
public:
    InATerminal(const QStringList& arguments, const QString& folder)
        : m_status(folder + "/terminal.status"), m_job(m_status + ".job") {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
        const QByteArray slave = ::ptsname(m_master);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(Orvex::environment());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TERM", "dumb");
        env.insert("PS1", "$ ");
        m_shell.setProcessEnvironment(env);
        const pid_t parent = ::getpid();
        m_shell.setChildProcessModifier([slave, parent] {
            // Between fork and exec: only async-signal-safe calls. A session of its own, whose
            // controlling terminal is the pseudo-terminal, as a terminal window starts its shell.
            ::setsid();
            const int fd = ::open(slave.constData(), O_RDWR);
            if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0) ::_exit(1);
            ::dup2(fd, 0);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            if (fd > 2) ::close(fd);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(1);
        });
        m_shell.start("bash", {"--norc", "--noprofile", "-i"});
        m_shell.waitForStarted(10000);
        QStringList words{orvex::test::HostProgram::path()};
        words << arguments;
        for (QString& w : words)
            w = "'" + w + "'";
        const QByteArray line =
            QStringLiteral("bash -c 'echo $$ > \"$0.job\"; trap : HUP; \"$@\"; echo $? > \"$0\"' %1 %2\n")
                .arg(m_status, words.join(' '))
                .toUtf8();
        [[maybe_unused]] const auto written =
            ::write(m_master, line.constData(), static_cast<size_t>(line.size()));
    }
    ~InATerminal() {
        close();
        if (const qint64 job = QString::fromUtf8(fileBytes(m_job)).trimmed().toLongLong(); job > 0)
            ::kill(-static_cast<pid_t>(job), SIGKILL);
        if (m_shell.state() != QProcess::NotRunning) ::kill(static_cast<pid_t>(m_shell.processId()), SIGKILL);
        m_shell.waitForFinished(10000);
    }
    // What the terminal showed so far.
    QString output() {
        char buffer[4096];
        for (ssize_t n; m_master >= 0 && (n = ::read(m_master, buffer, sizeof buffer)) > 0;)
            m_out += QString::fromUtf8(buffer, static_cast<qsizetype>(n)).remove('\r');
        return m_out;
    }
    bool waitForOutput(const QRegularExpression& pattern, int ms) {
        QDeadlineTimer deadline(ms);
        while (!output().contains(pattern) && !deadline.hasExpired() && m_master >= 0) {
            pollfd p{m_master, POLLIN, 0};
            ::poll(&p, 1, 200);
        }
        return output().contains(pattern);
    }
    // The terminal window is closed.
    void close() {
        if (m_master < 0) return;
        output();
        ::close(m_master);
        m_master = -1;
    }
    // The program's exit status once it has ended (-1 when it did not end in time).
    int statusOfTheProgram(int ms) {
        QDeadlineTimer deadline(ms);
        while (fileBytes(m_status).isEmpty() && !deadline.hasExpired())
            QThread::msleep(200);
        const QByteArray status = fileBytes(m_status).trimmed();
        return status.isEmpty() ? -1 : status.toInt();
    }

private:
    QProcess m_shell;
    int m_master = -1;
    QString m_status;
    QString m_job;
    QString m_out;
};

class RunStop : public orvex::test::HostRunFixture<> {
protected:
    // A simulator and a link server of each test's own: a test that kills the server or leaves
    // channels running does not reach the next one.
    void SetUp() override { startOwnAnalyzers(); }
    void TearDown() override {
        // A link server a test stopped is let go on, so the fixture can end it.
        if (const qint64 pid = analyzers ? analyzers->linkServerPid() : 0; pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGCONT);
        stopAnalyzers();
    }

    // Waits (blocking) until none of the keys runs on the analyzer.
    bool waitStopped(int com, const QList<int>& keys, int ms = 60000) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            const QString letters = simulator().statusLetters(com);
            bool any = letters.isEmpty();
            for (int key : keys)
                any = any || (key - 1 < letters.size() && runningLetter(letters.at(key - 1)));
            if (!any) return true;
            QThread::msleep(100);
        }
        return false;
    }

    static std::shared_ptr<OrvexQuelo4::ResultFrame> resultOf(const orvex::app::TestDocument& doc) {
        if (doc.elements().empty()) return nullptr;
        return std::dynamic_pointer_cast<OrvexQuelo4::ResultFrame>(doc.elements().front()->Result());
    }
    // The header caption of test channel n in the result ("Channel #n SN ..."), with its marks.
    static QString caption(OrvexQuelo4::ResultFrame& result, int n) {
        const auto store = result.ReturnChannelDataFMKey("CHNAME" + QString::number(n));
        if (!store) return {};
        for (const auto& m : store->MeasurementColl())
            if (m->Key().startsWith("CHNAME")) return m->Description();
        return {};
    }

    // Why the document's element lost test channel n, as its run said it ("COM4: ..."), without
    // when; empty when it did not lose it.
    static QString lostWhy(const orvex::app::TestDocument& doc, int n) {
        if (doc.elements().empty()) return {};
        const auto notes = doc.lostNotesOf(doc.elements().front());
        const auto note = notes.find(n);
        if (note == notes.end()) return {};
        return note->second.left(note->second.lastIndexOf(QStringLiteral(", at ")));
    }

    // The document of a run that broke off: kept, reopened, every channel in `lost` marked lost
    // and its rows failed, the result aborted; the other channels' data kept as well.
    void expectLostChannelsKept(const QString& doc, const QList<int>& lostChannels, int allChannels) {
        const auto reopened = open(doc);
        const auto result = resultOf(*reopened);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->Status(), 3);
        // The note names the channels broken off, not the whole run.
        static const QRegularExpression lead("Headless run: channels? [0-9, and]+ broken off at ");
        EXPECT_TRUE(result->Comment().contains(lead)) << result->Comment().toStdString();
        for (int n = 1; n <= allChannels; ++n) {
            const QString c = caption(*result, n);
            EXPECT_EQ(c.endsWith(" (lost)"), lostChannels.contains(n)) << n << ": " << c.toStdString();
            const auto store = result->ReturnChannelDataFMKey("CHNAME" + QString::number(n));
            ASSERT_TRUE(store && store->WaveData()) << n;
            EXPECT_GT(store->WaveData()->Count(), 1) << n;
            if (lostChannels.contains(n)) {
                for (const auto& m : store->MeasurementColl())
                    EXPECT_EQ(m->Status(), 2) << n << " " << m->Key().toStdString();
            }
        }
        const QString pdf = doc.chopped(4) + ".pdf";
        ASSERT_TRUE(QFile::exists(pdf));
        // The report heads the element aborted, and its note names every channel, the lost ones
        // as lost; an aborted result prints no tables.
        const QString text = pdfText(pdf).simplified();
        EXPECT_TRUE(text.contains("Element 1 (Flow test): Aborted")) << text.toStdString();
        EXPECT_TRUE(text.contains(lead)) << text.toStdString();
        for (int n = 1; n <= allChannels; ++n)
            // The first channel named begins the note's sentence.
            EXPECT_TRUE(text.contains(
                QStringLiteral("hannel %1 %2").arg(n).arg(lostChannels.contains(n) ? "lost (" : "")))
                << n << text.toStdString();
        orvex::test::expectPdfFits(pdf, "runstop-" + QFileInfo(doc).completeBaseName());
    }

};

} // namespace

// ------------------------------------------------------------------ refused before the run

// Rows the editors could not have written: refused by `new`, and by `run` in a stored document,
// with the field named; nothing reaches the analyzer.
TEST_F(RunStop, RowsThatCannotBeRunAreRefused) {
    const struct {
        const char* row;
        const char* named;
    } rows[] = {
        {"garbage", "has 1 fields, not 4"},
        {"120#20", "has 2 fields, not 4"},
        {"-5#abc#0#99:99:99", "Flow rate[ml/h] \"-5\" is not a number from 0 to 2000"},
        {"120#abc#0#00:00:00", "Total volume[ml] \"abc\""},
        {"120#20#2#00:00:00", "Stop at time \"2\" is not 0 or 1"},
        {"120#20#0#99:99:99", "time reached \"99:99:99\" is not a time hh:mm:ss"},
    };
    for (const auto& r : rows) {
        const QString path = dir.filePath("refused.xml");
        const Finished made = orvex({"new", "--type", "100", "--channels", "2", "--row", r.row, "-o", path});
        EXPECT_EQ(made.status, 2) << r.row << ": " << made.err.toStdString();
        EXPECT_TRUE(made.err.contains("--row")) << made.err.toStdString();
        EXPECT_TRUE(made.err.contains(QString::fromUtf8(r.named))) << r.row << ": " << made.err.toStdString();
        EXPECT_FALSE(QFile::exists(path)) << r.row;
    }

    // The same rows in a stored document (written by another program, or edited).
    const QString doc = newDocument("stored.xml", 100, 2, "120#20#0#00:00:00");
    const QByteArray good = fileBytes(doc);
    ASSERT_TRUE(good.contains("<Data>120#20#0#00:00:00XX120#20#0#00:00:00</Data>")) << good.toStdString();
    QByteArray bad = good;
    bad.replace("<Data>120#20#0#00:00:00XX120#20#0#00:00:00</Data>",
                "<Data>120#20#0#00:00:00XX-5#abc#0#99:99:99</Data>");
    QFile file(doc);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bad);
    file.close();
    simulator().clearReceived(ports[0]);
    const Finished run =
        Orvex(runArguments(doc, QStringLiteral("%1:1=1,%1:2=2").arg(ports[0]))).finish(kEndMs);
    EXPECT_EQ(run.status, 6) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("element 1 (Flow test) cannot be run: channel 2: Flow rate[ml/h] \"-5\""))
        << run.err.toStdString();
    EXPECT_TRUE(wire(ports[0]).isEmpty()) << wire(ports[0]).join(" ").toStdString();
    // The document stays as it was.
    EXPECT_EQ(fileBytes(doc), bad);
}

// A test channel beyond the document's channel rows: refused before the run, with the element,
// the channel and the number of rows named.
TEST_F(RunStop, ATestChannelTheDocumentLacksIsRefused) {
    const QString doc = newDocument("one.xml", 100, 1, "120#20#0#00:00:00");
    simulator().clearReceived(ports[0]);
    const Finished run =
        Orvex(runArguments(doc, QStringLiteral("%1:1=9").arg(ports[0]))).finish(kEndMs);
    EXPECT_EQ(run.status, 2) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("element 1 (Flow test) has no test channel 9 (COM%1 channel 1): "
                                        "it has 1 channel row\n")
                             .arg(ports[0])))
        << run.err.toStdString();
    EXPECT_TRUE(wire(ports[0]).isEmpty()) << wire(ports[0]).join(" ").toStdString();
}

// No link server on the bus (no service for the name): a clear error, no crash.
TEST_F(RunStop, WithoutALinkServerTheRunCannotStart) {
    const QString doc = newDocument("nolink.xml", 100, 1, "120#20#0#00:00:00");
    const Finished run = Orvex(runArguments(doc, QStringLiteral("%1:1=1").arg(ports[0])),
                                     "com.brenk.OrvexQueloLink.absent")
                             .finish(kEndMs);
    EXPECT_EQ(run.status, 3) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("could not start: The link server cannot be reached"))
        << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("Element 1 (Flow test): Not run")) << run.out.toStdString();
}

// ------------------------------------------------------------------ interrupted

// Ctrl-C, SIGTERM and SIGHUP in the middle of a run: the stop commands reach the analyzer, its
// channels stop, the partial result is kept as measured and handed over aborted (never judged as
// if the run had ended): "Aborted" with the signal and the time in the output, status 3 in the
// document, in the report's heading and on the result page, with a note of each channel's state
// and last reading; the program ends with the signal's status.
TEST_F(RunStop, ASignalStopsTheChannelsAndKeepsThePartialResultAborted) {
    const struct {
        int signalNumber;
        const char* name;
        int status;
    } cases[] = {{SIGINT, "SIGINT", 130}, {SIGTERM, "SIGTERM", 143}, {SIGHUP, "SIGHUP", 129}};
    // 120 mL/h until 200 mL: 100 simulated minutes, far longer than the test waits.
    const QString doc = newDocument("signal.xml", 100, 2, "120#200#0#00:00:00");
    const QString when =
        QStringLiteral("at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d, \\d\\d:\\d\\d:\\d\\d into the run");
    const QString reading = QStringLiteral("\\(\\d\\d:\\d\\d:\\d\\d, volume [0-9.]+ ml\\)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        simulator().clearReceived(ports[0]);
        const QString out = dir.filePath(QString::fromLatin1(c.name));
        Orvex run(runArguments(doc, QStringLiteral("%1:1=1,%1:2=2").arg(ports[0])) +
                  QStringList{"--out", out, "--screenshots"});
        ASSERT_TRUE(run.waitForOutput(measuring(2), 120000)) << run.output().toStdString();
        run.signal(c.signalNumber);
        const Finished f = run.finish(kEndMs);
        EXPECT_EQ(f.status, c.status) << f.out.toStdString() << f.err.toStdString();
        EXPECT_TRUE(f.err.contains(QStringLiteral("%1: the run is stopped").arg(c.name)))
            << f.err.toStdString();
        EXPECT_TRUE(f.out.contains(QRegularExpression(
            QStringLiteral("Element 1 \\(Flow test\\): Aborted \\(interrupted by %1 %2\\)\n")
                .arg(c.name, when))))
            << f.out.toStdString();
        EXPECT_TRUE(f.out.contains("Result document: " + out + "/signal.xml")) << f.out.toStdString();

        // The stop commands reached the analyzer, and its channels no longer run.
        const QStringList lines = wire(ports[0]);
        EXPECT_TRUE(lines.contains("[END,1]") && lines.contains("[END,2]")) << lines.join(" ").toStdString();
        EXPECT_TRUE(waitStopped(ports[0], {1, 2})) << simulator().statusLetters(ports[0]).toStdString();

        // The partial result opens again aborted, marked, with the channels measured so far.
        const auto reopened = open(out + "/signal.xml");
        const auto result = resultOf(*reopened);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->Status(), 3);
        const QRegularExpression note(
            QStringLiteral("^Headless run: interrupted by %1 %2\\. The result is aborted\\. "
                           "Channel 1 stopped %3, channel 2 stopped %3\\. What was "
                           "measured until then is kept in the test document \\(the report "
                           "prints no tables of an aborted result\\)\\.$")
                .arg(c.name, when, reading));
        EXPECT_TRUE(result->Comment().contains(note)) << result->Comment().toStdString();
        for (int n = 1; n <= 2; ++n) {
            const auto store = result->ReturnChannelDataFMKey("CHNAME" + QString::number(n));
            ASSERT_TRUE(store && store->WaveData()) << n;
            EXPECT_GT(store->WaveData()->Count(), 1) << n;
            // Every record the analyzer sent up to the stop, the last pass's and those that reached
            // the link server before the stop took effect among them.
            const QString info = simulator().channelInfo(ports[0], n);
            EXPECT_EQ(store->WaveData()->Count() - 1, orvex::test::SimulatorFixture::recordsSent(info))
                << n << ": " << info.toStdString();
            // The values as they were measured. The volume the signal cut short is kept but not
            // judged (status 0): its limit needs the run to finish, and the pump is not to blame.
            const auto volume = store->MeasurementData("VOL" + QString::number(n) + store->Name(), false);
            ASSERT_TRUE(volume) << n;
            EXPECT_GT(volume->Value().toDouble(), 0) << n;
            EXPECT_EQ(volume->Status(), 0) << n;
        }

        // Shown: the result page holds the note.
        auto dialog = std::dynamic_pointer_cast<FDialogWrapper>(result->CreateDialog());
        auto* page = dialog ? dynamic_cast<QWidget*>(dialog->page()) : nullptr;
        ASSERT_TRUE(page);
        const auto* comment = page->findChild<QTextEdit*>(QStringLiteral("txtComment"));
        ASSERT_TRUE(comment);
        EXPECT_TRUE(comment->toPlainText().contains(note)) << comment->toPlainText().toStdString();
        dialog->Unload();
        const QString shots = out + "/screenshots/signal-1-";
        EXPECT_TRUE(QFile::exists(shots + "guide.png") && QFile::exists(shots + "result.png"));

        // Printed: the heading says aborted, the note follows it, and the result prints no tables.
        const QString text = pdfText(out + "/signal.pdf").simplified();
        EXPECT_TRUE(text.contains("Element 1 (Flow test): Aborted")) << text.toStdString();
        EXPECT_FALSE(text.contains("Passed")) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Headless run: interrupted by %1 at").arg(c.name)))
            << text.toStdString();
        EXPECT_TRUE(text.contains("the report prints no tables of an aborted result")) << text.toStdString();
        EXPECT_FALSE(text.contains("Preset Value")) << text.toStdString();
        orvex::test::expectPdfFits(out + "/signal.pdf", QStringLiteral("runstop-%1").arg(c.name));
    }
}

// A Ctrl-C while the channels wait to be primed, on two analyzers in real time: the program says
// at once that the stop is under way, and the wind-down that stops the configured channels does
// not wait out its pauses (two seconds, three times an analyzer: twelve seconds here) for
// channels nobody will run. The channels end idle on the analyzers all the same.
TEST_F(RunStop, ACtrlCDuringPrimingDoesNotWaitOutTheWindDown) {
    const QString notStarted = tryStartAnalyzers(2, 1, {"--noise", "1", "--prime-time", "3600"});
    ASSERT_TRUE(notStarted.isEmpty()) << notStarted.toStdString();
    ports = comPorts();
    const QString doc = newDocument("priming.xml", 100, 2, "120#20#0#00:00:00");
    QProcessEnvironment env = Orvex::environment();
    env.insert("ORVEX_TIME_SCALE", "1");
    orvex::test::HostProgram run(
        runArguments(doc, QStringLiteral("%1:1=1,%2:1=2").arg(ports[0]).arg(ports[1])), env);
    // Both channels configured and waiting for their priming, and the program asking after it.
    const auto letterIs = [&](int com, QChar letter) {
        const QString letters = simulator().statusLetters(com);
        return !letters.isEmpty() && letters.at(0) == letter;
    };
    QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired() && !(letterIs(ports[0], 'P') && letterIs(ports[1], 'P')))
        QThread::msleep(100);
    ASSERT_TRUE(letterIs(ports[0], 'P') && letterIs(ports[1], 'P')) << run.output().toStdString();
    simulator().clearReceived(ports[0]);
    while (!deadline.hasExpired() && wire(ports[0]).size() < 3)
        QThread::msleep(100);
    ASSERT_GE(wire(ports[0]).size(), 3) << run.output().toStdString();

    qint64 took = 0;
    const Finished f = interruptAndFinish(run, &took);
    const std::string shown = f.out.toStdString() + f.err.toStdString();
    EXPECT_EQ(f.status, 130) << shown;
    EXPECT_TRUE(f.err.contains("Priming was interrupted")) << shown;
    EXPECT_TRUE(
        f.err.contains("orvex: stopping the channels on the analyzers, then writing what was measured: "
                       "a few seconds"))
        << shown;
    EXPECT_LT(took, 11000) << shown;
    for (int com : {ports[0], ports[1]}) {
        QDeadlineTimer idle(60000);
        while (!idle.hasExpired() && !letterIs(com, ' '))
            QThread::msleep(100);
        EXPECT_TRUE(letterIs(com, ' ')) << com << ": " << simulator().statusLetters(com).toStdString();
    }
}

// A Ctrl-C at any moment of a run, on a loaded machine: before the first record, in the middle
// of the run's result ticks (whose collection lets the stop run inside them), as a channel's stop
// notice comes, and as the outputs are written once the run has ended by itself. The program is
// held to one core, and from the output that opens the moment until it has taken the signal a
// busy loop shares that core with it (on a machine of four cores or more), so that the moment
// lasts; its start and its wind-down after the signal run at the core's full speed, since no
// moment lies there. Whenever it comes, the program ends with the signal's status, no error
// leaves an event handler, and what the run measured is written: the document holds the run's
// result (aborted, or judged when the run had ended), or, when no channel had started, it stays
// as it was. Each moment is a case of its own, so the shards run them side by side.
namespace {

struct Moment {
    const char* name;
    bool endless;           // the run would go on (else half a simulated minute)
    QRegularExpression cue; // the output that starts the moment
    QList<int> delaysMs;
    bool measured; // the channels have measured by then
};

void PrintTo(const Moment& m, std::ostream* os) {
    *os << m.name;
}

// A core of this process's affinity, held busy on demand by a thread of its own.
class BusyCore {
public:
    BusyCore() {
        cpu_set_t mine;
        CPU_ZERO(&mine);
        if (::sched_getaffinity(0, sizeof mine, &mine) != 0) return;
        while (m_core < CPU_SETSIZE && !CPU_ISSET(m_core, &mine))
            ++m_core;
        // Below four cores the machine is loaded enough by the tests that run beside this one, and
        // a core held busy here would be a core taken from all of them.
        if (CPU_COUNT(&mine) >= 4) m_thread = std::thread([this] { spin(); });
    }
    ~BusyCore() {
        set(State::End);
        if (m_thread.joinable()) m_thread.join();
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;
    int core() const { return m_core; }
    void busy(bool on) { set(on ? State::Busy : State::Idle); }

private:
    enum class State { Idle, Busy, End };
    void set(State state) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_state != State::End) m_state = state;
        }
        m_changed.notify_one();
    }
    void spin() {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(m_core, &one);
        ::sched_setaffinity(0, sizeof one, &one);
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_state != State::Idle; });
                if (m_state == State::End) return;
            }
            while (m_state.load(std::memory_order_relaxed) == State::Busy) {
            }
        }
    }

    int m_core = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<State> m_state{State::Idle};
    std::thread m_thread;
};

class RunStopAtAMoment : public RunStop, public ::testing::WithParamInterface<Moment> {};

} // namespace

TEST_P(RunStopAtAMoment, ACtrlCAtAnyMomentKeepsWhatWasMeasured) {
    const Moment& m = GetParam();
    // 120 mL/h until 200 mL goes on far longer than the test waits; until 1 mL it takes half a
    // simulated minute, half a real second.
    const QString document = m.endless ? newDocument("long.xml", 100, 2, "120#200#0#00:00:00")
                                       : newDocument("short.xml", 100, 2, "120#1#0#00:00:00");
    BusyCore load;
    const orvex::test::HostProgram::Launch onOneCore{{"taskset", "-c", QString::number(load.core())}, false};

    int n = 0;
    for (const int delayMs : m.delaysMs) {
        SCOPED_TRACE(std::to_string(delayMs) + " ms");
        const QString out = dir.filePath(QStringLiteral("moment%1").arg(++n));
        const QString name = QFileInfo(document).fileName();
        Orvex run(runArguments(document, QStringLiteral("%1:1=1,%1:2=2").arg(ports[0])) +
                      QStringList{"--out", out},
                  onOneCore);
        const bool cued = run.waitForOutput(m.cue, 120000);
        load.busy(true);
        ASSERT_TRUE(cued) << run.output().toStdString();
        if (delayMs > 0) QThread::msleep(static_cast<unsigned long>(delayMs));
        run.signal(SIGINT);
        run.waitForErrorOutput("SIGINT: the run is stopped", kEndMs);
        load.busy(false);
        const Finished f = run.finish(kEndMs);
        const std::string shown = f.out.toStdString() + f.err.toStdString();
        EXPECT_EQ(f.status, 130) << shown;
        for (const char* fault : {"Qt has caught", "was caught", "AddressSanitizer", "runtime error"})
            EXPECT_FALSE(f.err.contains(QLatin1String(fault))) << shown;
        if (f.err.contains("no test started, so nothing was written")) {
            EXPECT_FALSE(QFileInfo::exists(out + "/" + name)) << shown;
            continue;
        }
        EXPECT_TRUE(f.out.contains("Result document: " + out + "/" + name)) << shown;
        const auto reopened = open(out + "/" + name);
        const auto result = resultOf(*reopened);
        ASSERT_TRUE(result) << shown;
        // Aborted when the signal broke the run off, else judged as it ended.
        if (f.out.contains("Element 1 (Flow test): Aborted (interrupted by SIGINT"))
            EXPECT_EQ(result->Status(), 3) << shown;
        else
            EXPECT_TRUE(result->Status() == 1 || result->Status() == 2) << shown;
        if (!m.measured) continue;
        for (int c = 1; c <= 2; ++c) {
            const auto store = result->ReturnChannelDataFMKey("CHNAME" + QString::number(c));
            ASSERT_TRUE(store && store->WaveData()) << c << shown;
            EXPECT_GT(store->WaveData()->Count(), 1) << c << shown;
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Moments, RunStopAtAMoment,
    ::testing::Values(
        Moment{"BeforeTheFirstRecord", true, QRegularExpression("Element 1 \\(Flow test\\): starting\n"),
               {0, 20}, false},
        Moment{"InTheResultTicks", true, measuring(1), {0, 60, 150, 300}, true},
        Moment{"AtAStopNotice", false, QRegularExpression("Note: channel \\d stopped: volume reached\n"),
               {0, 30}, true},
        Moment{"InTheSave", false, QRegularExpression("Element 1 \\(Flow test\\): (Passed|Failed)\n"),
               {0, 10}, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Signals of one action are one request, whoever sends them: GNU timeout signals the program and
// then its process group, a shell or a service manager may send two at once. The run is stopped
// once, what it measured is written, and the status is the first signal's.
TEST_F(RunStop, SignalsOfOneActionAreOneRequest) {
    using Launch = orvex::test::HostProgram::Launch;
    const struct {
        const char* name;
        Launch launch;
        std::function<void(Orvex&)> send;
        bool eitherSignal = false; // SIGINT may be taken first
    } cases[] = {
        // timeout forwards the SIGTERM it gets as it does when its time is up: to the program,
        // then to its process group.
        {"timeout", {{"timeout", "3600"}, false}, [](Orvex& p) { p.signal(SIGTERM); }},
        {"two kills back to back",
         {},
         [](Orvex& p) {
             p.signal(SIGTERM);
             p.signal(SIGTERM);
         }},
        // Both may be pending when the program next runs, and the system then hands over the
        // lower-numbered SIGINT first: the request is whichever came through first.
        {"SIGTERM then SIGINT at once",
         {},
         [](Orvex& p) {
             p.signal(SIGTERM);
             p.signal(SIGINT);
         },
         true},
        // The program leads its process group, as a shell's job does: SIGTERM to it, then to
        // the group, as a service manager stops a service.
        {"a group signal",
         {{}, true},
         [](Orvex& p) {
             p.signal(SIGTERM);
             ::kill(-static_cast<pid_t>(p.pid()), SIGTERM);
         }},
    };
    const QString doc = newDocument("one.xml", 100, 1, "120#200#0#00:00:00");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath(QStringLiteral("case%1").arg(++n));
        Orvex run(runArguments(doc, QStringLiteral("%1:1=1").arg(ports[0])) + QStringList{"--out", out},
                  c.launch);
        ASSERT_TRUE(run.waitForOutput(measuring(1), 120000)) << run.output().toStdString();
        c.send(run);
        const Finished f = run.finish(kEndMs);
        const std::string shown = f.out.toStdString() + f.err.toStdString();
        const bool tookSigint = c.eitherSignal && f.err.contains("SIGINT: the run is stopped");
        const char* taken = tookSigint ? "SIGINT" : "SIGTERM";
        EXPECT_EQ(f.status, tookSigint ? 130 : 143) << shown;
        EXPECT_EQ(f.err.count("the run is stopped"), 1) << shown;
        EXPECT_TRUE(f.err.contains(QStringLiteral("%1: the run is stopped").arg(taken))) << shown;
        EXPECT_FALSE(f.err.contains("a second signal")) << shown;
        EXPECT_TRUE(f.out.contains("Result document: " + out + "/one.xml")) << shown;
        EXPECT_TRUE(f.out.contains("Report: " + out + "/one.pdf")) << shown;
        const auto reopened = open(out + "/one.xml");
        const auto result = resultOf(*reopened);
        ASSERT_TRUE(result) << shown;
        EXPECT_EQ(result->Status(), 3);
        EXPECT_TRUE(result->Comment().contains(QStringLiteral("Headless run: interrupted by %1 at ").arg(taken)))
            << result->Comment().toStdString();
    }
}

// The terminal `orvex run` was typed into is closed under the running run (a window closed, a
// remote session dropped): the shell sends its job SIGHUP, and the kernel sends another as the
// shell ends. One request: the run is stopped, and what it measured is written.
TEST_F(RunStop, AClosedTerminalKeepsWhatTheRunMeasured) {
    const QString doc = newDocument("hangup.xml", 100, 2, "120#200#0#00:00:00");
    InATerminal terminal(runArguments(doc, QStringLiteral("%1:1=1,%1:2=2").arg(ports[0])), dir.path());
    ASSERT_TRUE(terminal.waitForOutput(measuring(2), 120000)) << terminal.output().toStdString();
    terminal.close();
    const int status = terminal.statusOfTheProgram(kEndMs);
    EXPECT_EQ(status, 129) << terminal.output().toStdString();
    EXPECT_TRUE(waitStopped(ports[0], {1, 2})) << simulator().statusLetters(ports[0]).toStdString();
    const auto reopened = open(doc);
    const auto result = resultOf(*reopened);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Status(), 3);
    EXPECT_TRUE(result->Comment().contains("Headless run: interrupted by SIGHUP at "))
        << result->Comment().toStdString();
    for (int c = 1; c <= 2; ++c) {
        const auto store = result->ReturnChannelDataFMKey("CHNAME" + QString::number(c));
        ASSERT_TRUE(store && store->WaveData()) << c;
        EXPECT_GT(store->WaveData()->Count(), 1) << c;
    }
    EXPECT_TRUE(
        pdfText(dir.filePath("hangup.pdf")).simplified().contains("Headless run: interrupted by SIGHUP"));
}

// A second Ctrl-C does not wait for the first one's work: here the link server is held still, so
// the stop the first asked for cannot go on, and the user asks again two seconds later. That is a
// request of its own: it ends the program at once and says what was not written. The document
// stays as it was; with --out, the folder the run made for it is not left behind empty.
TEST_F(RunStop, ASecondCtrlCTwoSecondsLaterEndsAtOnce) {
    const QString doc = newDocument("twice.xml", 100, 1, "120#200#0#00:00:00");
    const QByteArray before = fileBytes(doc);
    const QString out = dir.filePath("lost/out");
    const struct {
        QStringList more;
        QString written; // what the note says of the document the run would write
    } cases[] = {
        {{}, doc + " is as it was"},
        {{"--out", out}, "no " + out + "/twice.xml was made"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.more.join(' ').toStdString());
        Orvex run(runArguments(doc, QStringLiteral("%1:1=1").arg(ports[0])) + c.more);
        ASSERT_TRUE(run.waitForOutput(measuring(1), 120000)) << run.output().toStdString();
        const qint64 server = analyzers->linkServerPid();
        ASSERT_GT(server, 0);
        ASSERT_EQ(::kill(static_cast<pid_t>(server), SIGSTOP), 0);
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        run.signal(SIGINT);
        ASSERT_TRUE(run.waitForErrorOutput("SIGINT: the run is stopped", 200000));
        // Two seconds after the first at the least, however soon it was answered.
        if (const qint64 left = 2000 - sinceFirst.elapsed(); left > 0)
            QThread::msleep(static_cast<unsigned long>(left));
        run.signal(SIGINT);
        const Finished f = run.finish(kEndMs);
        ::kill(static_cast<pid_t>(server), SIGCONT);
        EXPECT_EQ(f.status, 130) << f.out.toStdString() << f.err.toStdString();
        EXPECT_TRUE(
            f.err.contains("orvex: a second signal ended the program at once: nothing was written: what "
                           "the run measured is lost; " +
                           c.written))
            << f.err.toStdString();
        EXPECT_FALSE(f.out.contains("Result document:")) << f.out.toStdString();
        EXPECT_EQ(fileBytes(doc), before);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("lost"))) << f.err.toStdString();
        // The analyzer's channel, stopped by the link server once it goes on, is free for the next.
        EXPECT_TRUE(waitStopped(ports[0], {1})) << simulator().statusLetters(ports[0]).toStdString();
    }
}

// Ctrl-C to a run whose link server is held still (SIGSTOP: not gone, it answers nothing), a
// moment after the hold (a call to it under way) and past the bus's reply time (the channel found
// lost by then). The first signal says at once that the run is stopped and that the channels are
// being stopped, and how long that may take; the run ends within that time, and what it measured
// is written: the result aborted, its channel's records kept and the channel named lost. The run
// is interrupted by the signal when the signal came first, though the program took it in only
// once the call under way had failed; it was broken off by the loss when that came first.
// Before, nothing was said until the calls to the held server had each waited out the bus's
// time-out (100 s and more), and a second Ctrl-C was the only way out, writing nothing.
TEST_F(RunStop, ACtrlCWhileTheLinkServerIsHeldSaysSoAtOnceAndEndsInTheTimeSaid) {
    const QString doc = newDocument("held.xml", 100, 1, "120#200#0#00:00:00");
    const QRegularExpression said("orvex: stopping the channels on the analyzers, then writing what was "
                                  "measured: a few seconds, or about (\\d+) s should an analyzer or the link "
                                  "server not answer\n");
    const QString lost = QStringLiteral("COM%1: the link server cannot be reached").arg(ports[0]);
    const struct {
        int heldMs;      // real time from the hold to the signal: 25 s and more are past the bus's reply time
        QString lead;    // the result's note begins so
        QString channel; // and names the channel so
        QString summary; // the output's line of the element
    } cases[] = {
        {2000, "Headless run: interrupted by SIGINT at ", "Channel 1 lost (" + lost + ", ",
         "Element 1 (Flow test): Aborted (interrupted by SIGINT at "},
        {32000, "Headless run: channel 1 broken off at ",
         "(" + lost + "). The result is aborted. Channel 1 lost (",
         "Element 1 (Flow test): Aborted (broken off at "},
    };
    for (const auto& c : cases) {
        const int heldMs = c.heldMs;
        SCOPED_TRACE(heldMs);
        const QString out = dir.filePath(QStringLiteral("held-%1").arg(heldMs));
        Orvex run(runArguments(doc, QStringLiteral("%1:1=1").arg(ports[0])) + QStringList{"--out", out});
        ASSERT_TRUE(run.waitForOutput(measuring(1), 120000)) << run.output().toStdString();
        const qint64 server = analyzers->linkServerPid();
        ASSERT_GT(server, 0);
        ASSERT_EQ(::kill(static_cast<pid_t>(server), SIGSTOP), 0);
        const auto goOn = qScopeGuard([server] { ::kill(static_cast<pid_t>(server), SIGCONT); });
        QThread::msleep(static_cast<unsigned long>(heldMs));
        // Past the bus's reply time the run finds the channel lost before the signal: on a busy
        // machine the call that waits it out may begin some seconds after the hold, so the signal
        // waits for the progress line that names the channel lost.
        if (heldMs >= 25000) {
            ASSERT_TRUE(run.waitForOutput(QRegularExpression("\n  channel  1  [^\n]*  lost\n"), 120000))
                << run.output().toStdString();
        }

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        run.signal(SIGINT);
        const bool stopping = run.waitForErrorOutput("orvex: stopping the channels on the analyzers", 20000);
        const qint64 saidAfter = sinceSignal.elapsed();
        const Finished f = run.finish(kEndMs);
        const qint64 took = sinceSignal.elapsed();
        const std::string shown =
            "--- output:\n" + f.out.toStdString() + "--- error output:\n" + f.err.toStdString();
        std::cout << "held " << heldMs << " ms: said after " << saidAfter << " ms, ended after " << took
                  << " ms\n";
        ASSERT_TRUE(stopping) << shown;
        EXPECT_LE(saidAfter, 2000) << shown;
        EXPECT_TRUE(f.err.contains("orvex: SIGINT: the run is stopped and what it measured is kept"))
            << shown;
        // Said once: by the signal's handler, not again once the event loop has it.
        EXPECT_EQ(f.err.count("SIGINT: the run is stopped"), 1) << shown;
        const auto bound = said.match(f.err);
        ASSERT_TRUE(bound.hasMatch()) << shown;
        EXPECT_LE(took, bound.captured(1).toLongLong() * 1000) << shown;
        EXPECT_EQ(f.status, 130) << shown;
        EXPECT_TRUE(f.out.contains(c.summary)) << shown;
        // The element's line names the loss, beside the signal once the run had taken it in.
        EXPECT_TRUE(f.err.contains(
            QRegularExpression("orvex: element 1 \\(Flow test\\) broke off: .*Channel 1 lost, " +
                               QRegularExpression::escape(lost) + "\n")))
            << shown;
        EXPECT_TRUE(f.out.contains("Result document: " + out + "/held.xml")) << shown;

        // Written: the result aborted, with what the channel measured.
        const auto reopened = open(out + "/held.xml");
        const auto result = resultOf(*reopened);
        ASSERT_TRUE(result) << shown;
        EXPECT_EQ(result->Status(), 3);
        EXPECT_TRUE(result->Comment().startsWith(c.lead)) << result->Comment().toStdString();
        EXPECT_TRUE(result->Comment().contains(c.channel)) << result->Comment().toStdString();
        const auto store = result->ReturnChannelDataFMKey("CHNAME1");
        ASSERT_TRUE(store && store->WaveData());
        EXPECT_GT(store->WaveData()->Count(), 1);
        EXPECT_TRUE(QFile::exists(out + "/held.pdf")) << shown;
    }
}

// ------------------------------------------------------------------ the link server

// The bus starts the link server in a session of its own, so a terminal's Ctrl-C reaches only
// the program the user started. Ended by a signal all the same, the server stops the channels
// first ("[BYE]", as at its last close); the run then ends with its channels named as lost.
TEST_F(RunStop, ALinkServerEndedBySignalStopsTheChannelsFirst) {
    const QString doc = newDocument("server.xml", 100, 2, "120#200#0#00:00:00");
    Orvex run(runArguments(doc, QStringLiteral("%1:1=1,%1:2=2").arg(ports[0])));
    ASSERT_TRUE(run.waitForOutput(measuring(2), 120000)) << run.output().toStdString();
    const qint64 server = analyzers->linkServerPid();
    ASSERT_GT(server, 0);
    EXPECT_EQ(::getsid(static_cast<pid_t>(server)), static_cast<pid_t>(server));
    EXPECT_NE(::getsid(static_cast<pid_t>(server)), ::getsid(0));

    simulator().clearReceived(ports[0]);
    ASSERT_EQ(::kill(static_cast<pid_t>(server), SIGTERM), 0);
    EXPECT_TRUE(waitStopped(ports[0], {1, 2})) << simulator().statusLetters(ports[0]).toStdString();
    EXPECT_TRUE(wire(ports[0]).contains("[BYE]")) << wire(ports[0]).join(" ").toStdString();

    const Finished f = run.finish(kEndMs);
    EXPECT_EQ(f.status, 3) << f.out.toStdString() << f.err.toStdString();
    EXPECT_TRUE(f.err.contains("Channels 1 and 2 lost, ")) << f.err.toStdString();
    expectLostChannelsKept(doc, {1, 2}, 2);
}

// `kill -9` of the link server three seconds into an eight-channel Flow run on two analyzers:
// the run ends within its silence limit, keeps what it measured and names every lost channel;
// and, since the killed server could not stop the channels, the program has a new link server
// started and stops them through it, and says so.
TEST_F(RunStop, AKilledLinkServerEndsTheRunWithEveryLostChannelNamedAndTheChannelsStopped) {
    const QString doc = newDocument("killed.xml", 100, 8, "120#200#0#00:00:00");
    Orvex run(runArguments(doc, HeadlessRun::channelArgument(ports, 8)));
    ASSERT_TRUE(run.waitForOutput(measuring(8), 120000)) << run.output().toStdString();
    const qint64 server = analyzers->linkServerPid();
    ASSERT_GT(server, 0);
    for (int com : ports)
        simulator().clearReceived(com);
    ASSERT_EQ(::kill(static_cast<pid_t>(server), SIGKILL), 0);
    const Finished f = run.finish(kEndMs);
    EXPECT_EQ(f.status, 3) << f.out.toStdString() << f.err.toStdString();
    EXPECT_TRUE(f.err.contains(QStringLiteral("broke off: Channels 1, 2, 3, 4, 5, 6, 7 and 8 lost, COM%1 and COM%2: ")
                                   .arg(ports[0])
                                   .arg(ports[1])))
        << f.err.toStdString();
    EXPECT_FALSE(f.err.contains("no new data")) << f.err.toStdString();
    EXPECT_TRUE(f.out.contains("Element 1 (Flow test): Aborted (broken off at ")) << f.out.toStdString();
    expectLostChannelsKept(doc, {1, 2, 3, 4, 5, 6, 7, 8}, 8);
    // The loss of the link server is named once in the note, with both analyzers it took, whichever
    // look found each channel lost.
    const auto reopened = open(doc);
    const auto result = resultOf(*reopened);
    ASSERT_TRUE(result);
    QString why = lostWhy(*reopened, 1);
    ASSERT_TRUE(why.startsWith(QStringLiteral("COM%1: ").arg(ports[0]))) << why.toStdString();
    why = why.mid(why.indexOf(": ") + 2);
    EXPECT_EQ(result->Comment().count(why), 1) << why.toStdString() << "\n" << result->Comment().toStdString();
    EXPECT_TRUE(result->Comment().contains(QStringLiteral("(COM%1 and COM%2: %3)").arg(ports[0]).arg(ports[1]).arg(why)))
        << result->Comment().toStdString();

    EXPECT_TRUE(
        f.err.contains("the link server has gone; a new one stopped the run's channels on the analyzers: "))
        << f.err.toStdString();
    EXPECT_FALSE(f.err.contains("could not be stopped")) << f.err.toStdString();
    for (int com : ports) {
        EXPECT_TRUE(waitStopped(com, {1, 2, 3, 4}, 10000))
            << com << simulator().statusLetters(com).toStdString();
        const QStringList lines = wire(com);
        for (int key = 1; key <= 4; ++key)
            EXPECT_TRUE(lines.contains(QStringLiteral("[END,%1]").arg(key)))
                << com << lines.join(" ").toStdString();
    }
}

// `dbus-run-session -- orvex run` and Ctrl-C in a plain terminal: the signal ends the bus daemon
// with the program. The link server, in a session of its own, loses its bus; it stops the
// channels before it ends. The program cannot reach any link server then: it says so, and how to
// free the analyzers should their channels still run.
TEST_F(RunStop, CtrlCToARunUnderABusOfItsOwnLeavesNoChannelRunning) {
    const QString doc = newDocument("ownbus.xml", 100, 2, "120#200#0#00:00:00");
    UnderItsOwnBus run(runArguments(doc, QStringLiteral("%1:1=1,%1:2=2").arg(ports[0])), dir.path());
    ASSERT_TRUE(run.waitForOutput(measuring(2), 120000))
        << run.output().toStdString() << run.errors().toStdString();
    run.interrupt();
    EXPECT_TRUE(waitStopped(ports[0], {1, 2}, 30000)) << simulator().statusLetters(ports[0]).toStdString();
    EXPECT_TRUE(wire(ports[0]).contains("[BYE]")) << wire(ports[0]).join(" ").toStdString();
    ASSERT_TRUE(run.waitForEnd(kEndMs)) << run.output().toStdString() << run.errors().toStdString();
    const QString errors = run.errors();
    EXPECT_TRUE(errors.contains("SIGINT: the run is stopped")) << errors.toStdString();
    EXPECT_TRUE(
        errors.contains(QStringLiteral("the session bus has gone; its link server stops the run's channels "
                                       "on the analyzers (COM%1 channel 1, COM%1 channel 2) as it ends")
                            .arg(ports[0])) &&
        errors.contains(QStringLiteral("switch the analyzer on COM%1 off and on").arg(ports[0])))
        << errors.toStdString();
}

// ------------------------------------------------------------------ lost analyzers

// Both analyzers vanish: every lost channel is named (not only the last) with its reason in text
// (no resource key), the summary of the aborted element names every lost channel, and the result
// is no pass although the measured values themselves are within their limits.
TEST_F(RunStop, VanishedAnalyzersAreNoPass) {
    const QString doc = newDocument("vanished.xml", 100, 4, "120#200#0#00:00:00");
    Orvex run(
        runArguments(doc, QStringLiteral("%1:1=1,%1:2=2,%2:1=3,%2:2=4").arg(ports[0]).arg(ports[1])));
    ASSERT_TRUE(run.waitForOutput(measuring(4), 120000)) << run.output().toStdString();
    ASSERT_TRUE(simulator().vanish(ports[0]));
    ASSERT_TRUE(simulator().vanish(ports[1]));
    const Finished f = run.finish(kEndMs);
    const std::string all = (f.out + f.err).toStdString();
    EXPECT_EQ(f.status, 3) << all;
    // The loss once, after the channels it took and the analyzers it came on, and the run stopped
    // on it at once: there was nothing more to wait for.
    EXPECT_TRUE(f.err.contains(
        QStringLiteral("broke off: Channels 1, 2, 3 and 4 lost, COM%1 and COM%2: Unable to read from port\n")
            .arg(ports[0])
            .arg(ports[1])))
        << all;
    EXPECT_EQ(f.err.count("Unable to read from port"), 1) << all;
    EXPECT_FALSE(QRegularExpression("\\d{5}::").match(f.out + f.err).hasMatch()) << all;
    EXPECT_FALSE(f.err.contains("no new data")) << all;
    EXPECT_TRUE(
        QRegularExpression("Element 1 \\(Flow test\\): Aborted \\(broken off at [^)]*: channels 1, 2, 3 "
                           "and 4 lost\\)\n")
            .match(f.out)
            .hasMatch())
        << all;
    expectLostChannelsKept(doc, {1, 2, 3, 4}, 4);
}

namespace {

// What the test guide window's status panel says as the window goes, for a run in this process.
class GuideStatusWatch : public QObject {
public:
    GuideStatusWatch() { qApp->installEventFilter(this); }
    ~GuideStatusWatch() override { qApp->removeEventFilter(this); }
    QStringList statuses;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Hide) return false;
        auto* window = qobject_cast<QWidget*>(object);
        if (!window || !window->isWindow()) return false;
        if (auto* toolbar = window->findChild<orvex::XTgToolbar*>())
            statuses << toolbar->StatusPanel()->Text();
        return false;
    }
};

// The lines a report gives for the lost channels, "lost: <channel caption> (<why>, at <time>
// into the run)" (or the caption alone), one to a line and one blank between words.
std::string lostLines(const QString& text) {
    QStringList lines;
    static const QRegularExpression line(QStringLiteral("lost: Channel #\\d+ SN #\\S+( \\([^()]*\\))?"));
    for (auto it = line.globalMatch(text.simplified()); it.hasNext();)
        lines << it.next().captured(0);
    return lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace

// One analyzer of two vanishes in a run in this process, with both its channels: the window's
// status names every lost channel as the output does ("channels 3 and 4 lost"), not the first
// alone; and the report printed later from the stored document gives each lost channel with
// why and when as the run's own report and output did.
TEST_F(RunStop, AVanishedAnalyzersChannelsAreNamedInTheWindowAndInTheStoredReport) {
    // 120 mL/h until 10 mL: five simulated minutes for the channels that stay.
    const QString doc = newDocument("vanished.xml", 100, 4, "120#10#0#00:00:00");
    // The report writer keeps its layout beside the PDF, for the text-fit check.
    qputenv(orvex::test::kReportLayoutSetting, "1");
    const auto unset = qScopeGuard([] { qunsetenv(orvex::test::kReportLayoutSetting); });
    GuideStatusWatch watch;
    QString out, err;
    QTextStream o(&out), e(&err);
    // Once the fourth channel has run a clock minute, its analyzer goes.
    bool vanished = false;
    QTimer vanish;
    vanish.setInterval(50);
    QObject::connect(&vanish, &QTimer::timeout, [&] {
        if (vanished || !out.contains(measuring(4))) return;
        vanished = true;
        EXPECT_TRUE(simulator().vanish(ports[1]));
    });
    vanish.start();
    const int status = orvex::app::Program::run(
        runArguments(doc, QStringLiteral("%1:1=1,%1:2=2,%2:1=3,%2:2=4").arg(ports[0]).arg(ports[1])), o, e);
    vanish.stop();
    o.flush();
    e.flush();
    const std::string all = (out + err).toStdString();
    ASSERT_TRUE(vanished) << all;
    EXPECT_EQ(status, 3) << all;
    // The channels the loss left ended by their rules, and the run with them: it waited out no
    // silence of the lost ones, and gives the loss as its only reason.
    EXPECT_FALSE(err.contains("no new data")) << all;
    EXPECT_TRUE(err.contains(
        QStringLiteral("broke off: Channels 3 and 4 lost, COM%1: Unable to read from port\n").arg(ports[1])))
        << all;
    EXPECT_TRUE(QRegularExpression("Element 1 \\(Flow test\\): Aborted \\(broken off at [^)]*: channels 3 "
                                   "and 4 lost\\)\n")
                    .match(out)
                    .hasMatch())
        << all;
    ASSERT_FALSE(watch.statuses.isEmpty()) << "the test guide window was not seen going";
    const QString shown = watch.statuses.last();
    EXPECT_TRUE(shown.contains(QRegularExpression("^Broken off at .*: channels 3 and 4 lost$")))
        << shown.toStdString();

    // The output's lines of the lost channels, each with why and when.
    QStringList printed;
    for (const QString& l : out.split(QLatin1Char('\n')))
        if (l.startsWith(QLatin1String("  lost: "))) printed << l.trimmed();
    ASSERT_EQ(printed.size(), 2) << all;
    for (const QString& l : printed)
        EXPECT_TRUE(l.contains(QRegularExpression(
            QStringLiteral("^lost: Channel #[34] SN #\\d+ \\(COM%1: .+, at \\d\\d:\\d\\d:\\d\\d into the "
                           "run\\)$")
                .arg(ports[1]))))
            << l.toStdString();
    // The run's own report and the one printed later from the stored document say the same.
    const std::string expected = printed.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lostLines(pdfText(doc.chopped(4) + ".pdf")), expected);
    const auto reopened = open(doc);
    const QString later = dir.filePath("later.pdf");
    QString error;
    ASSERT_TRUE(reopened->printReport(later, error)) << error.toStdString();
    EXPECT_EQ(lostLines(pdfText(later)), expected);
    orvex::test::expectPdfFits(later, "runstop-vanished-later");
    EXPECT_EQ(
        reopened->verdictNotes(reopened->elements().front()).mid(0, 2).join(QLatin1Char('\n')).toStdString(),
        expected);
    expectLostChannelsKept(doc, {3, 4}, 4);
    // The note names the analyzer's loss once, in its lead, and each channel's state after it.
    const QString comment = resultOf(*reopened)->Comment();
    const QString why = QStringLiteral("COM%1: Unable to read from port").arg(ports[1]);
    EXPECT_EQ(comment.count(why), 1) << comment.toStdString();
    EXPECT_TRUE(comment.contains(QRegularExpression(
        "^Headless run: channels 3 and 4 broken off at [^()]* into the run \\(" + QRegularExpression::escape(why) +
        "\\)\\. The result is aborted\\. Channel 1 ended by its rule: volume reached \\([^()]*\\), channel 2 "
        "ended by its rule: volume reached \\([^()]*\\), channel 3 lost \\(\\d\\d:\\d\\d:\\d\\d, volume [0-9.]+ ml\\), "
        "channel 4 lost \\([^()]*\\)\\.")))
        << comment.toStdString();
}

// An analyzer that vanishes before its channel's first record: the channel is lost with no
// reading, and never judged on the values it never had (no "failed: ... 0.00"): in the output,
// the report of the run and one printed later, the document and the note. Both channels wait
// for their pumps (auto-start); the one on the analyzer that stays is given flow and runs to its
// volume.
TEST_F(RunStop, AChannelLostBeforeItsFirstReadingIsLostWithNoReading) {
    const QString notStarted = tryStartAnalyzers(2, kScale, {"--noise", "1", "--autostart-delay", "3000"});
    ASSERT_TRUE(notStarted.isEmpty()) << notStarted.toStdString();
    ports = comPorts();
    // 120 mL/h until 1 mL: half a simulated minute once its pump runs; limits 90 to 150 mL/h.
    const QString doc = newDocument("noreading.xml", 100, 2, "120#1#0#00:00:00");
    Orvex run(runArguments(doc, QStringLiteral("%1:1=1,%2:1=2").arg(ports[0]).arg(ports[1])) +
              QStringList{"--prime", "autostart"});
    ASSERT_TRUE(run.waitForOutput(
        QRegularExpression("channel  2  00:00:00  no reading yet  waits for its pump to start\n"), 120000))
        << run.output().toStdString();
    ASSERT_TRUE(simulator().vanish(ports[1]));
    ASSERT_TRUE(simulator().flowNow(ports[0], 1));
    const Finished f = run.finish(kEndMs);
    const std::string all = (f.out + f.err).toStdString();
    EXPECT_EQ(f.status, 3) << all;
    const QRegularExpression lostLine(
        QStringLiteral("\\n  lost with no reading: Channel #2 SN #\\S+ \\(COM%1: [^\\n]*into the run\\)\\n").arg(ports[1]));
    EXPECT_TRUE(f.out.contains(lostLine)) << all;
    EXPECT_FALSE(f.out.contains("lost: ")) << all;
    EXPECT_FALSE(f.out.contains("failed: ")) << all;
    EXPECT_FALSE(f.out.contains("0.00 ml/h")) << all;

    const auto reopened = open(doc);
    const auto result = resultOf(*reopened);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->Comment().contains("channel 2 lost with no reading.")) << result->Comment().toStdString();
    EXPECT_FALSE(result->Comment().contains("no reading yet")) << result->Comment().toStdString();
    const auto store = result->ReturnChannelDataFMKey("CHNAME2");
    ASSERT_TRUE(store);
    for (const auto& m : store->MeasurementColl())
        EXPECT_EQ(m->Status(), m->Key().startsWith("CHNAME") ? 2 : 0) << m->Key().toStdString();
    // The report of the run, and one printed later from the stored document, say the same.
    const QString later = dir.filePath("noreading-later.pdf");
    QString error;
    ASSERT_TRUE(reopened->printReport(later, error)) << error.toStdString();
    for (const QString& pdf : {doc.chopped(4) + ".pdf", later}) {
        const QString text = pdfText(pdf).simplified();
        EXPECT_TRUE(text.contains("lost with no reading: Channel #2 SN #")) << pdf.toStdString() << text.toStdString();
        EXPECT_FALSE(text.contains("failed: Channel #2")) << pdf.toStdString() << text.toStdString();
    }
}

// A silent analyzer (no replies, no records) beside a working one: the silent one's channels are
// lost, the others run on to their volume; the run ends, the lost channels named and failed.
TEST_F(RunStop, ASilentAnalyzerEndsTheRunWithItsChannelsLost) {
    // 120 mL/h until 10 mL: five simulated minutes.
    const QString doc = newDocument("silent.xml", 100, 2, "120#10#0#00:00:00");
    Orvex run(runArguments(doc, QStringLiteral("%1:1=1,%2:1=2").arg(ports[0]).arg(ports[1])));
    ASSERT_TRUE(run.waitForOutput(measuring(2), 120000)) << run.output().toStdString();
    ASSERT_TRUE(simulator().setSilent(ports[1], true));
    const Finished f = run.finish(kEndMs);
    EXPECT_EQ(f.status, 3) << f.out.toStdString() << f.err.toStdString();
    EXPECT_TRUE(f.err.contains("Channel 2 lost")) << f.err.toStdString();
    EXPECT_FALSE(f.err.contains("Channel 1 lost")) << f.err.toStdString();
    expectLostChannelsKept(doc, {2}, 2);
}

// A Ctrl-C as an analyzer falls silent, at moments before and after the run's watch for silent
// channels (three seconds at least) finds it: the program ends within the time it said the stop
// would take should an analyzer not answer, and the result's note names the silent analyzer's
// channel lost with the reason, every time. Before the watch finds the silence, the program
// stands as it stood when the analyzer fell silent, at once or half a second before the watch
// could find it; after it, the channel is lost already. Each round runs on its own channel of
// the silent analyzer, whose channels of the rounds before were never stopped.
TEST_F(RunStop, ACtrlCWithASilentAnalyzerEndsWithinTheTimeSaidAndNamesItsChannelLost) {
    const QString doc = newDocument("silentstop.xml", 100, 2, "120#200#0#00:00:00");
    const QRegularExpression said("or about (\\d+) s should an analyzer or the link server not answer\n");
    const int afterSilenceMs[] = {0, 2500, 4000};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(afterSilenceMs[round]);
        ASSERT_TRUE(simulator().setSilent(ports[1], false));
        const QString out = dir.filePath(QStringLiteral("silent-%1").arg(round));
        Orvex run(
            runArguments(doc, QStringLiteral("%1:1=1,%2:%3=2").arg(ports[0]).arg(ports[1]).arg(round + 1)) +
            QStringList{"--out", out});
        ASSERT_TRUE(run.waitForOutput(measuring(2), 120000)) << run.output().toStdString();
        ASSERT_TRUE(simulator().setSilent(ports[1], true));
        QThread::msleep(static_cast<unsigned long>(afterSilenceMs[round]));
        qint64 took = 0;
        const Finished f = interruptAndFinish(run, &took);
        const std::string shown = f.out.toStdString() + f.err.toStdString();
        EXPECT_EQ(f.status, 130) << shown;
        const auto bound = said.match(f.err);
        ASSERT_TRUE(bound.hasMatch()) << shown;
        EXPECT_LE(took, bound.captured(1).toLongLong() * 1000) << shown;
        std::cout << "round " << round << ": the stop took " << took << " ms, said about "
                  << bound.captured(1).toStdString() << " s\n";
        EXPECT_TRUE(f.out.contains(QRegularExpression("lost: Channel #2 [^\\n]*COM\\d+: "))) << shown;
        const auto reopened = open(out + "/silentstop.xml");
        const auto result = resultOf(*reopened);
        ASSERT_TRUE(result);
        // Named lost in the note with the reason: in the lead, when the loss broke the run off.
        EXPECT_TRUE(result->Comment().contains(QRegularExpression("hannel 2 (lost|broken off at [^()]*) \\(COM\\d+: ")))
            << result->Comment().toStdString();
        EXPECT_TRUE(caption(*result, 2).endsWith(" (lost)")) << caption(*result, 2).toStdString();
        EXPECT_FALSE(caption(*result, 1).endsWith(" (lost)")) << caption(*result, 1).toStdString();
    }
}

// ------------------------------------------------------------------ pumps that start late, stops without reply

// Runs that end as their pumps do, whatever the analyzer leaves unsaid. Auto-start channels whose
// pumps the lab starts by hand long after the run's start (here well past the silence watch's
// real-time floor and the stall's) wait for them, say so in the progress lines, and are not lost
// while their analyzer answers its status. An analyzer that answers a stop with nothing, as it
// may, but answers its status, loses no channel at the first channel's stop: the second runs on
// to its own end. Each run passes (or, where the link lost the seconds a volume was reached in
// while a stop waited, has no verdict on that volume), and leaves no channel running.
TEST_F(RunStop, RunsEndAsTheirPumpsDoWhateverTheAnalyzerLeavesUnanswered) {
    struct Case {
        const char* name;
        QStringList simulatorOptions;
        QStringList rows; // one a channel
        QStringList runOptions;
        const char* state; // a progress line's state the run must show; empty: none asked
    } cases[] = {
        // 1000 simulated seconds: 17 s real at this scale, past the silence floor and the stall's.
        {"auto-start pumps started late",
         {"--autostart-delay", "1000"},
         {"120#1#0#00:00:00", "120#1#0#00:00:00"},
         {"--prime", "autostart"},
         "waits for its pump to start"},
        {"no reply to a stop", {"--no-stop-reply"}, {"120#1#0#00:00:00", "120#3#0#00:00:00"}, {}, ""},
    };
    // A lost channel. Seconds the link lost while a stop waited for its reply are another matter,
    // named apart: the reply waits are real time, the link's keep clock time, and at this scale a
    // wait of a few seconds is minutes of records.
    const QRegularExpression lost(QStringLiteral("\\blost\\b(?! at the link)"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOwnAnalyzers(c.simulatorOptions);
        const QString doc = dir.filePath(QStringLiteral("pumps-%1.xml").arg(&c - cases));
        QStringList made{"new", "--type", "100", "-o", doc};
        for (const QString& row : c.rows)
            made << "--row" << row;
        ASSERT_EQ(orvex(made).status, 0);
        const Finished f =
            Orvex(runArguments(doc, QStringLiteral("%1:1=1,%1:2=2").arg(ports[0])) + c.runOptions).finish(kEndMs);
        const std::string shown = f.out.toStdString() + f.err.toStdString();
        // Where the link lost the seconds a channel's volume was reached in (the wait for the
        // unanswered stop), its volume at the stop was never measured: no verdict, and the line
        // says so; else passed.
        if (f.out.contains(QStringLiteral("in seconds lost at the link"))) {
            EXPECT_EQ(f.status, 7) << shown;
            EXPECT_TRUE(f.out.contains("Element 1 (Flow test): Not judged")) << shown;
        } else {
            EXPECT_EQ(f.status, 0) << shown;
            EXPECT_TRUE(f.out.contains("Element 1 (Flow test): Passed")) << shown;
        }
        EXPECT_FALSE(f.out.contains(lost) || f.err.contains(lost)) << shown;
        if (*c.state) {
            EXPECT_TRUE(f.out.contains(QLatin1String(c.state))) << shown;
        }
        EXPECT_TRUE(waitStopped(ports[0], {1, 2})) << shown;
    }
}

// Stops on analyzers as they are: one that answers a stop with nothing (as the protocol allows)
// but answers its status, and auto-start channels still waiting for their pumps, also when their
// analyzer falls silent. A channel is lost only when its analyzer stops answering: the wait for a
// stop's reply is no silence of the other channels, and every analyzer that answers gets the
// stops of all its channels. A stop of a channel on an analyzer already lost asks it nothing
// more (before, each armed channel was started and polled five times the reply time): the run
// ends within the time its Ctrl-C said, and one broken off by the loss ends at once. A channel
// that waited for its pump to the end measured nothing, and none of its zeros is judged; the
// stop does not make it measure either.
namespace {
struct StopCase {
    const char* name;
    QStringList simulatorOptions;
    int analyzers; // of the run, each with `channels` channels (keys 1..channels)
    int channels;
    bool autoStart;       // armed channels that wait for their pumps
    bool silent;          // every analyzer of the run falls silent once the channels run
    int interruptAfterMs; // Ctrl-C this long after that; -1: none, the run ends by itself
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case on analyzers of its own that answer as it has them from their start: the shards run
// the cases side by side.
class StopsOnAnalyzersAsTheyAre : public RunStop, public ::testing::WithParamInterface<StopCase> {
protected:
    void SetUp() override { startOwnAnalyzers(GetParam().simulatorOptions); }
};
} // namespace

TEST_P(StopsOnAnalyzersAsTheyAre, LoseOnlyWhatFellSilent) {
    const StopCase& c = GetParam();
    const QRegularExpression said("or about (\\d+) s should an analyzer or the link server not answer\n");
    // A lost channel. Seconds the link lost while a stop waited for its reply are another matter,
    // named apart: the reply waits are real time, the link's keep clock time, and at this scale a
    // wait of a few seconds is minutes of records.
    const QRegularExpression lost(QStringLiteral("\\blost\\b(?! at the link)"));
    const int all = c.analyzers * c.channels;
    const QString doc =
        newDocument(QStringLiteral("asthey.xml"), 100, all, "120#200#0#00:00:00");
    QStringList choice;
    for (int a = 0; a < c.analyzers; ++a)
        for (int k = 1; k <= c.channels; ++k)
            choice << QStringLiteral("%1:%2=%3").arg(ports[a]).arg(k).arg(a * c.channels + k);
    Orvex run(runArguments(doc, choice.join(',')) +
              (c.autoStart ? QStringList{"--prime", "autostart"} : QStringList{}));
    const QRegularExpression ready =
        c.autoStart ? QRegularExpression(QStringLiteral("channel %1  00:00:00  no reading yet  waits for "
                                                        "its pump to start\n")
                                             .arg(all, 2))
                    : measuring(all);
    ASSERT_TRUE(run.waitForOutput(ready, 120000)) << run.output().toStdString();
    for (int a = 0; a < c.analyzers; ++a)
        simulator().clearReceived(ports[a]);
    if (c.silent) {
        for (int a = 0; a < c.analyzers; ++a) {
            ASSERT_TRUE(simulator().setSilent(ports[a], true));
        }
    }
    Finished f;
    qint64 took = -1;
    if (c.interruptAfterMs >= 0) {
        QThread::msleep(static_cast<unsigned long>(c.interruptAfterMs));
        f = interruptAndFinish(run, &took);
    } else {
        // Lost once the watch for silent channels has found the silence; the run then ends.
        EXPECT_TRUE(run.waitForOutput(lost, 120000)) << run.output().toStdString();
        QElapsedTimer sinceLost;
        sinceLost.start();
        for (int a = 0; a < c.analyzers; ++a)
            simulator().clearReceived(ports[a]);
        f = run.finish(kEndMs);
        took = sinceLost.elapsed();
    }
    const std::string shown = f.out.toStdString() + f.err.toStdString();
    std::cout << c.name << ": the run ended " << took << " ms after the "
              << (c.interruptAfterMs >= 0 ? "Ctrl-C" : "loss");
    if (c.interruptAfterMs >= 0) {
        EXPECT_EQ(f.status, 130) << shown;
        const auto bound = said.match(f.err);
        ASSERT_TRUE(bound.hasMatch()) << shown;
        std::cout << ", said about " << bound.captured(1).toStdString() << " s";
        EXPECT_LE(took, bound.captured(1).toLongLong() * 1000) << shown;
    } else {
        EXPECT_EQ(f.status, 3) << shown;
    }
    std::cout << "\n";
    for (int a = 0; a < c.analyzers; ++a) {
        const QStringList lines = wire(ports[a]);
        if (c.silent) {
            // Lost: asked nothing more than what found it lost (at most one status).
            EXPECT_LE(lines.count("[STATUS]"), c.interruptAfterMs >= 0 ? 1 : 0)
                << lines.join(" ").toStdString();
            EXPECT_EQ(lines.indexOf(QRegularExpression("^\\[C\\dF\\]$")), -1)
                << lines.join(" ").toStdString();
            continue;
        }
        // Every channel of every analyzer got its stop, and none runs on.
        for (int k = 1; k <= c.channels; ++k)
            EXPECT_TRUE(lines.contains(QStringLiteral("[END,%1]").arg(k)))
                << ports[a] << " " << k << ": " << lines.join(" ").toStdString();
        QList<int> keys;
        for (int k = 1; k <= c.channels; ++k)
            keys << k;
        EXPECT_TRUE(waitStopped(ports[a], keys)) << simulator().statusLetters(ports[a]).toStdString();
    }
    // Only what fell silent is lost; no channel is judged on the zeros of a pump that never ran.
    EXPECT_EQ(f.out.contains(lost) || f.err.contains(lost), c.silent) << shown;
    if (c.autoStart) {
        // Each channel said to be what it was: lost (by its analyzer's silence) or waiting,
        // with no reading either way, also when its stop was what found the silence.
        for (int n = 1; n <= all; ++n)
            EXPECT_TRUE(f.out.contains(
                QStringLiteral("%1: Channel #%2 ")
                    .arg(c.silent ? "lost with no reading" : "waited for its pump: no reading")
                    .arg(n)))
                << n << ": " << shown;
        EXPECT_FALSE(f.out.contains("failed: ")) << shown;
        EXPECT_FALSE(f.out.contains("0.00 ml/h")) << shown;
        const auto reopened = open(doc);
        const auto result = resultOf(*reopened);
        ASSERT_TRUE(result);
        for (int n = 1; n <= all; ++n) {
            const auto store = result->ReturnChannelDataFMKey("CHNAME" + QString::number(n));
            ASSERT_TRUE(store) << n;
            // The stop gave the waiting channel no reading.
            EXPECT_FALSE(OrvexQuelo4::ResultFrame::ChannelHadReading(*store)) << n;
            for (const auto& m : store->MeasurementColl()) {
                if (!m->Key().startsWith("CHNAME")) {
                    EXPECT_EQ(m->Status(), 0) << n << " " << m->Key().toStdString();
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopsOnAnalyzersAsTheyAre,
    ::testing::Values(
        StopCase{"no reply to a stop, two analyzers of four channels", {"--no-stop-reply"}, 2, 4, false, false, 2000},
        StopCase{"no reply to a stop, one analyzer of two channels", {"--no-stop-reply"}, 1, 2, false, false, 2000},
        StopCase{"armed and waiting, Ctrl-C", {"--autostart-delay", "3600"}, 1, 2, true, false, 0},
        StopCase{"armed, their analyzer silent, Ctrl-C", {"--autostart-delay", "3600"}, 1, 2, true, true, 500},
        StopCase{"armed, two analyzers silent, Ctrl-C", {"--autostart-delay", "3600"}, 2, 2, true, true, 500},
        StopCase{"armed, their analyzer silent, no Ctrl-C", {"--autostart-delay", "3600"}, 1, 2, true, true, -1}),
    [](const auto& info) {
        // "no reply to a stop, one analyzer" gives "NoReplyToAStopOneAnalyzer".
        std::string name;
        bool wordStart = true;
        for (const char* p = info.param.name; *p; ++p) {
            const auto letter = static_cast<unsigned char>(*p);
            if (!std::isalnum(letter)) {
                wordStart = true;
                continue;
            }
            name += static_cast<char>(wordStart ? std::toupper(letter) : letter);
            wordStart = false;
        }
        return name;
    });

// A channel that measures on its analyzer with no run holding it. One that a run of this system
// set measuring and that ended at once (killed) while its analyzer did not answer, as that run
// recorded: the next run that needs the channel stops it, says so, and runs. Before, that run was
// refused as "running in another test" though no test ran, until the analyzer was switched off
// and on. One that another program started (here written straight to the analyzer's line, as a
// terminal program or the analyzer's own keys would) is that program's test: the run is refused
// as the selection window refuses it, with how to stop it, and sends the channel nothing.
TEST_F(RunStop, AChannelMeasuringWithNoRunHoldingItIsStoppedOnlyWhenARunOfOursLeftIt) {
    struct Case {
        const char* name;
        bool leftByOurRun;
    } cases[] = {{"left by a run of this system that was killed", true},
                 {"started by another program", false}};
    const auto firstMeasures = [&] {
        const QString letters = simulator().statusLetters(ports[0]);
        return !letters.isEmpty() && runningLetter(letters.at(0));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOwnAnalyzers();
        const QString doc =
            newDocument(QStringLiteral("left-%1.xml").arg(&c - cases), 100, 1, "120#1#0#00:00:00");
        if (c.leftByOurRun) {
            // The analyzer stops answering and the run is killed: nothing reaches the analyzer,
            // neither the run's stop nor the link server's.
            const QString endless =
                newDocument(QStringLiteral("endless-%1.xml").arg(&c - cases), 100, 1, "120#200#0#00:00:00");
            Orvex killed(runArguments(endless, QStringLiteral("%1:1=1").arg(ports[0])));
            ASSERT_TRUE(killed.waitForOutput(measuring(1), 120000)) << killed.output().toStdString();
            ASSERT_TRUE(simulator().setSilent(ports[0], true));
            simulator().clearReceived(ports[0]);
            killed.signal(SIGKILL);
            killed.finish(kEndMs);
            // The analyzer answers again once the link server's last close of the port, the last
            // it sends for the killed run, has gone by unanswered.
            QDeadlineTimer closed(60000);
            while (!wire(ports[0]).contains("[BYE]") && !closed.hasExpired())
                QThread::msleep(50);
            ASSERT_TRUE(wire(ports[0]).contains("[BYE]")) << wire(ports[0]).join(" ").toStdString();
            ASSERT_TRUE(simulator().setSilent(ports[0], false));
        } else {
            QFile line(simulator().devicePath(ports[0]));
            ASSERT_TRUE(line.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
                << line.errorString().toStdString();
            line.write("[C1F,123456,Brenk,100]\r\n");
            QThread::msleep(300);
            line.write("[C1F]\r\n");
        }
        QDeadlineTimer deadline(10000);
        while (!firstMeasures() && !deadline.hasExpired())
            QThread::msleep(50);
        ASSERT_TRUE(firstMeasures()) << simulator().statusLetters(ports[0]).toStdString();
        simulator().clearReceived(ports[0]);
        const Finished f = Orvex(runArguments(doc, QStringLiteral("%1:1=1").arg(ports[0]))).finish(kEndMs);
        const std::string shown = f.out.toStdString() + f.err.toStdString();
        if (c.leftByOurRun) {
            EXPECT_EQ(f.status, 0) << shown;
            EXPECT_TRUE(f.err.contains(QRegularExpression(
                QStringLiteral(
                    "COM%1 channel 1 was still measuring with no test holding it \\(a run of orvex "
                    "process \\d+, which has ended, left it so")
                    .arg(ports[0]))))
                << shown;
            EXPECT_TRUE(f.out.contains("Element 1 (Flow test): Passed")) << shown;
            EXPECT_TRUE(waitStopped(ports[0], {1})) << shown;
        } else {
            EXPECT_EQ(f.status, 3) << shown;
            EXPECT_TRUE(f.err.contains("Please stop all tests which are running in Quelo-4 Plus #1"))
                << shown;
            EXPECT_TRUE(
                f.err.contains(QStringLiteral("switch the analyzer on COM%1 off and on").arg(ports[0])))
                << shown;
            // Nothing of the run's reaches the other program's channel.
            EXPECT_FALSE(wire(ports[0]).contains("[END,1]")) << wire(ports[0]).join(" ").toStdString();
            EXPECT_EQ(wire(ports[0]).indexOf(QRegularExpression("^\\[C1F")), -1)
                << wire(ports[0]).join(" ").toStdString();
        }
    }
}

// A busy channel on an analyzer whose port another run (B, on channels 3 and 4) holds: the run
// judges the channel as it is when it starts, asked of the analyzer through the link server, not
// as B found it when B started. A test another program started meanwhile (at the analyzer's
// keys) is refused, and goes on measuring; the channels of a run A killed meanwhile (they measure
// on, as B keeps the port open) are stopped, and the run says so. Before, the run took both
// without a word: it configured channel 1 over the other program's test and stopped it at its end.
TEST_F(RunStop, ABusyChannelIsJudgedAsItIsWhenTheRunStartsWhoeverHoldsThePort) {
    const int com = ports[0];
    const auto measures = [&](int key) {
        const QString letters = simulator().statusLetters(com);
        return letters.size() >= key && runningLetter(letters.at(key - 1));
    };
    const auto waitMeasuring = [&](int key) {
        QDeadlineTimer deadline(10000);
        while (!measures(key) && !deadline.hasExpired())
            QThread::msleep(50);
        return measures(key);
    };
    enum class Busy { OtherProgram, KilledRunBeforeHolder, KilledRunAfterHolder };
    const struct {
        const char* name;
        Busy busy;
    } cases[] = {{"another program's test", Busy::OtherProgram},
                 {"a run killed that started before the holder", Busy::KilledRunBeforeHolder},
                 {"a run killed that started after the holder", Busy::KilledRunAfterHolder}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool killedRun = c.busy != Busy::OtherProgram;
        startOwnAnalyzers();
        const QString tag = QString::number(&c - cases);
        std::unique_ptr<Orvex> killed;
        const auto startKilled = [&] {
            killed = std::make_unique<Orvex>(
                runArguments(newDocument("a-" + tag + ".xml", 100, 2, "120#200#0#00:00:00"),
                             QStringLiteral("%1:1=1,%1:2=2").arg(com)));
            return killed->waitForOutput(measuring(2), 120000);
        };
        if (c.busy == Busy::KilledRunBeforeHolder) {
            ASSERT_TRUE(startKilled()) << killed->output().toStdString();
        }
        Orvex holder(runArguments(newDocument("b-" + tag + ".xml", 100, 2, "120#200#0#00:00:00"),
                                  QStringLiteral("%1:3=1,%1:4=2").arg(com)));
        ASSERT_TRUE(holder.waitForOutput(measuring(2), 120000)) << holder.output().toStdString();
        if (c.busy == Busy::KilledRunAfterHolder) {
            ASSERT_TRUE(startKilled()) << killed->output().toStdString();
        }
        const qint64 killedPid = killed ? killed->pid() : 0;
        if (killed) {
            killed->signal(SIGKILL);
            killed->finish(kEndMs);
            // The link server lets the killed run's use of the port go; B keeps it open.
            QThread::msleep(1500);
        } else {
            ASSERT_TRUE(simulator().startAtKeys(com, 1));
        }
        ASSERT_TRUE(waitMeasuring(1)) << simulator().statusLetters(com).toStdString();
        simulator().clearReceived(com);
        const Finished f = Orvex(runArguments(newDocument("n-" + tag + ".xml", 100, 2, "120#1#0#00:00:00"),
                                              QStringLiteral("%1:1=1,%1:2=2").arg(com)))
                               .finish(kEndMs);
        const std::string shown = f.out.toStdString() + f.err.toStdString();
        if (killedRun) {
            EXPECT_EQ(f.status, 0) << shown;
            for (int key : {1, 2})
                EXPECT_TRUE(f.err.contains(
                    QStringLiteral(
                        "COM%1 channel %2 was still measuring with no test holding it (a run of orvex "
                        "process %3, which has ended, left it so")
                        .arg(com)
                        .arg(key)
                        .arg(killedPid)))
                    << key << shown;
            EXPECT_TRUE(f.out.contains("Element 1 (Flow test): Passed")) << shown;
        } else {
            EXPECT_EQ(f.status, 3) << shown;
            EXPECT_TRUE(f.err.contains(
                QStringLiteral("Please stop all tests which are running in Quelo-4 Plus #1: "
                               "COM%1 channel 1 measures, and no run of this system left it so")
                    .arg(com)))
                << shown;
            EXPECT_FALSE(f.err.contains("was still measuring")) << shown;
            // The other program's test goes on, untouched.
            EXPECT_FALSE(wire(com).contains("[END,1]")) << wire(com).join(" ").toStdString();
            EXPECT_EQ(wire(com).indexOf(QRegularExpression("^\\[C1")), -1)
                << wire(com).join(" ").toStdString();
            EXPECT_TRUE(measures(1)) << simulator().statusLetters(com).toStdString();
        }
        // B measured on, untouched.
        EXPECT_TRUE(measures(3) && measures(4)) << simulator().statusLetters(com).toStdString();
        EXPECT_FALSE(wire(com).contains("[END,3]") || wire(com).contains("[END,4]"))
            << wire(com).join(" ").toStdString();
        holder.signal(SIGINT);
        holder.finish(kEndMs);
    }
}

// A run on channel 1 that ends without its own stop's answer: the link server's last close of the
// port ("[BYE]"), the run's stop, or the stops of the new link server end the channel, whether the
// analyzer answers them or not (no answer to "[BYE]" is defined; an analyzer need not answer a
// stop). A test another program starts later on that channel is then that program's: the next
// run that needs the channel is refused, as for any test of another program, and says nothing of
// a run that left it. Each end against the simulator's answers as they are, with no answer to
// "[BYE]", and with no answer to a stop. Before, the record stayed unless the analyzer answered
// "[BYE]" with "[OK]" (or the stop), and the next run ended the other program's test as one that
// the ended run had left measuring.
namespace {
struct AnalyzerAnswers {
    const char* name;
    QStringList simulatorOptions;
};
enum class RunEnd { KilledProgram, SecondCtrlC, SecondCtrlCWhileTheStopWaits, KilledLinkServer };
struct EndOfTheRun {
    const char* name;
    RunEnd end;
};
// Each end against each kind of analyzer is a case of its own, on analyzers that answer as the
// case has them from its start, so the shards run the cases side by side.
class RunRecordAgainstAnswers
    : public RunStop,
      public ::testing::WithParamInterface<std::tuple<AnalyzerAnswers, EndOfTheRun>> {
protected:
    void SetUp() override { startOwnAnalyzers(std::get<0>(GetParam()).simulatorOptions); }
};
} // namespace

TEST_P(RunRecordAgainstAnswers, ARunRecordGoesWithItsChannelsEnd) {
    const int com = ports[0];
    const EndOfTheRun& c = std::get<1>(GetParam());
    Orvex first(runArguments(newDocument("first.xml", 100, 1, "120#200#0#00:00:00"),
                             QStringLiteral("%1:1=1").arg(com)));
    ASSERT_TRUE(first.waitForOutput(measuring(1), 120000)) << first.output().toStdString();
    const qint64 server = analyzers->linkServerPid();
    ASSERT_GT(server, 0);
    // The link server's closes of the port ("[BYE]") the analyzer got.
    const auto closes = [&] {
        int n = 0;
        for (const auto& received : simulator().received(com))
            if (received.line == QLatin1String("[BYE]")) ++n;
        return n;
    };
    const int closesWhileMeasuring = closes();
    switch (c.end) {
    case RunEnd::KilledProgram:
        first.signal(SIGKILL);
        first.finish(kEndMs);
        break;
    case RunEnd::SecondCtrlC:
        // The link server holds still, so the first signal's stop reaches nothing.
        ASSERT_EQ(::kill(static_cast<pid_t>(server), SIGSTOP), 0);
        first.signal(SIGINT);
        ASSERT_TRUE(first.waitForErrorOutput("SIGINT: the run is stopped", 200000));
        QThread::msleep(2000);
        first.signal(SIGINT);
        first.finish(kEndMs);
        ::kill(static_cast<pid_t>(server), SIGCONT);
        break;
    case RunEnd::SecondCtrlCWhileTheStopWaits:
    {
        // The stop goes out at once; an analyzer that does not answer it keeps the run waiting
        // for the answer (its reply time, six seconds), and the second signal ends the run there.
        // Signals within a second of the first are one request: the second comes two seconds
        // after the first at the least, however soon the first was answered.
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        first.signal(SIGINT);
        ASSERT_TRUE(first.waitForErrorOutput("SIGINT: the run is stopped", 200000));
        if (const qint64 left = 2000 - sinceFirst.elapsed(); left > 0)
            QThread::msleep(static_cast<unsigned long>(left));
        first.signal(SIGINT);
        first.finish(kEndMs);
        break;
    }
    case RunEnd::KilledLinkServer:
        ASSERT_EQ(::kill(static_cast<pid_t>(server), SIGKILL), 0);
        EXPECT_EQ(first.finish(kEndMs).status, 3);
        break;
    }
    ASSERT_TRUE(waitStopped(com, {1})) << simulator().statusLetters(com).toStdString();
    // Whatever ended the channel was asked for after the record was marked with the moment
    // (or, answered, dropped it): a test that starts later is none of that run's.
    EXPECT_TRUE(!orvex::OwnRunChannels::leftByEndedRun(com, 1) || orvex::OwnRunChannels::endAskedAt(com, 1))
        << "the record holds on past its channel's end";
    // The link server closes the port once it has seen the program go, and "[BYE]" ends every
    // test of the analyzer: the other program's test starts once the analyzer got that close, as a
    // test started later does. (On a loaded machine the close came after the channel's stop and
    // the test started there: it ended that test, and the next run found the channel free.) A
    // killed link server says nothing.
    if (c.end != RunEnd::KilledLinkServer) {
        QDeadlineTimer deadline(kEndMs);
        while (closes() == closesWhileMeasuring && !deadline.hasExpired())
            QThread::msleep(50);
        ASSERT_GT(closes(), closesWhileMeasuring) << "the link server never closed the port";
    }
    // Another program's test, later, on the same channel.
    ASSERT_TRUE(simulator().startAtKeys(com, 1));
    simulator().clearReceived(com);
    const Finished f = Orvex(runArguments(newDocument("next.xml", 100, 1, "120#1#0#00:00:00"),
                                          QStringLiteral("%1:1=1").arg(com)))
                           .finish(kEndMs);
    const std::string shown = f.out.toStdString() + f.err.toStdString();
    EXPECT_EQ(f.status, 3) << shown;
    EXPECT_FALSE(f.err.contains("was still measuring")) << shown;
    EXPECT_TRUE(
        f.err.contains(QStringLiteral("Please stop all tests which are running in Quelo-4 Plus #1: COM%1 "
                                      "channel 1 measures, and no run of this system left it so")
                           .arg(com)))
        << shown;
    EXPECT_FALSE(wire(com).contains("[END,1]")) << wire(com).join(" ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RunRecordAgainstAnswers,
    ::testing::Combine(::testing::Values(AnalyzerAnswers{"AsTheyAre", {}}, AnalyzerAnswers{"NoByeReply", {"--no-bye-reply"}},
                                         AnalyzerAnswers{"NoStopReply", {"--no-stop-reply"}}),
                       // kill -9 of orvex; a second Ctrl-C; a second Ctrl-C while the stop waits for its
                       // answer; kill -9 of the link server.
                       ::testing::Values(EndOfTheRun{"KilledProgram", RunEnd::KilledProgram},
                                         EndOfTheRun{"SecondCtrlC", RunEnd::SecondCtrlC},
                                         EndOfTheRun{"SecondCtrlCWhileTheStopWaits", RunEnd::SecondCtrlCWhileTheStopWaits},
                                         EndOfTheRun{"KilledLinkServer", RunEnd::KilledLinkServer})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// ------------------------------------------------------------------ runs back to back

// Twenty short Flow runs one after the other on one analyzer, each with its own start of the
// link server: every one runs to its end.
TEST_F(RunStop, TwentyShortRunsBackToBackAllSucceed) {
    // 600 mL/h until 0.2 mL: a second and a bit of simulated time.
    const QString doc = newDocument("short.xml", 100, 1, "600#0.2#0#00:00:00");
    for (int i = 1; i <= 20; ++i) {
        const Finished f =
            Orvex(runArguments(doc, QStringLiteral("%1:1=1").arg(ports[0]))).finish(kEndMs);
        ASSERT_EQ(f.status, orvex::test::statusOfAnEndedRun(f.out))
            << "run " << i << ": " << f.out.toStdString() << f.err.toStdString();
        ASSERT_TRUE(f.out.contains("Element 1 (Flow test): Passed") ||
                    f.out.contains("Element 1 (Flow test): Failed"))
            << "run " << i << ": " << f.out.toStdString();
    }
}

// ------------------------------------------------------------------ what the user is told

// Two runs on one analyzer (A on channel 1, B on channel 2 of the same COM port) share the link
// server; `kill -9` of it leaves both without it. Each has a new one started to stop its
// channels, and whichever comes second finds the analyzer's channels stopped already (the
// first's stop and close ended every channel on it): neither says its channels could not be
// stopped nor asks the user to switch the analyzer off and on, and each names its channel's state.
// Which run's stop comes first is the machine's to decide: three rounds, each a case of its own
// with a new link server from the bus, so the shards run them side by side.
namespace {
class RunStopRounds : public RunStop, public ::testing::WithParamInterface<int> {};
} // namespace

TEST_P(RunStopRounds, TwoRunsOnOneAnalyzerWithTheirLinkServerKilledSayTheAnalyzersState) {
    const QString a = newDocument("a.xml", 100, 1, "120#200#0#00:00:00");
    // The same document under another name: the runs do not share one.
    const QString b = dir.filePath("b.xml");
    ASSERT_TRUE(QFile::copy(a, b));
    Orvex runA(runArguments(a, QStringLiteral("%1:1=1").arg(ports[0])));
    ASSERT_TRUE(runA.waitForOutput(measuring(1), 120000)) << runA.output().toStdString();
    Orvex runB(runArguments(b, QStringLiteral("%1:2=1").arg(ports[0])));
    if (!runB.waitForOutput(measuring(1), 120000)) {
        const Finished f = runB.finish(kEndMs);
        FAIL() << (f.out + f.err).toStdString();
    }
    const qint64 server = analyzers->linkServerPid();
    ASSERT_GT(server, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(server), SIGKILL), 0);
    const Finished fa = runA.finish(kEndMs);
    const Finished fb = runB.finish(kEndMs);
    EXPECT_TRUE(waitStopped(ports[0], {1, 2}, 10000)) << simulator().statusLetters(ports[0]).toStdString();
    struct Run {
        const Finished& f;
        int key;
    };
    for (const Run& r : {Run{fa, 1}, Run{fb, 2}}) {
        SCOPED_TRACE(r.key);
        const std::string all = (r.f.out + r.f.err).toStdString();
        EXPECT_EQ(r.f.status, 3) << all;
        EXPECT_FALSE(r.f.err.contains("could not be stopped")) << all;
        EXPECT_FALSE(r.f.err.contains("off and on")) << all;
        const QString channel = QStringLiteral("COM%1 channel %2").arg(ports[0]).arg(r.key);
        const bool stopped = r.f.err.contains(
            "the link server has gone; a new one stopped the run's channels on the analyzers: " + channel);
        const bool stoppedBefore = r.f.err.contains(
            "the link server has gone; the run's channels on the analyzers had stopped already: " + channel);
        EXPECT_TRUE(stopped || stoppedBefore) << all;
    }
}

INSTANTIATE_TEST_SUITE_P(Rounds, RunStopRounds, ::testing::Values(1, 2, 3));

// A run that cannot start writes nothing: it says the document it read is as it was, and of an
// output in another folder, where nothing was before, that none was made.
TEST_F(RunStop, ARunThatCannotStartNamesOnlyFilesThatAreThereAsTheyWere) {
    const QString doc = newDocument("b.xml", 100, 1, "120#200#0#00:00:00");
    const QByteArray before = orvex::test::fileBytes(doc);
    // No analyzer on the port the channel names: the run cannot start.
    const QString channels = QStringLiteral("%1:1=1").arg(ports[0] + 10);
    const QString out = dir.filePath("outB");
    Finished f =
        orvex({"run", doc, "--ports", QString::number(ports[0] + 10), "--channels", channels, "--out", out});
    const std::string all = (f.out + f.err).toStdString();
    EXPECT_EQ(f.status, 3) << all;
    const QString there = QDir(out).filePath("b.xml");
    EXPECT_FALSE(QFile::exists(there));
    EXPECT_TRUE(f.err.contains("no test started, so nothing was written; no " + there + " was made")) << all;
    EXPECT_FALSE(f.err.contains("is as it was")) << all;
    EXPECT_EQ(orvex::test::fileBytes(doc), before);

    // In its own folder the document it read is there, as it was.
    f = orvex({"run", doc, "--ports", QString::number(ports[0] + 10), "--channels", channels});
    EXPECT_TRUE(f.err.contains("no test started, so nothing was written; " + doc + " is as it was"))
        << (f.out + f.err).toStdString();
    EXPECT_EQ(orvex::test::fileBytes(doc), before);
}
