// Runs of `orvex run` started together on analyzer channels of one analyzer: each channel is
// taken by one run alone, whatever the runs' environment (their temporary folder) says and
// whatever lies in the temporary folder; the runs that find a channel taken send nothing to the
// analyzer and name the run that holds it.
#include "tests/support/HostProgram.h"
#include "tests/support/HostRunFixture.h"
#include "tests/support/PrivateLinkServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>
#include <vector>

using orvex::test::HostProgram;
using orvex::test::ProgramRun;
using orvex::test::ScaledHostProgram;

namespace {

// A run that is to end does so well within this; one that hangs is ended here and fails.
constexpr int kEndMs = 240000;

QRegularExpression measuring(int testChannel) {
    return QRegularExpression(
        QStringLiteral("channel %1  00:0[1-9]:\\d\\d  volume [^\\n]*running\\n").arg(testChannel, 2));
}

class ChannelClaims : public orvex::test::HostRunFixture<> {
protected:
    void SetUp() override { startOwnAnalyzers(); }
    void TearDown() override { stopAnalyzers(); }
};

// Each case starts its runs at one instant, each on its channels of the first analyzer (Flow
// rows far longer than the test waits), every run into a folder of its own. Once every run
// measures or has ended: each run that ended was refused (exit status 3) with "COM3 channel 2 is
// running in another test: orvex process 4711 (a run of ...) holds it", naming another of the
// runs, one of its own channels and that run's document, never as a channel of another program;
// and the analyzer received one configure command of each channel a measuring run holds, and
// none of any other.
//
// The claims used to lie in a folder of the temporary folder ($TMPDIR): two runs with two
// temporary folders both configured and ran the channels, and so did two runs where that folder
// could not be made (a file of its name there, or another user's folder), each taking them
// unlocked; and a refused run among several sometimes read the channel as measuring for another
// program: a run that had read it idle a moment before removed the record of the run that had
// set it measuring since. A run of another link server (another session) cannot reach the
// analyzer's port while a run of this one holds it, and is refused as the port stays in use.
TEST_F(ChannelClaims, OneRunTakesEachChannelAndARefusedRunNamesTheOneThatHolds) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> runs; // each run's analyzer channels (keys)
        enum { OneTemporaryFolder, OwnTemporaryFolders, FileWhereTheLockFolderWas } folder;
        // The last run on a link server of its own, as a run of another session would be.
        bool lastOnAnotherLinkServer = false;
    };
    const Case cases[] = {
        {"two runs, each with a temporary folder of its own", {{1, 2}, {1, 2}}, Case::OwnTemporaryFolders},
        {"two runs, a file where the lock folder was", {{1, 2}, {1, 2}}, Case::FileWhereTheLockFolderWas},
        {"three runs, one on every channel", {{1, 2, 3, 4}, {2}, {3, 4}}, Case::OneTemporaryFolder},
        {"five runs on overlapping channels", {{1, 2}, {2, 3}, {3, 4}, {1}, {4}}, Case::OneTemporaryFolder},
        {"two runs, each on a link server of its own", {{1, 2}, {1, 2}}, Case::OneTemporaryFolder, true},
    };
    const int com = ports.at(0);
    std::map<size_t, QString> documents; // by rows
    for (size_t rows = 1; rows <= 4; ++rows)
        documents[rows] = newDocument(QStringLiteral("rows%1.xml").arg(rows), 100, static_cast<int>(rows),
                                      "120#200#0#00:00:00");
    int caseNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++caseNumber;
        simulator().clearReceived(com);
        const QString oneFolder = dir.filePath(QStringLiteral("tmp%1").arg(caseNumber));
        ASSERT_TRUE(QDir().mkpath(oneFolder));
        if (c.folder == Case::FileWhereTheLockFolderWas) {
            QFile file(oneFolder + QStringLiteral("/orvex-channels-%1").arg(::geteuid()));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        struct Run {
            std::set<int> keys;
            QString document;
            std::unique_ptr<HostProgram> program;
            qint64 pid = 0;
        };
        const QString sessionBus = qEnvironmentVariable("ORVEX_LINK_BUS_NAME");
        std::unique_ptr<PrivateLinkServer> otherLinkServer;
        if (c.lastOnAnotherLinkServer) otherLinkServer = std::make_unique<PrivateLinkServer>(kScale);
        std::vector<Run> runs(c.runs.size());
        for (size_t r = 0; r < runs.size(); ++r) {
            QString channels;
            for (size_t i = 0; i < c.runs[r].size(); ++i)
                channels +=
                    QStringLiteral("%1%2:%3=%4").arg(i ? "," : "").arg(com).arg(c.runs[r][i]).arg(i + 1);
            QString temporary = oneFolder;
            if (c.folder == Case::OwnTemporaryFolders) {
                temporary = oneFolder + QStringLiteral("/run%1").arg(r);
                ASSERT_TRUE(QDir().mkpath(temporary));
            }
            QProcessEnvironment environment = ScaledHostProgram::environment(
                otherLinkServer && r + 1 == runs.size() ? otherLinkServer->busName() : sessionBus);
            environment.insert(QStringLiteral("TMPDIR"), temporary);
            runs[r].keys.insert(c.runs[r].begin(), c.runs[r].end());
            runs[r].document = documents.at(c.runs[r].size());
            const QString out = dir.filePath(QStringLiteral("out%1-%2").arg(caseNumber).arg(r));
            runs[r].program = std::make_unique<HostProgram>(
                runArguments(runs[r].document, channels) + QStringList{"--out", out}, environment);
        }
        for (Run& run : runs)
            run.pid = run.program->pid();

        // Every run measures, or has ended.
        std::vector<bool> measures(runs.size(), false);
        for (QDeadlineTimer deadline(180000); !deadline.hasExpired();) {
            bool settled = true;
            for (size_t r = 0; r < runs.size(); ++r) {
                if (measures[r] || runs[r].program->pid() == 0) continue;
                measures[r] = runs[r].program->waitForOutput(measuring(1), 100);
                settled = settled && (measures[r] || runs[r].program->pid() == 0);
            }
            if (settled) break;
        }
        std::map<int, size_t> holderOf;
        for (size_t r = 0; r < runs.size(); ++r) {
            if (!measures[r]) continue;
            for (int key : runs[r].keys) {
                EXPECT_FALSE(holderOf.count(key)) << "channel " << key << " measures for two runs";
                holderOf[key] = r;
            }
        }
        EXPECT_FALSE(holderOf.empty()) << "no run measures";

        for (size_t r = 0; r < runs.size(); ++r) {
            if (measures[r]) continue;
            const ProgramRun refused = runs[r].program->finish(kEndMs);
            const QString said = refused.out + refused.err;
            const std::string shown = "run " + std::to_string(r) + ":\n" + said.toStdString();
            EXPECT_EQ(refused.status, 3) << shown;
            EXPECT_FALSE(said.contains(QStringLiteral("no run of this system left it so"))) << shown;
            if (c.lastOnAnotherLinkServer) {
                // The link servers do not know of each other's runs: the one that has the port open
                // keeps the other from it, and that one's run ends as the port stays in use.
                static const QRegularExpression inUse(
                    QStringLiteral("could not start: COM\\d+(: Port is currently being used\\.| is in use: "
                                   "another run or program "
                                   "kept it open)"));
                EXPECT_TRUE(said.contains(inUse)) << shown;
                continue;
            }
            static const QRegularExpression named(
                QStringLiteral("COM(\\d+) channel (\\d) is running in another test: orvex process (\\d+) "
                               "\\(a run of ([^)]+)\\) holds it"));
            const auto m = named.match(said);
            ASSERT_TRUE(m.hasMatch()) << shown;
            EXPECT_EQ(m.captured(1).toInt(), com) << shown;
            EXPECT_TRUE(runs[r].keys.count(m.captured(2).toInt())) << shown;
            // Another of the runs, with its document.
            bool another = false;
            for (size_t o = 0; o < runs.size(); ++o)
                another = another || (o != r && runs[o].pid == m.captured(3).toLongLong() &&
                                      runs[o].document == m.captured(4));
            EXPECT_TRUE(another) << shown;
        }

        const QStringList lines = wire(com);
        for (int key = 1; key <= 4; ++key)
            EXPECT_EQ(lines.filter(QStringLiteral("[C%1F,").arg(key)).size(), holderOf.count(key) ? 1 : 0)
                << "channel " << key << ": " << lines.join(' ').toStdString();

        for (size_t r = 0; r < runs.size(); ++r) {
            if (!measures[r]) continue;
            runs[r].program->signal(SIGINT);
            const ProgramRun ended = runs[r].program->finish(kEndMs);
            EXPECT_EQ(ended.status, 130) << ended.out.toStdString() << ended.err.toStdString();
        }
        if (HasFailure()) break;
    }
}

} // namespace
