// A run whose program stands still (a stalled machine) for longer than the link server keeps a
// channel's records for a client that takes none: the seconds the link dropped are named in the
// output, in the note the run leaves on the result, in the report's head and in `orvex print` of
// the stored document; the stored waveform keeps them apart, and no trumpet window is taken over
// them. The same document as an earlier version stored it prints as it did.
#include "graph/data/CDynamicArray.h"
#include "graph/data/CTrumpetCurve.h"
#include "host/IResultData.h"
#include "host/ITestElement.h"
#include "orvex/TestDocument.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/result/ResultFrame.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/HostProgram.h"
#include "tests/support/HostRunFixture.h"
#include "tests/support/PrintedReport.h"
#include "tests/support/ReportText.h"
#include "tests/support/WidgetAppEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QTime>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <limits>

using Finished = orvex::test::ProgramRun;
using Orvex = orvex::test::ScaledHostProgram;

namespace {

constexpr int kEndMs = 240000;
// Real seconds the program stands still: at the scale of 60, ten analyzer minutes, well past the
// link server's claim lapse (a minute) and the 256 records it then keeps.
constexpr int kStallSeconds = 10;

QRegularExpression measuring(int testChannel) {
    return QRegularExpression(
        QStringLiteral("channel %1  00:0[1-9]:\\d\\d  volume [^\\n]*running\\n").arg(testChannel, 2));
}

const QRegularExpression kLossLine(
    QStringLiteral("(Channel #1[^\\n]*): records from (\\d\\d:\\d\\d:\\d\\d) to (\\d\\d:\\d\\d:\\d\\d) were lost "
                   "at the link"));

int secondsOf(const QString& hms) {
    return QTime(0, 0).secsTo(QTime::fromString(hms, QStringLiteral("HH:mm:ss")));
}

class LinkLossRun : public orvex::test::HostRunFixture<> {
protected:
    void SetUp() override { startOwnAnalyzers(); }
    void TearDown() override { stopAnalyzers(); }

    static std::shared_ptr<OrvexQuelo4::ResultFrame> resultOf(const orvex::app::TestDocument& doc) {
        if (doc.elements().empty()) return nullptr;
        return std::dynamic_pointer_cast<OrvexQuelo4::ResultFrame>(doc.elements().front()->Result());
    }
};

// Every trumpet window's smallest and largest mean, worked out afresh over the stretches of
// measured seconds alone, against what the stored waveform's curve holds.
void expectWindowsOverMeasuredSecondsOnly(const CDynamicArray& wave) {
    const auto curve = wave.TrumpetCurve();
    ASSERT_TRUE(curve);
    const std::vector<float>& samples = wave.SampleArray();
    const auto measured = [&](int64_t k) {
        return k >= 1 && std::none_of(wave.Unmeasured().begin(), wave.Unmeasured().end(),
                                      [&](const auto& s) { return k >= s.first && k <= s.second; });
    };
    for (int i = 1; i <= curve->WindowCount(); ++i) {
        const int count = curve->Window(i)->Count();
        double low = std::numeric_limits<double>::max(), high = std::numeric_limits<double>::lowest();
        for (int64_t end = count; end < wave.Count(); ++end) {
            double sum = 0;
            bool whole = true;
            for (int64_t k = end - count + 1; k <= end && whole; ++k) {
                whole = measured(k);
                sum += samples[static_cast<size_t>(k)];
            }
            if (!whole) continue;
            low = std::min(low, sum / count);
            high = std::max(high, sum / count);
        }
        if (low > high) continue; // no whole window of this span
        const double rate = wave.SetRate();
        EXPECT_NEAR(curve->Window(i)->Min(), 100 * (low - rate) / rate, 0.02) << "window " << i;
        EXPECT_NEAR(curve->Window(i)->Max(), 100 * (high - rate) / rate, 0.02) << "window " << i;
    }
}

TEST_F(LinkLossRun, SecondsTheLinkDroppedWhileTheProgramStoodStillAreNamedAndNeverJudged) {
    const QString doc = newDocument("stall.xml", 100, 1, "120#40#0#00:00:00");
    const QString pdf = dir.filePath("stall.pdf");
    Orvex run(runArguments(doc, QStringLiteral("%1:1=1").arg(ports[0])) + QStringList{"--screenshots"});
    if (!run.waitForOutput(measuring(1), 120000)) {
        const Finished early = run.finish(kEndMs);
        FAIL() << early.out.toStdString() << early.err.toStdString();
    }
    const auto pid = static_cast<pid_t>(run.pid());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    QThread::sleep(kStallSeconds);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    const Finished f = run.finish(kEndMs);
    ASSERT_TRUE(f.status == 0 || f.status == 1) << f.out.toStdString() << f.err.toStdString();

    // For review: the report and the window as the run ended, in build/review/linkloss.
    const QDir review(orvex::test::reviewDir(QStringLiteral("linkloss")));
    for (const QString& kept : QDir(dir.filePath("screenshots")).entryList({"*.png"}))
        orvex::test::writeFileBytes(review.filePath(kept), orvex::test::fileBytes(dir.filePath("screenshots/" + kept)));
    orvex::test::writeFileBytes(review.filePath("stall.pdf"), orvex::test::fileBytes(pdf));

    // The output, under the judgement.
    const auto printed = kLossLine.match(f.out);
    ASSERT_TRUE(printed.hasMatch()) << f.out.toStdString() << f.err.toStdString();
    const QString line = printed.captured(0);
    const int from = secondsOf(printed.captured(2));
    const int to = secondsOf(printed.captured(3));
    // The link kept the newest 256 of the records that came while nobody took them: the rest of
    // ten minutes is lost, and named whole (however long the loaded machine held the program).
    EXPECT_GE(to - from + 1, 200) << line.toStdString();
    EXPECT_TRUE(f.out.contains(QStringLiteral("  ") + line + QLatin1Char('\n'))) << f.out.toStdString();

    // The stored result: the note the run left, the line it gives, the seconds its waveforms keep
    // apart, and trumpet windows over measured seconds only.
    const auto reopened = open(doc);
    const auto result = resultOf(*reopened);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->LinkLossNotes(), QStringList{line});
    EXPECT_TRUE(result->Comment().contains(QStringLiteral("Headless run: ") + line))
        << result->Comment().toStdString();
    const auto store = result->ReturnChannelDataFMKey(QStringLiteral("CHNAME1"));
    ASSERT_TRUE(store && store->WaveData() && store->AVGWaveData());
    using Spans = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(store->WaveData()->Unmeasured(), (Spans{{from, to}}));
    EXPECT_EQ(store->AVGWaveData()->Unmeasured(), (Spans{{from, to}}));
    // Measured on past the gap to its end.
    EXPECT_GT(store->WaveData()->Count(), to + 60);
    expectWindowsOverMeasuredSecondsOnly(*store->WaveData());

    // The report's head, where every reader starts.
    const QString firstPage = orvex::test::pdfPageTexts(pdf).value(0).simplified();
    EXPECT_TRUE(firstPage.contains(line.simplified())) << firstPage.toStdString();

    // `orvex print` of the stored document.
    const QString printedPdf = dir.filePath("printed.pdf");
    const Finished print = orvex({"print", doc, "-o", printedPdf});
    ASSERT_EQ(print.status, 0) << print.err.toStdString();
    EXPECT_TRUE(orvex::test::pdfPageTexts(printedPdf).value(0).simplified().contains(line.simplified()));

    // As a version from before the mark stored it: no line, the report as it printed then.
    QFile file(doc);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(file.readAll());
    file.close();
    ASSERT_TRUE(xml.contains(QStringLiteral("<Unmeasured")));
    xml.remove(QRegularExpression(QStringLiteral("\\s*<Unmeasured[^>]*>")));
    // Nor did the run's note name the seconds.
    xml.remove(QRegularExpression(
        QStringLiteral("(\\n|&#10;|&#xA;)?Headless run: [^<\\n&]*were lost at the link, no figure was taken over them\\.")));
    ASSERT_FALSE(xml.contains(QStringLiteral("lost at the link")));
    const QString earlier = dir.filePath("earlier.xml");
    ASSERT_TRUE(orvex::test::writeFileBytes(earlier, xml.toUtf8()));
    const QString earlierPdf = dir.filePath("earlier.pdf");
    const Finished again = orvex({"print", earlier, "-o", earlierPdf});
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_FALSE(orvex::test::pdfText(earlierPdf).contains(QStringLiteral("lost at the link")));
}

} // namespace
