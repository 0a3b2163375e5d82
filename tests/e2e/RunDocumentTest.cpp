// What `orvex run` does to the document it runs, against the simulated analyzers and the real
// link server: a run that cannot start leaves the document (with the results it holds) byte for
// byte as it was; rows whose channels would never stop by themselves are refused before anything
// starts; one run at a time holds a document; and a second Ctrl-C while the outputs are written
// says what was not written and leaves no half-written file behind.
#include "host/IMtiProperties.h"
#include "host/IMtiProperty.h"
#include "host/IResultData.h"
#include "host/ITestElement.h"
#include "host/MtiList.h"
#include "orvex/TestDocument.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/HostProgram.h"
#include "tests/support/HostRunFixture.h"
#include "tests/support/ReportText.h"
#include "tests/support/WidgetAppEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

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

    QString com(int i) const { return QString::number(ports.at(i)); }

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
            EXPECT_FALSE(f.out.contains("running")) << shown;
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
         "Stop at time \"1\" with time reached[hh:mm] \"00:00:00\" stops the channel at once"},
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
        EXPECT_FALSE(run.out.contains("running")) << shown;
        EXPECT_TRUE(wire(ports[0]).isEmpty()) << r.row << ": " << wire(ports[0]).join(" ").toStdString();
        EXPECT_EQ(fileBytes(doc), written) << r.row;
    }

    // A row with a stop that can fire draws no warning.
    const Finished good =
        orvex({"new", "--type", "100", "--row", "120#0#1#00:05:00", "-o", dir.filePath("timed.xml")});
    EXPECT_EQ(good.status, 0) << good.err.toStdString();
    EXPECT_FALSE(good.err.contains("warning")) << good.err.toStdString();
}

// Two runs of one document at once, on two analyzers: the second (in place, or with --out naming
// the document's own folder) is refused before it starts, naming the document and the process of
// the run that holds it; the first runs on and keeps its result, and leaves no lock behind.
TEST_F(RunDocument, TwoRunsOnOneDocument) {
    // 120 mL/h until 200 mL: far longer than the test waits.
    const QString doc = newDocument("shared.xml", 100, 1, "120#200#0#00:00:00");
    const QByteArray before = fileBytes(doc);
    Orvex first(runArguments(doc, com(0) + ":1=1"));
    ASSERT_TRUE(first.waitForOutput(measuring(1), 120000)) << first.output().toStdString();

    simulator().clearReceived(ports[1]);
    for (const QStringList& extra : {QStringList{}, QStringList{"--out", dir.path()}}) {
        const Finished second = Orvex(runArguments(doc, com(1) + ":1=1") + extra).finish(kRefusedMs);
        const std::string shown = second.out.toStdString() + second.err.toStdString();
        EXPECT_EQ(second.status, 4) << shown;
        EXPECT_TRUE(second.err.contains("orvex: " + doc + " is held by another run")) << shown;
        EXPECT_TRUE(second.err.contains(QStringLiteral(" process %1 ").arg(first.pid()))) << shown;
        EXPECT_FALSE(second.out.contains("running")) << shown;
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
// appears, the second Ctrl-C arrives as it goes on.
TEST_F(RunDocument, ASecondCtrlCDuringTheSaveSaysWhatWasNotWritten) {
    const QString doc = newDocument("saving.xml", 100, 8, "120#200#0#00:00:00");
    const QString out = dir.filePath("out");
    Orvex run(runArguments(doc, HeadlessRun::channelArgument(ports, 8)) + QStringList{"--out", out});
    ASSERT_TRUE(run.waitForOutput(measuring(8), 120000)) << run.output().toStdString();
    const auto pid = static_cast<pid_t>(run.pid());
    run.signal(SIGINT);

    const auto newFiles = [&] {
        QStringList found;
        for (const QString& name : hiddenFiles(out))
            if (!name.endsWith(".lock")) found << name;
        return found;
    };
    QStringList caught;
    QDeadlineTimer deadline(kEndMs);
    while (caught.isEmpty() && !deadline.hasExpired() && ::kill(pid, 0) == 0) {
        if (newFiles().isEmpty()) {
            QThread::usleep(200);
            continue;
        }
        ::kill(pid, SIGSTOP);
        caught = newFiles();
        if (caught.isEmpty()) ::kill(pid, SIGCONT);
    }
    ASSERT_FALSE(caught.isEmpty()) << "the save was not caught";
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
