// A channel's end is placed once, on the analyzer's seconds, however late `orvex` reads it: `orvex
// run` stopped (as Ctrl-Z stops it) across a channel's stop rule, within what the link server
// keeps, while the simulated analyzer goes on. An air bubble the analyzer sends after the
// channel's volume was met is not the channel's end: a correct pump passes, and the bubble is
// named as what came after. A PCA bolus demand whose second came during the standstill is never
// pressed after the channel's end: the pump gets no trigger after it, and the run says why the
// demand was not given.
#include "tests/support/HostProgram.h"
#include "tests/support/SimulatorSuite.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Five of the analyzer's seconds a real second: a standstill of a hundred seconds of the
// analyzer's clock takes twenty real ones, and half a real second is two and a half of its
// seconds, well inside the margins below.
constexpr double kScale = 5;

QProcessEnvironment environment() {
    QProcessEnvironment env;
    env.insert(QStringLiteral("ORVEX_TIME_SCALE"), QString::number(kScale));
    return env;
}

class ChannelEndRun : public orvex::test::SimulatorSuite<> {
protected:
    // A Flow pump at its set rate and a PCA pump at 60 ml/h of basal flow, without noise: the
    // second each meets its volume is known.
    static void SetUpTestSuite() {
        startAnalyzers(2, kScale, {"--noise", "0", "--pca-basal-rate", "60", "--pca-bolus-volume", "0.5"});
    }

    // Waits until the analyzer's channel 1 on `com` has sent `records` records (its seconds).
    bool waitForRecords(int com, qint64 records, int realMs) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < realMs) {
            if (orvex::test::SimulatorFixture::recordsSent(simulator().channelInfo(com, 1)) >= records)
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // A new document of the type with one channel row; with `limited`, the volume row's limits 5 %
    // either side of the row's volume.
    QString document(const QString& name, int type, const QString& row, const QString& limited = QString()) {
        const QString doc = dir.filePath(name);
        const auto made = orvex::test::HostProgram({"new", "--type", QString::number(type), "--channels", "1",
                                                    "--row", row, "-o", doc},
                                                   environment())
                              .finish();
        EXPECT_EQ(made.status, 0) << made.err.toStdString();
        if (limited.isEmpty()) return doc;
        QFile file(doc);
        if (!file.open(QIODevice::ReadOnly)) return doc;
        QString xml = QString::fromUtf8(file.readAll());
        file.close();
        const QRegularExpression limit(QStringLiteral("<Limit Key=\"%1\" Unit=\"ml\"[^>]*/>").arg(limited));
        EXPECT_TRUE(xml.contains(limit)) << limited.toStdString();
        xml.replace(limit, QStringLiteral("<Limit Key=\"%1\" Unit=\"ml\" Expression=\"X+(X*Y%)\" High=\"5\" "
                                          "Low=\"-5\" />")
                               .arg(limited));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(xml.toUtf8());
        return doc;
    }

    QTemporaryDir dir;
};

// 120 ml/h to 5 ml: the volume is met in second 150. `orvex` is stopped from second 120 on; the
// pump's air bubble comes ten seconds after the volume, and `orvex` runs again some seconds later:
// the pass after the standstill holds the volume's second and the bubble's.
TEST_F(ChannelEndRun, AnAirBubbleAfterTheVolumeReadLateIsNotTheChannelsEnd) {
    const int com = comPorts().at(0);
    const QString doc = document("flow.xml", 100, "120#5#0#00:00:00", "VOL");
    if (HasFailure()) return;
    orvex::test::HostProgram run({"run", doc, "--ports", QString::number(com), "--channels",
                                  QStringLiteral("%1:1=1").arg(com), "--out", dir.filePath("flow-out")},
                                 environment());
    ASSERT_TRUE(waitForRecords(com, 120, 120000)) << run.output().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(run.pid()), SIGSTOP), 0);
    const bool reached = waitForRecords(com, 160, 60000);
    const bool sent = reached && simulator().injectEvent(com, 1, 'b');
    // Two real seconds: ten of the analyzer's, the bubble's record among them.
    QThread::msleep(2000);
    ASSERT_EQ(::kill(static_cast<pid_t>(run.pid()), SIGCONT), 0);
    ASSERT_TRUE(reached && sent);
    const auto f = run.finish(300000);
    const std::string all = (f.out + f.err).toStdString();

    // Judged on its volume: a correct pump passes; nothing says the bubble stopped it.
    EXPECT_EQ(f.status, 0) << all;
    EXPECT_TRUE(f.out.contains(QStringLiteral("Element 1 (Flow test): Passed\n"))) << all;
    EXPECT_FALSE(f.out.contains(QStringLiteral("stopped by an air bubble"))) << all;
    const QRegularExpression met(QStringLiteral("channel 1 reached its volume in second (\\d+) "));
    const auto metAt = met.match(f.out);
    ASSERT_TRUE(metAt.hasMatch()) << all;
    EXPECT_NEAR(metAt.captured(1).toInt(), 150, 1) << all;
    // Named beside the verdict as what came after the end.
    const QRegularExpression after(
        QStringLiteral(
            "channel 1 reported an air bubble in second (\\d+) \\(\\d\\d:\\d\\d:\\d\\d\\), after the "
            "channel's end in second %1 \\(its volume reached\\): it is not the channel's end\n")
            .arg(metAt.captured(1)));
    const auto bubble = after.match(f.out);
    ASSERT_TRUE(bubble.hasMatch()) << all;
    EXPECT_GE(bubble.captured(1).toInt(), 160) << all;
}

// A PCA channel of 60 ml/h of basal flow to a total of 3 ml: met in second 180. `orvex` is stopped
// from second 130 to about 240, and demands are asked for seconds 150 (before the end, though a
// press could come only after the standstill, after it) and 200 (after it): neither is pressed,
// each is named with why, and the pump gets no trigger at all.
TEST_F(ChannelEndRun, NoDemandIsPressedAfterTheChannelsEndReadLate) {
    const int com = comPorts().at(1);
    const QString doc = document("pca.xml", 400, "0#60#00:10#3#0.5#0#0#00:00:00");
    if (HasFailure()) return;
    ASSERT_TRUE(simulator().clearReceived(com));
    orvex::test::HostProgram run({"run", doc, "--ports", QString::number(com), "--channels",
                                  QStringLiteral("%1:1=1").arg(com), "--trigger", "150,200", "--out",
                                  dir.filePath("pca-out")},
                                 environment());
    ASSERT_TRUE(waitForRecords(com, 130, 120000)) << run.output().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(run.pid()), SIGSTOP), 0);
    const bool reached = waitForRecords(com, 240, 60000);
    ASSERT_EQ(::kill(static_cast<pid_t>(run.pid()), SIGCONT), 0);
    ASSERT_TRUE(reached);
    const auto f = run.finish(300000);
    const std::string all = (f.out + f.err).toStdString();

    const QRegularExpression met(QStringLiteral("channel 1 reached its volume in second (\\d+) "));
    const auto metAt = met.match(f.out);
    ASSERT_TRUE(metAt.hasMatch()) << all;
    EXPECT_NEAR(metAt.captured(1).toInt(), 180, 2) << all;
    // The demand of 150 s came before the end: its second passed while the program stood still.
    // That of 200 s came after it, and also passed meanwhile: either says why truly.
    const QString meanwhile = QStringLiteral(
        "Note: the bolus demand at %1 s was not given: the channel's run (had ended|ended in second \\d+)"
        "( \\(volume reached\\))? before the run could give it: the run fell behind, and its second had "
        "passed\n");
    EXPECT_TRUE(QRegularExpression(meanwhile.arg(150)).match(f.out).hasMatch()) << all;
    EXPECT_TRUE(QRegularExpression(meanwhile.arg(200)).match(f.out).hasMatch() ||
                f.out.contains(QStringLiteral("Note: the bolus demand at 200 s was not given: channel 1 had "
                                              "ended before its second came (volume reached)\n")))
        << all;
    EXPECT_FALSE(f.out.contains(QStringLiteral("given in second"))) << all;
    // Nothing reached the pump after its end: no trigger at all.
    for (const auto& line : simulator().received(com))
        EXPECT_FALSE(line.line.contains(QStringLiteral("PCATRIG"))) << line.line.toStdString() << "\n" << all;
}

} // namespace
