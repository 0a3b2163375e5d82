// What `orvex run` does to the document it runs, against the simulated analyzers and the real
// link server: a run that cannot start leaves the document (with the results it holds) byte for
// byte as it was; rows whose channels would never stop by themselves are refused before anything
// starts; one run at a time holds a document; a second Ctrl-C while the outputs are written says
// what was not written and leaves no half-written file behind; the report never replaces the
// document, nor does any output replace a file of the run through a link, nor a result document
// of another run without --force; a test that allows fewer channels runs its remaining rows
// under their own numbers; and a run's report names only the analyzers that run used.
#include "host/IMtiProperties.h"
#include "host/IMtiProperty.h"
#include "host/IResultData.h"
#include "host/ITestElement.h"
#include "host/MtiList.h"
#include "host/SafeFile.h"
#include "orvex/TestDocument.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/HostProgram.h"
#include "tests/support/HostRunFixture.h"
#include "tests/support/ReportText.h"
#include "tests/support/WidgetAppEnvironment.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using orvex::test::fileBytes;
using orvex::test::HeadlessRun;
using Finished = orvex::test::ProgramRun;
using Orvex = orvex::test::ScaledHostProgram;

namespace {

// A run that is to end does so well within this; one that hangs is ended here and fails.
constexpr int kEndMs = 240000;
// A refusal comes before anything starts: at once.
constexpr int kRefusedMs = 60000;

QRegularExpression measuring(int testChannel) {
    return QRegularExpression(
        QStringLiteral("channel %1  00:0[1-9]:\\d\\d  volume [^\\n]*running\\n").arg(testChannel, 2));
}

class RunDocument : public orvex::test::HostRunFixture<> {
protected:
    // A simulator and a link server of each test's own: a run ended at once does not leave its
    // channels to the next test.
    void SetUp() override { startOwnAnalyzers(); }
    void TearDown() override { stopAnalyzers(); }

    // The hidden files in a folder: new files of outputs not yet in place, and lock files.
    static QStringList hiddenFiles(const QString& folder) {
        QStringList hidden;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name.startsWith('.')) hidden << name;
        return hidden;
    }

    // The hidden new files of outputs being written in a folder (not the lock).
    static QStringList newOutputFiles(const QString& folder) {
        QStringList found;
        for (const QString& name : hiddenFiles(folder))
            if (!name.endsWith(".lock")) found << name;
        return found;
    }

    // Holds the program still (SIGSTOP) the moment a new file of an output appears in the
    // folder, and gives those files; none when it ended first. The folder's own events wake the
    // test: the output check's probe file stands for a moment only, shorter on a busy machine
    // than one look at the folder takes.
    static QStringList holdInTheSave(pid_t pid, const QString& folder) {
        QStringList caught;
        const int events = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (events < 0) return caught;
        if (::inotify_add_watch(events, QFile::encodeName(folder).constData(), IN_CREATE) < 0) {
            ::close(events);
            return caught;
        }
        QDeadlineTimer deadline(kEndMs);
        // A file may have come before the watch did.
        bool look = true;
        while (caught.isEmpty() && !deadline.hasExpired() && ::kill(pid, 0) == 0) {
            if (!look) {
                pollfd ready{events, POLLIN, 0};
                if (::poll(&ready, 1, 100) <= 0) continue;
                alignas(inotify_event) char buffer[4096];
                while (::read(events, buffer, sizeof buffer) > 0) {
                }
            }
            look = false;
            ::kill(pid, SIGSTOP);
            caught = newOutputFiles(folder);
            if (caught.isEmpty()) ::kill(pid, SIGCONT);
        }
        ::close(events);
        return caught;
    }

    QString com(int i) const { return QString::number(ports.at(i)); }

    // The document's test allows fewer channels than its rows, as its configuration page's
    // check box sets it.
    static void allowFewer(const QString& doc) {
        QByteArray text = fileBytes(doc);
        ASSERT_TRUE(text.contains("<AllowFewer>0</AllowFewer>")) << text.toStdString();
        text.replace("<AllowFewer>0</AllowFewer>", "<AllowFewer>1</AllowFewer>");
        ASSERT_TRUE(orvex::test::writeFileBytes(doc, text));
    }

    // The keys of the measurements a document stores, in order.
    static QStringList measurementKeys(const QString& doc) {
        static const QRegularExpression key(QStringLiteral("<Measurement Key=\"([^\"]+)\""));
        QStringList keys;
        for (auto it = key.globalMatch(QString::fromUtf8(fileBytes(doc))); it.hasNext();)
            keys << it.next().captured(1);
        return keys;
    }

};

} // namespace

// A document run in place keeps its result; a second run of it that cannot start (no analyzer on
// the port, a channel choice the test refuses, one analyzer channel for two test channels, no
// link server) ends with its reason and leaves the document and its report byte for byte as they
// were.
TEST_F(RunDocument, ARunThatCannotStartLeavesTheDocumentAsItWas) {
    // 600 mL/h until 1 mL: six simulated seconds.
    const QString doc = newDocument("kept.xml", 100, 2, "600#1#0#00:00:00");
    const QString pdf = dir.filePath("kept.pdf");
    const Finished first = Orvex(runArguments(doc, com(0) + ":1=1," + com(0) + ":2=2")).finish(kEndMs);
    ASSERT_EQ(first.status, 0) << first.out.toStdString() << first.err.toStdString();
    const QByteArray kept = fileBytes(doc);
    const QByteArray report = fileBytes(pdf);
    ASSERT_TRUE(kept.contains("<Analyzers")) << kept.toStdString();
    ASSERT_FALSE(report.isEmpty());

    const struct {
        const char* name;
        QStringList arguments;
        QString linkBusName;
        int status;
        QString reason;
    } cases[] = {
        {"no analyzer on the port",
         {"run", doc, "--ports", "250", "--channels", "250:1=1,250:2=2"},
         {},
         3,
         "could not start"},
        {"fewer channels than rows",
         {"run", doc, "--ports", com(0), "--channels", com(0) + ":1=1"},
         {},
         3,
         "Test channel 2 has no analyzer channel"},
        {"one analyzer channel for two test channels",
         {"run", doc, "--ports", com(0), "--channels", com(0) + ":1=1," + com(0) + ":1=2"},
         {},
         2,
         "--channels gives COM" + com(0) + " channel 1 for test channels 1 and 2"},
        {"no link server", runArguments(doc, com(0) + ":1=1," + com(0) + ":2=2"),
         "com.brenk.OrvexQueloLink.absent", 3, "The link server cannot be reached"},
    };
    for (const auto& c : cases) {
        const Finished f = Orvex(c.arguments, c.linkBusName).finish(kEndMs);
        const std::string shown = std::string(c.name) + "\n" + f.out.toStdString() + f.err.toStdString();
        EXPECT_EQ(f.status, c.status) << shown;
        EXPECT_TRUE(f.err.contains(c.reason)) << shown;
        if (c.status == 3) {
            EXPECT_TRUE(f.err.contains("no test started, so nothing was written; " + doc + " is as it was"))
                << shown;
        } else {
            EXPECT_FALSE(f.out.contains("): starting")) << shown;
        }
        EXPECT_FALSE(f.out.contains("Result document:") || f.out.contains("Report:")) << shown;
        EXPECT_EQ(fileBytes(doc), kept) << shown;
        EXPECT_EQ(fileBytes(pdf), report) << shown;
        EXPECT_TRUE(hiddenFiles(dir.path()).isEmpty())
            << shown << hiddenFiles(dir.path()).join(' ').toStdString();
    }
}

// Rows whose channels would never stop by themselves (no stop time, and no volume or a rate that
// never delivers it; an occlusion rate that builds up no pressure), or would stop at once (the
// stop at time ticked with 00:00:00): `new` warns and writes the document, `run` refuses it before
// anything reaches an analyzer, naming the element, the test channel and the field.
TEST_F(RunDocument, RowsThatNeverEndAreRefused) {
    const struct {
        int type;
        const char* row;
        const char* named;
    } rows[] = {
        {100, "120#0#0#00:00:00",
         "Total volume[ml] \"0\" (no volume stop), and Stop at time \"0\" (no stop time)"},
        {100, "0#20#0#00:00:00", "Flow rate[ml/h] \"0\" never delivers Total volume[ml] \"20\""},
        {100, "120#20#1#00:00:00",
         "Stop at time \"1\" with time reached[hh:mm:ss] \"00:00:00\" stops the channel at once"},
        {200, "0", "Flow rate[ml/h] \"0\" builds up no pressure"},
        {300, "20#0#5#2#0#00:00:00", "Sec. Flow[ml/h] \"0\" never delivers Sec. Vol.[ml] \"2\""},
        {400, "1#0#01:00#6#5#0#0#00:00:00",
         "Basal flow rate[ml/h] \"0\" and Loading dose[ml] \"1\" never deliver"},
    };
    for (const auto& r : rows) {
        const QString doc = dir.filePath(QStringLiteral("endless-%1.xml").arg(r.type));
        QFile::remove(doc);
        const Finished made = orvex({"new", "--type", QString::number(r.type), "--row", r.row, "-o", doc});
        EXPECT_EQ(made.status, 0) << r.row << ": " << made.err.toStdString();
        EXPECT_TRUE(made.err.contains("orvex: warning: --row: ") && made.err.contains(r.named))
            << r.row << ": " << made.err.toStdString();
        const QByteArray written = fileBytes(doc);
        ASSERT_FALSE(written.isEmpty()) << r.row;

        simulator().clearReceived(ports[0]);
        const Finished run = Orvex(runArguments(doc, com(0) + ":1=1")).finish(kRefusedMs);
        const std::string shown = std::string(r.row) + "\n" + run.out.toStdString() + run.err.toStdString();
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_TRUE(run.err.contains("cannot be run without a window: test channel 1: ") &&
                    run.err.contains(r.named))
            << shown;
        EXPECT_TRUE(run.err.contains("orvex: element 1 (")) << shown;
        EXPECT_FALSE(run.out.contains("): starting")) << shown;
        EXPECT_TRUE(wire(ports[0]).isEmpty()) << r.row << ": " << wire(ports[0]).join(" ").toStdString();
        EXPECT_EQ(fileBytes(doc), written) << r.row;
    }

    // A row with a stop that can fire draws no warning.
    const Finished good =
        orvex({"new", "--type", "100", "--row", "120#0#1#00:05:00", "-o", dir.filePath("timed.xml")});
    EXPECT_EQ(good.status, 0) << good.err.toStdString();
    EXPECT_FALSE(good.err.contains("warning")) << good.err.toStdString();
}

// Two runs of one document at once, on two analyzers: the second (in place, with --out naming the
// document's own folder, or through a symbolic link to the document) is refused before it starts,
// naming the document and the process of the run that holds it; the first runs on and keeps its
// result, and leaves no lock behind.
TEST_F(RunDocument, TwoRunsOnOneDocument) {
    // 120 mL/h until 200 mL: far longer than the test waits.
    const QString doc = newDocument("shared.xml", 100, 1, "120#200#0#00:00:00");
    const QByteArray before = fileBytes(doc);
    Orvex first(runArguments(doc, com(0) + ":1=1"));
    ASSERT_TRUE(first.waitForOutput(measuring(1), 120000)) << first.output().toStdString();

    simulator().clearReceived(ports[1]);
    // In place, into the document's own folder, and through a symbolic link to the document.
    const QString link = dir.filePath("shared-link.xml");
    ASSERT_TRUE(QFile::link(doc, link));
    const struct {
        QString document;
        QStringList extra;
        QString named;
    } seconds[] = {
        {doc, {}, doc}, {doc, {"--out", dir.path()}, doc}, {link, {}, link + " (the file " + doc + ")"}};
    for (const auto& s : seconds) {
        const Finished second = Orvex(runArguments(s.document, com(1) + ":1=1") + s.extra).finish(kRefusedMs);
        const std::string shown = second.out.toStdString() + second.err.toStdString();
        EXPECT_EQ(second.status, 4) << shown;
        EXPECT_TRUE(second.err.contains("orvex: " + s.named + " is held by another run")) << shown;
        EXPECT_TRUE(second.err.contains(QStringLiteral(" process %1 ").arg(first.pid()))) << shown;
        EXPECT_FALSE(second.out.contains("): starting")) << shown;
        EXPECT_EQ(fileBytes(doc), before);
    }
    EXPECT_TRUE(wire(ports[1]).isEmpty()) << wire(ports[1]).join(" ").toStdString();

    first.signal(SIGINT);
    const Finished f = first.finish(kEndMs);
    EXPECT_EQ(f.status, 130) << f.out.toStdString() << f.err.toStdString();
    const auto reopened = open(doc);
    ASSERT_FALSE(reopened->elements().empty());
    const auto result = reopened->elements().front()->Result();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->Comment().contains("interrupted by SIGINT")) << result->Comment().toStdString();
    EXPECT_TRUE(hiddenFiles(dir.path()).isEmpty()) << hiddenFiles(dir.path()).join(' ').toStdString();

    // Once the first has ended, the document is free again.
    Orvex again(runArguments(doc, com(1) + ":1=1"));
    EXPECT_TRUE(again.waitForOutput(measuring(1), 120000)) << again.output().toStdString();
    again.signal(SIGINT);
    const Finished g = again.finish(kEndMs);
    EXPECT_EQ(g.status, 130) << g.out.toStdString() << g.err.toStdString();
}

// Two runs started at the same instant on the same analyzer channels, of one document (each into
// a folder of its own) and of two documents: one takes the channels and runs; the other is
// refused as the channels' check refuses a run on channels another run holds, and sends nothing
// to them, and the first runs on untouched (one configure command of each channel on the wire). The second used to pass the check while the first had not yet marked the channels
// taken: both configured and started them (18 of 40 tries on a busy machine). Many rounds
// (ORVEX_SAME_INSTANT_ROUNDS, 8 unless set).
TEST_F(RunDocument, RunsStartedAtOnceOnTheSameChannels) {
    // 120 mL/h until 200 mL: far longer than the test waits.
    const QString docA = newDocument("A.xml", 100, 2, "120#200#0#00:00:00");
    const QString docB = newDocument("B.xml", 100, 2, "120#200#0#00:00:00");
    const int rounds = std::max(1, qEnvironmentVariableIntValue("ORVEX_SAME_INSTANT_ROUNDS"));
    const int wanted = qEnvironmentVariableIsSet("ORVEX_SAME_INSTANT_ROUNDS") ? rounds : 8;
    const QString channels = com(0) + ":1=1," + com(0) + ":2=2";
    static const QRegularExpression refusal(
        QStringLiteral("COM%1 channel [12] is running in another test: orvex process \\d+ \\(a run of [^)]+\\) "
                       "holds it")
            .arg(ports[0]));
    for (int round = 0; round < wanted; ++round) {
        const bool oneDocument = round % 2 == 0;
        const std::string which = "round " + std::to_string(round) + (oneDocument ? " (one document)" : " (two)");
        simulator().clearReceived(ports[0]);
        const QString outA = dir.filePath(QStringLiteral("a%1").arg(round));
        const QString outB = dir.filePath(QStringLiteral("b%1").arg(round));
        Orvex a(runArguments(docA, channels) + QStringList{"--out", outA});
        Orvex b(runArguments(oneDocument ? docA : docB, channels) + QStringList{"--out", outB});
        // Whichever takes the channels measures; the other ends refused.
        Orvex* winner = nullptr;
        for (QDeadlineTimer deadline(120000); !winner && !deadline.hasExpired();) {
            if (a.waitForOutput(measuring(1), 100))
                winner = &a;
            else if (b.waitForOutput(measuring(1), 100))
                winner = &b;
        }
        ASSERT_TRUE(winner) << which << "\nA: " << a.output().toStdString() << "\nB: " << b.output().toStdString();
        Orvex& loser = winner == &a ? b : a;
        const Finished refused = loser.finish(kEndMs);
        const std::string shown = which + "\n" + refused.out.toStdString() + refused.err.toStdString();
        EXPECT_EQ(refused.status, 3) << shown;
        EXPECT_TRUE(refused.err.contains(refusal) || refused.out.contains(refusal)) << shown;
        // The first still measures, its channels configured once: by it.
        EXPECT_TRUE(winner->waitForOutput(measuring(2), 60000)) << which << winner->output().toStdString();
        const QStringList lines = wire(ports[0]);
        for (const char* command : {"[C1F,", "[C2F,"})
            EXPECT_EQ(lines.filter(QLatin1String(command)).size(), 1) << which << " " << command << ": "
                                                                     << lines.join(' ').toStdString();
        winner->signal(SIGINT);
        const Finished ended = winner->finish(kEndMs);
        EXPECT_EQ(ended.status, 130) << which << ended.out.toStdString() << ended.err.toStdString();
        if (HasFailure()) break;
    }
}

// Two runs on one link server, A on the first analyzer and B on the second: the link server lists
// both analyzers to B's channel choice, but B's report and document name only the analyzer B ran
// on, by its COM port; the record the plug-in keeps of A's analyzer carries none of B's notes.
TEST_F(RunDocument, ARunNamesOnlyItsOwnAnalyzers) {
    const QString docA = newDocument("A.xml", 100, 1, "120#200#0#00:00:00");
    const QString docB = newDocument("B.xml", 100, 1, "600#0.5#0#00:00:00");
    Orvex a(runArguments(docA, com(0) + ":1=1"));
    ASSERT_TRUE(a.waitForOutput(measuring(1), 120000)) << a.output().toStdString();
    const Finished b = Orvex(runArguments(docB, com(1) + ":1=1")).finish(kEndMs);
    a.signal(SIGINT);
    const Finished fa = a.finish(kEndMs);
    ASSERT_EQ(b.status, orvex::test::statusOfAnEndedRun(b.out)) << b.out.toStdString() << b.err.toStdString();
    EXPECT_EQ(fa.status, 130) << fa.out.toStdString() << fa.err.toStdString();

    const QString head = orvex::test::pdfPageTexts(dir.filePath("B.pdf")).value(0);
    EXPECT_TRUE(head.contains("Analyzer COM" + com(1) + ": serial ")) << head.toStdString();
    EXPECT_FALSE(head.contains("Analyzer COM" + com(0))) << head.toStdString();
    EXPECT_FALSE(head.contains("Analyzer Quelo")) << head.toStdString();
    const auto reopened = open(docB);
    ASSERT_EQ(reopened->elements().size(), 1u);
    const auto records = reopened->analyzersOf(reopened->elements().front());
    ASSERT_TRUE(records);
    int noted = 0;
    for (const auto& record : records->Items()) {
        const auto properties = record->Properties();
        const auto comNote =
            properties ? properties->Item(QString::fromLatin1(orvex::app::TestDocument::kCom)) : nullptr;
        if (!comNote) continue;
        ++noted;
        EXPECT_EQ(comNote->Value(), com(1)) << record->SerialNumber().toStdString();
    }
    EXPECT_EQ(noted, 1);
}

// A second Ctrl-C while the outputs are written ends the program at once: it says which output
// was not written, and no hidden new file of an output (nor the document's lock) stays behind.
// The program is caught in the save: held still (SIGSTOP) the moment a new file of an output
// appears, the second Ctrl-C (two seconds after the first at the least) arrives as it goes on.
TEST_F(RunDocument, ASecondCtrlCDuringTheSaveSaysWhatWasNotWritten) {
    const QString doc = newDocument("saving.xml", 100, 8, "120#200#0#00:00:00");
    const QString out = dir.filePath("out");
    Orvex run(runArguments(doc, HeadlessRun::channelArgument(ports, 8)) + QStringList{"--out", out});
    ASSERT_TRUE(run.waitForOutput(measuring(8), 120000)) << run.output().toStdString();
    const auto pid = static_cast<pid_t>(run.pid());
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    run.signal(SIGINT);

    const QStringList caught = holdInTheSave(pid, out);
    ASSERT_FALSE(caught.isEmpty()) << "the save was not caught";
    // The user asks again: two seconds after the first at the least (signals closer together are
    // one request). The program stays held meanwhile.
    if (const qint64 left = 2000 - sinceFirst.elapsed(); left > 0)
        QThread::msleep(static_cast<unsigned long>(left));
    run.signal(SIGINT);
    ::kill(pid, SIGCONT);
    const Finished f = run.finish(kEndMs);
    const std::string shown =
        caught.join(' ').toStdString() + "\n" + f.out.toStdString() + f.err.toStdString();
    EXPECT_EQ(f.status, 130) << shown;
    EXPECT_TRUE(f.err.contains("orvex: a second signal ended the program at once: ")) << shown;
    const bool inDocument = caught.first().startsWith(".saving.xml.");
    if (inDocument) {
        EXPECT_TRUE(f.err.contains("the result document " + out + "/saving.xml was not written")) << shown;
        EXPECT_FALSE(QFile::exists(out + "/saving.xml")) << shown;
    } else {
        EXPECT_TRUE(f.err.contains("the report " + out + "/saving.pdf was not written")) << shown;
        EXPECT_TRUE(QFile::exists(out + "/saving.xml")) << shown;
    }
    EXPECT_FALSE(QFile::exists(out + "/saving.pdf")) << shown;
    EXPECT_TRUE(hiddenFiles(out).isEmpty()) << shown << hiddenFiles(out).join(' ').toStdString();
}

// kill -9 while the outputs are written leaves the hidden new file of the output under way (and
// the document's lock) behind: nothing can remove them as the program ends. The next run of the
// document removes them as it writes its own outputs, and what it wrote is whole.
TEST_F(RunDocument, TheNextRunRemovesWhatARunKilledInTheSaveLeft) {
    const QString doc = newDocument("killed.xml", 100, 8, "120#200#0#00:00:00");
    Orvex run(runArguments(doc, HeadlessRun::channelArgument(ports, 8)));
    ASSERT_TRUE(run.waitForOutput(measuring(8), 120000)) << run.output().toStdString();
    const auto pid = static_cast<pid_t>(run.pid());
    run.signal(SIGINT);
    const QStringList caught = holdInTheSave(pid, dir.path());
    ASSERT_FALSE(caught.isEmpty()) << "the save was not caught";
    ::kill(pid, SIGKILL);
    run.finish(kEndMs);
    ASSERT_EQ(newOutputFiles(dir.path()), caught);

    // Once the left files are a little while old (a new file younger than that may be a live
    // writer's that does not hold it yet), the next run.
    for (const QString& name : caught) {
        const QString path = dir.filePath(name);
        while (QFileInfo(path).lastModified().secsTo(QDateTime::currentDateTime()) <=
               orvex::SafeFile::kLeftoverAgeSeconds)
            QThread::msleep(100);
    }
    Orvex next(runArguments(doc, HeadlessRun::channelArgument(ports, 8)));
    ASSERT_TRUE(next.waitForOutput(measuring(8), 120000)) << next.output().toStdString();
    next.signal(SIGINT);
    const Finished f = next.finish(kEndMs);
    const std::string shown =
        caught.join(' ').toStdString() + "\n" + f.out.toStdString() + f.err.toStdString();
    EXPECT_EQ(f.status, 130) << shown;
    EXPECT_TRUE(f.out.contains("Result document: " + doc) &&
                f.out.contains("Report: " + dir.filePath("killed.pdf")))
        << shown;
    EXPECT_TRUE(hiddenFiles(dir.path()).isEmpty()) << shown << "\n"
                                                   << hiddenFiles(dir.path()).join(' ').toStdString();
    EXPECT_TRUE(fileBytes(doc).contains("<ResultItem")) << shown;
}

// A document named like its report (t.pdf): the report, which takes the document's name with
// ".pdf", would replace it and the measurements with it (with --out, the result document). The
// run is refused before anything reaches an analyzer, naming the file and how to rename it, and
// the document stays as it was.
TEST_F(RunDocument, ADocumentNamedLikeItsReportIsRefused) {
    const QString doc = dir.filePath("t.pdf");
    const Finished made =
        orvex({"new", "--type", "100", "--channels", "1", "--row", "120#0.5#0#00:00:00", "-o", doc});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    EXPECT_TRUE(made.err.contains("orvex: warning: -o " + doc + ": orvex run writes a document's report"))
        << made.err.toStdString();
    const QByteArray written = fileBytes(doc);
    ASSERT_TRUE(written.startsWith("<?xml")) << written.left(100).toStdString();

    simulator().clearReceived(ports[0]);
    for (const QStringList& extra : {QStringList{}, QStringList{"--out", dir.filePath("out")}}) {
        const Finished run = Orvex(runArguments(doc, com(0) + ":1=1") + extra).finish(kRefusedMs);
        const std::string shown = extra.join(' ').toStdString() + "\n" + run.out.toStdString() + run.err.toStdString();
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_TRUE(run.err.contains("orvex: the report of " + doc + " would be written over the test document"))
            << shown;
        EXPECT_TRUE(run.err.contains("(mv t.pdf t.xml)")) << shown;
        EXPECT_FALSE(run.out.contains("): starting") || run.out.contains("Report:")) << shown;
        EXPECT_EQ(fileBytes(doc), written) << shown;
        EXPECT_FALSE(QFile::exists(dir.filePath("out/t.pdf"))) << shown;
    }
    EXPECT_TRUE(wire(ports[0]).isEmpty()) << wire(ports[0]).join(" ").toStdString();
}

// PCA rows without a basal rate end only by what the bolus demands deliver: a channel the
// demands do not reach (one given none of its own), too few demands for the total,
// or demands within the lockout after the bolus before them are refused before anything reaches
// an analyzer, naming the channel and why.
TEST_F(RunDocument, BolusDemandsThatCannotEndARowAreRefused) {
    const QString doc = newDocument("demands.xml", 400, 2, "0#0#01:00#10#5#0#0#00:00:00");
    const QByteArray written = fileBytes(doc);
    const struct {
        const char* channels;
        const char* triggers;
        const char* named;
    } cases[] = {
        {"1=1,2=2", "1:10,80",
         "test channel 2: the channel never stops: Basal flow rate[ml/h] \"0\" and Loading dose[ml] \"0\" "
         "never deliver Total volume[ml] \"10\" without bolus demands, and Stop at time \"0\" (no stop time) "
         "(--trigger gives this channel no bolus demand)"},
        {"1=1", "10",
         "test channel 1: the channel never stops: Basal flow rate[ml/h] \"0\": Loading dose[ml] \"0\" and 1 "
         "bolus of Bolus volume[ml] \"5\" deliver 5 ml of Total volume[ml] \"10\""},
        {"1=1", "10,40",
         "deliver 5 ml of Total volume[ml] \"10\" (the bolus demand at 40 s comes within Lockout "
         "time[mm:ss] \"01:00\" of the bolus before), and Stop at time \"0\" (no stop time)"},
    };
    simulator().clearReceived(ports[0]);
    for (const auto& c : cases) {
        QStringList channels;
        for (const QString& one : QString::fromLatin1(c.channels).split(','))
            channels << com(0) + ":" + one;
        const Finished run =
            Orvex(runArguments(doc, channels.join(',')) + QStringList{"--trigger", c.triggers}).finish(kRefusedMs);
        const std::string shown = std::string(c.triggers) + "\n" + run.out.toStdString() + run.err.toStdString();
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_TRUE(run.err.contains("orvex: element 1 (PCA test) cannot be run without a window: ") &&
                    run.err.contains(QString::fromLatin1(c.named)))
            << shown;
        EXPECT_FALSE(run.out.contains("): starting")) << shown;
        EXPECT_EQ(fileBytes(doc), written);
    }
    EXPECT_TRUE(wire(ports[0]).isEmpty()) << wire(ports[0]).join(" ").toStdString();
}

// A test that allows fewer channels than its rows, given fewer: the run goes on with the
// remaining rows after the first run, on the same analyzer channels, as the remaining test
// channels (3 and 4 here), as a user picks them in the window's channel dialog. Each channel
// keeps its results under its own number: no key twice in the document, every channel in the
// report.
TEST_F(RunDocument, TheRemainingChannelsRunUnderTheirOwnNumbers) {
    // 600 mL/h until 1 mL: six simulated seconds.
    const QString doc = newDocument("fewer.xml", 100, 4, "600#1#0#00:00:00");
    allowFewer(doc);
    const Finished f = Orvex(runArguments(doc, com(0) + ":1=1," + com(0) + ":2=2")).finish(kEndMs);
    const std::string shown = f.out.toStdString() + f.err.toStdString();
    ASSERT_EQ(f.status, 0) << shown;
    EXPECT_TRUE(f.out.contains("Note: the remaining channels are run\n")) << shown;
    for (int channel = 1; channel <= 4; ++channel)
        EXPECT_TRUE(f.out.contains(QStringLiteral("Note: channel %1 stopped: volume reached").arg(channel)))
            << channel << "\n" << shown;

    const QStringList keys = measurementKeys(doc);
    ASSERT_FALSE(keys.isEmpty());
    QStringList twice;
    for (const QString& key : keys)
        if (keys.count(key) > 1 && !twice.contains(key)) twice << key;
    EXPECT_TRUE(twice.isEmpty()) << twice.join(" | ").toStdString();
    for (int channel = 1; channel <= 4; ++channel)
        EXPECT_FALSE(keys.filter(QRegularExpression(QStringLiteral("^MAVGFR%1Channel #%1 SN #").arg(channel))).isEmpty())
            << channel << ": " << keys.join(" | ").toStdString();
    const QString report = orvex::test::pdfText(dir.filePath("fewer.pdf"));
    for (int channel = 1; channel <= 4; ++channel)
        EXPECT_TRUE(report.contains(QStringLiteral("Channel #%1").arg(channel))) << channel;
}

// A run that is stopped (Ctrl-C here) with rows still to run does not go on with them: the
// question whether to test the remaining channels is answered No, and the document holds the
// first run's channels, aborted.
TEST_F(RunDocument, AStoppedRunDoesNotGoOnWithTheRemainingChannels) {
    // 120 mL/h until 200 mL: far longer than the test waits.
    const QString doc = newDocument("stopped.xml", 100, 4, "120#200#0#00:00:00");
    allowFewer(doc);
    Orvex run(runArguments(doc, com(0) + ":1=1," + com(0) + ":2=2"));
    ASSERT_TRUE(run.waitForOutput(measuring(2), 120000)) << run.output().toStdString();
    run.signal(SIGINT);
    const Finished f = run.finish(kEndMs);
    const std::string shown = f.out.toStdString() + f.err.toStdString();
    EXPECT_EQ(f.status, 130) << shown;
    EXPECT_TRUE(f.out.contains("Note: the remaining channels are not run (the run is being stopped)"))
        << shown;
    EXPECT_FALSE(f.out.contains(QRegularExpression("channel  [34]  "))) << shown;
    EXPECT_TRUE(f.out.contains("Element 1 (Flow test): Aborted (interrupted by SIGINT")) << shown;
    const QStringList keys = measurementKeys(doc);
    EXPECT_FALSE(keys.filter(QRegularExpression("^MAVGFR[12]Channel")).isEmpty()) << keys.join(" | ").toStdString();
    EXPECT_TRUE(keys.filter(QRegularExpression("Channel #[34] ")).isEmpty()) << keys.join(" | ").toStdString();
}

// What the outputs of a run would write over, each refused before anything reaches an analyzer
// (exit status 2) with the file named, and the document left as it was: a report whose name is a
// symbolic link (or a chain of them, or a hard link) to the document the run reads or to the
// result document it writes, and a result document in --out that holds another run's results.
// With --force the last is replaced; a document there without results is replaced without a word.
TEST_F(RunDocument, AnOutputNeverReplacesAFileOfTheRun) {
    // 600 mL/h until 1 mL: six simulated seconds.
    const QString doc = newDocument("u.xml", 100, 1, "600#1#0#00:00:00");
    const QString out = dir.filePath("out");
    const QString earlier = dir.filePath("earlier.xml");
    ASSERT_TRUE(QDir().mkpath(out));
    // A document with the result of an earlier run, as another run's --out leaves it.
    ASSERT_TRUE(QFile::copy(doc, earlier));
    const Finished ran = Orvex(runArguments(earlier, com(0) + ":1=1")).finish(kEndMs);
    ASSERT_EQ(ran.status, 0) << ran.out.toStdString() << ran.err.toStdString();
    const QByteArray withResult = fileBytes(earlier);
    ASSERT_TRUE(withResult.contains("<ResultItem")) << withResult.left(300).toStdString();
    const QByteArray original = fileBytes(doc);

    const auto link = [](const QString& target, const QString& name) { return QFile::link(target, name); };
    const auto hardLink = [](const QString& target, const QString& name) {
        return ::link(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) == 0;
    };
    const auto copyOfEarlier = [&](const QString&, const QString& name) {
        return QFile::copy(earlier, name);
    };
    const auto notADocument = [](const QString&, const QString& name) {
        return orvex::test::writeFileBytes(name, "pump 7 notes\n");
    };
    const auto noResult = [&](const QString&, const QString& name) { return QFile::copy(doc, name); };
    const struct {
        const char* name;
        // What is made before the run: `make(target, path)`.
        std::function<bool(const QString&, const QString&)> make;
        QString target;
        QString path;
        QStringList extra;
        int status;
        QString message;
    } cases[] = {
        {"the report's name a link to the document",
         link,
         "u.xml",
         dir.filePath("u.pdf"),
         {},
         2,
         "orvex: the report " + dir.filePath("u.pdf") + " would be written over the test document " + doc +
             " (" + dir.filePath("u.pdf") + " is a symbolic link to " + doc + "): remove " +
             dir.filePath("u.pdf")},
        {"a chain of links",
         link,
         "v.pdf",
         dir.filePath("u.pdf"),
         {},
         2,
         "would be written over the test document " + doc + " (" + dir.filePath("u.pdf") +
             " is a symbolic link to " + doc + ")"},
        {"a hard link",
         hardLink,
         doc,
         dir.filePath("u.pdf"),
         {},
         2,
         "would be written over the test document " + doc + " (" + dir.filePath("u.pdf") +
             " is another name of it)"},
        {"the report in --out a link to the document",
         link,
         doc,
         out + "/u.pdf",
         {"--out", out},
         2,
         "orvex: the report " + out + "/u.pdf would be written over the test document " + doc},
        {"the report in --out a link to the result document",
         link,
         "u.xml",
         out + "/u.pdf",
         {"--out", out},
         2,
         "orvex: the report " + out + "/u.pdf would be written over the result document " + out + "/u.xml"},
        {"a result document in --out with another run's result",
         copyOfEarlier,
         {},
         out + "/u.xml",
         {"--out", out},
         2,
         "orvex: " + out +
             "/u.xml holds the result of 1 test (element 1); the run would replace it with u.xml "
             "and its results: give --out another folder, or add --force to replace it; no test "
             "was run"},
        {"a file in --out that is no test document",
         notADocument,
         {},
         out + "/u.xml",
         {"--out", out},
         2,
         "orvex: " + out + "/u.xml is not a test document"},
        {"--force replaces a result document in --out",
         copyOfEarlier,
         {},
         out + "/u.xml",
         {"--out", out, "--force"},
         0,
         "Result document: " + out + "/u.xml"},
        {"a document in --out without results is replaced",
         noResult,
         {},
         out + "/u.xml",
         {"--out", out},
         0,
         "Result document: " + out + "/u.xml"},
    };
    // The chain's middle link.
    ASSERT_TRUE(QFile::link("u.xml", dir.filePath("v.pdf")));
    for (const auto& c : cases) {
        simulator().clearReceived(ports[0]);
        QFile::remove(dir.filePath("u.pdf"));
        QFile::remove(out + "/u.pdf");
        QFile::remove(out + "/u.xml");
        ASSERT_TRUE(orvex::test::writeFileBytes(doc, original)) << c.name;
        ASSERT_TRUE(c.make(c.target, c.path)) << c.name;
        const QByteArray madeBytes = QFileInfo(c.path).isSymLink() ? QByteArray() : fileBytes(c.path);
        const Finished f = Orvex(runArguments(doc, com(0) + ":1=1") + c.extra).finish(kEndMs);
        const std::string shown = std::string(c.name) + "\n" + f.out.toStdString() + f.err.toStdString();
        EXPECT_EQ(f.status, c.status) << shown;
        EXPECT_TRUE((c.status == 0 ? f.out : f.err).contains(c.message)) << shown;
        if (c.status == 0) continue;
        EXPECT_FALSE(f.out.contains("starting") || f.out.contains("Report:")) << shown;
        EXPECT_EQ(fileBytes(doc), original) << shown;
        if (!madeBytes.isEmpty()) {
            EXPECT_EQ(fileBytes(c.path), madeBytes) << shown;
        }
        EXPECT_TRUE(hiddenFiles(dir.path()).isEmpty() && hiddenFiles(out).isEmpty()) << shown;
        EXPECT_TRUE(wire(ports[0]).isEmpty()) << shown << wire(ports[0]).join(" ").toStdString();
    }
}

// A link whose text climbs out of a linked folder ("..") leads where the system takes it: in the
// real folder the link leads to, not by removing a name from the text. Each output of each form
// lands on the file the system reaches, and the file the spelling suggests (another test's
// document with its result) stays as it was: the document run through such a link, a report
// whose name is such a link, --out given so, and `orvex new -o` / `orvex save -o` through such a
// link. The lock of these forms is the document lock's own test.
TEST_F(RunDocument, OutputsThroughLinksWithDotDotGoWhereTheSystemLeads) {
    // 600 mL/h until 1 mL: six simulated seconds.
    const QString row = "600#1#0#00:00:00";
    const QString d = QFileInfo(dir.path()).canonicalFilePath();
    const auto at = [&](const QString& name) { return d + "/" + name; };
    const auto link = [&](const QString& text, const QString& name) {
        return ::symlink(QFile::encodeName(text).constData(), QFile::encodeName(at(name)).constData()) == 0;
    };
    ASSERT_TRUE(QDir().mkpath(at("real/sub")));
    ASSERT_TRUE(QDir().mkpath(at("x/y")));
    ASSERT_TRUE(link("real/sub", "alias"));
    ASSERT_TRUE(link("x/y", "deep"));
    ASSERT_TRUE(link("../doc.xml", "real/sub/cur.xml"));
    ASSERT_TRUE(link("deep/../r.pdf", "u.pdf"));
    // Another test's document with its result, where the spelling of each form points.
    const QString other = newDocument("doc.xml", 100, 1, row);
    const Finished ran = Orvex(runArguments(other, com(0) + ":1=1")).finish(kEndMs);
    ASSERT_EQ(ran.status, 0) << ran.out.toStdString() << ran.err.toStdString();
    const QByteArray otherBytes = fileBytes(other);
    const QByteArray fresh = fileBytes(newDocument("u.xml", 100, 1, row));

    const struct {
        const char* name;
        QStringList arguments;
        QString written; // the file the system reaches
        QStringList notMade;
    } cases[] = {
        {"the document through a link in a linked folder",
         runArguments("alias/cur.xml", com(0) + ":1=1"),
         at("real/doc.xml"),
         {at("cur.pdf")}},
        {"the report a link through a linked folder",
         runArguments(at("u.xml"), com(0) + ":1=1"),
         at("x/r.pdf"),
         {at("r.pdf")}},
        {"--out through a linked folder",
         runArguments(at("u.xml"), com(0) + ":1=1") + QStringList{"--out", "alias/../out"},
         at("real/out/u.xml"),
         {at("out")}},
        {"new -o through a link in a linked folder",
         {"new", "--type", "100", "--row", "20#1#0#00:00:00", "-o", "alias/cur.xml"},
         at("real/doc.xml"),
         {}},
        {"save -o with .. after a linked folder",
         {"save", at("doc.xml"), "-o", "alias/../doc.xml"},
         at("real/doc.xml"),
         {}},
    };
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(d));
    for (const auto& c : cases) {
        ASSERT_TRUE(orvex::test::writeFileBytes(at("real/doc.xml"), fresh)) << c.name;
        ASSERT_TRUE(orvex::test::writeFileBytes(at("u.xml"), fresh)) << c.name;
        const QByteArray writtenBefore = QFileInfo::exists(c.written) ? fileBytes(c.written) : QByteArray();
        const Finished f = Orvex(c.arguments).finish(kEndMs);
        const std::string shown = std::string(c.name) + "\n" + f.out.toStdString() + f.err.toStdString();
        EXPECT_EQ(f.status, 0) << shown;
        EXPECT_EQ(fileBytes(other), otherBytes) << shown;
        EXPECT_TRUE(QFileInfo::exists(c.written)) << shown;
        EXPECT_NE(fileBytes(c.written), writtenBefore) << shown;
        for (const QString& path : c.notMade)
            EXPECT_FALSE(QFileInfo::exists(path)) << shown << " " << path.toStdString();
        EXPECT_TRUE(hiddenFiles(d).isEmpty() && hiddenFiles(at("real")).isEmpty()) << shown;
    }
    QDir::setCurrent(before);
    // The document run through the link holds the result, and its report is beside the link.
    EXPECT_TRUE(QFileInfo::exists(at("real/sub/cur.pdf")));
}

// A signal in the first instant of a run, while the output check's probe file stands beside the
// document, is the run's like any later one: the program says so, ends with the signal's status
// and leaves no hidden file behind. The program is held still (SIGSTOP) the moment the probe
// file appears, signalled, and let go.
TEST_F(RunDocument, ASignalWhileTheOutputsAreCheckedIsTheRuns) {
    const QString doc = newDocument("early.xml", 100, 1, "600#1#0#00:00:00");
    int caught = 0;
    for (int attempt = 0; attempt < 20 && caught < 2; ++attempt) {
        // A run not caught in time runs to its end and writes the document.
        const QByteArray before = fileBytes(doc);
        Orvex run(runArguments(doc, com(0) + ":1=1"));
        const auto pid = static_cast<pid_t>(run.pid());
        const QStringList probe = holdInTheSave(pid, dir.path());
        if (!probe.isEmpty()) {
            ::kill(pid, SIGINT);
            ::kill(pid, SIGCONT);
        }
        const Finished f = run.finish(kEndMs);
        // Caught in the save at the end instead: not the instant this test is about.
        if (probe.isEmpty() || f.out.contains("): starting")) continue;
        ++caught;
        const std::string shown =
            probe.join(' ').toStdString() + "\n" + f.out.toStdString() + f.err.toStdString();
        EXPECT_EQ(f.status, 130) << shown;
        EXPECT_TRUE(f.err.contains("orvex: SIGINT: the run is stopped")) << shown;
        EXPECT_TRUE(hiddenFiles(dir.path()).isEmpty())
            << shown << hiddenFiles(dir.path()).join(' ').toStdString();
        EXPECT_EQ(fileBytes(doc), before) << shown;
    }
    EXPECT_GT(caught, 0) << "the probe file was never seen";
}

// Two runs started at one moment on one analyzer, each on a channel of its own: neither is told
// that no analyzer answered (the analyzer answers, the other run has its port open); the second
// to reach the port waits for the first's identification, and both run to their end.
TEST_F(RunDocument, TwoRunsStartedTogetherOnOneAnalyzerBothRun) {
    const QString docA = newDocument("A.xml", 100, 1, "600#1#0#00:00:00");
    const QString docB = newDocument("B.xml", 100, 1, "600#1#0#00:00:00");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Orvex a(runArguments(docA, com(0) + ":1=1"));
        Orvex b(runArguments(docB, com(0) + ":2=1"));
        const Finished fa = a.finish(kEndMs);
        const Finished fb = b.finish(kEndMs);
        for (const Finished* f : {&fa, &fb}) {
            const std::string shown = f->out.toStdString() + f->err.toStdString();
            EXPECT_EQ(f->status, 0) << shown;
            EXPECT_FALSE(f->err.contains("No analyzer was found")) << shown;
            EXPECT_FALSE(f->err.contains("no analyzer answered")) << shown;
        }
    }
}

// What the note of a stopped run says of each channel is true: a channel that ended by its own
// rule before the Ctrl-C (its "volume reached" note printed) "had ended" by it, with the reading
// it ended on, in a plain run
// and in the first run of a test whose remaining channels run after it; the channels of that
// run of the remaining channels say their times count from its start; the channels the Ctrl-C
// stopped say so.
TEST_F(RunDocument, WhatAStopSaysOfEachChannelIsTrue) {
    // 600 mL/h until 1 mL ends in six simulated seconds; 120 mL/h until 200 mL runs on.
    const QString quick = "600#1#0#00:00:00";
    const QString slow = "120#200#0#00:00:00";
    const struct {
        const char* name;
        QStringList rows;
        bool fewer;
        QString channels;
        // Ctrl-C once the output holds this.
        QRegularExpression until;
        QStringList said;
        QStringList notSaid;
    } cases[] = {
        {"a plain run",
         {quick, slow},
         false,
         com(0) + ":1=1," + com(0) + ":2=2",
         QRegularExpression("Note: channel 1 stopped: volume reached\n(.|\n)*channel  2  00:0[2-9]"),
         {"channel 1 had ended: volume reached (00:00:", "channel 2 stopped (00:0"},
         {"channel 1 stopped ("}},
        {"the run of the remaining channels",
         {quick, quick, slow, slow},
         true,
         com(0) + ":1=1," + com(0) + ":2=2",
         QRegularExpression("channel  3  00:0[1-9]:\\d\\d  volume [^\\n]*running\\n"),
         {"channel 1 had ended: volume reached (00:00:", "channel 2 had ended: volume reached (00:00:",
          "channel 3 stopped (00:0", " into the run of the remaining channels, volume ",
          "channel 4 stopped (00:0"},
         {"channel 1 stopped (", "channel 2 stopped ("}},
    };
    for (const auto& c : cases) {
        const QString doc =
            newDocument(QStringLiteral("stop-%1.xml").arg(c.rows.size()), 100, c.rows.size(), quick);
        QByteArray text = fileBytes(doc);
        QStringList all;
        for (int i = 0; i < c.rows.size(); ++i)
            all << quick;
        ASSERT_TRUE(text.contains(all.join("XX").toUtf8())) << text.toStdString();
        text.replace(all.join("XX").toUtf8(), c.rows.join("XX").toUtf8());
        ASSERT_TRUE(orvex::test::writeFileBytes(doc, text));
        if (c.fewer) allowFewer(doc);

        Orvex run(runArguments(doc, c.channels));
        ASSERT_TRUE(run.waitForOutput(c.until, 120000)) << c.name << "\n" << run.output().toStdString();
        run.signal(SIGINT);
        const Finished f = run.finish(kEndMs);
        const std::string shown = std::string(c.name) + "\n" + f.out.toStdString() + f.err.toStdString();
        EXPECT_EQ(f.status, 130) << shown;
        const auto reopened = open(doc);
        ASSERT_FALSE(reopened->elements().empty()) << shown;
        const auto result = reopened->elements().front()->Result();
        ASSERT_TRUE(result) << shown;
        const QString comment = result->Comment();
        for (const QString& said : c.said)
            // A sentence's first word is written with a capital, wherever a channel's part falls.
            EXPECT_TRUE(comment.contains(said, Qt::CaseInsensitive)) << said.toStdString() << "\n"
                                                << comment.toStdString() << "\n"
                                                << shown;
        for (const QString& notSaid : c.notSaid)
            EXPECT_FALSE(comment.contains(notSaid)) << notSaid.toStdString() << "\n" << comment.toStdString();
        // A channel that ended by its volume is read as it ended: with the volume it reached.
        static const QRegularExpression ended(
            "had ended: volume reached \\(\\d\\d:\\d\\d:\\d\\d, volume ([0-9.]+) ml\\)");
        for (auto it = ended.globalMatch(comment); it.hasNext();)
            EXPECT_GE(it.next().captured(1).toDouble(), 1.0) << comment.toStdString();
    }
}
