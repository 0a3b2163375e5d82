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
#include "plugin/foundation/CMeasurement.h"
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
        QStringLiteral("channel %1  00:0[1-9]:\\d\\d  (volume|pressure) [^\\n]*running\\n").arg(testChannel, 2));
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

    // Runs the document on the first analyzer's channel 1 and stands the program still for
    // kStallSeconds once it measures; the run as it ended.
    Finished runWithAStall(const QString& doc, const QStringList& more = {}) {
        Orvex run(runArguments(doc, QStringLiteral("%1:1=1").arg(ports[0])) + more);
        if (!run.waitForOutput(measuring(1), 120000)) {
            const Finished early = run.finish(kEndMs);
            ADD_FAILURE() << early.out.toStdString() << early.err.toStdString();
            return early;
        }
        const auto pid = static_cast<pid_t>(run.pid());
        EXPECT_EQ(::kill(pid, SIGSTOP), 0);
        QThread::sleep(kStallSeconds);
        EXPECT_EQ(::kill(pid, SIGCONT), 0);
        return run.finish(kEndMs);
    }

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
    const Finished f = runWithAStall(doc, {"--screenshots"});
    if (HasFailure()) return;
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
    // The program's standstill is said on the analyzer's clock, with the same seconds lost and
    // those after them taken in: no line says everything was taken in.
    const QRegularExpression stoodStill(
        QStringLiteral("Note: orvex stood still for \\d+ s of real time, while the analyzers measured from "
                       "\\d\\d:\\d\\d:\\d\\d to \\d\\d:\\d\\d:\\d\\d of their clock: records from %1 to %2 were lost at "
                       "the link, and those from \\d\\d:\\d\\d:\\d\\d to \\d\\d:\\d\\d:\\d\\d were taken in\n")
            .arg(printed.captured(2), printed.captured(3)));
    EXPECT_TRUE(f.out.contains(stoodStill)) << f.out.toStdString();
    EXPECT_FALSE(f.out.contains(QStringLiteral("every record of them was taken in"))) << f.out.toStdString();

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
    // Nor did the run's note name the seconds, nor its line of the program standing still.
    xml.remove(QRegularExpression(
        QStringLiteral("(\\n|&#10;|&#xA;)?Headless run: [^<\\n&]*were lost at the link, no figure was taken over them\\.")));
    xml.remove(QRegularExpression(QStringLiteral("(\\n|&#10;|&#xA;)?Headless run: Orvex stood still [^<\\n&]*\\.")));
    ASSERT_FALSE(xml.contains(QStringLiteral("lost at the link")));
    const QString earlier = dir.filePath("earlier.xml");
    ASSERT_TRUE(orvex::test::writeFileBytes(earlier, xml.toUtf8()));
    const QString earlierPdf = dir.filePath("earlier.pdf");
    const Finished again = orvex({"print", earlier, "-o", earlierPdf});
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_FALSE(orvex::test::pdfText(earlierPdf).contains(QStringLiteral("lost at the link")));
}

// The same stall in a PCA run (inside a bolus), a Dual Flow run (in its primary phase) and an
// Occlusion run: the seconds are named in the output, the report's head and `orvex print`, the
// document holds them unmeasured, and every figure that would be taken over them is left not
// judged, saying why in the report: the bolus under way at the stall (its block, and the bolus
// averages, none being left), the Dual Flow phase, the occlusion's peak. The PCA basal rate
// leaves the bolus's seconds out, the gap with them, and is judged. Before, a PCA run named
// nothing, and listed the bolus with a duration, rate and volume taken over the gap, judged.
struct StallCase {
    const char* name;
    int type;
    const char* row;
    QStringList simulator; // the simulated pumps
    QStringList run;       // more arguments of `orvex run`
    // Rows by code and what follows the channel's suffix in their keys ("MEBN|1": the header of
    // bolus 1).
    QStringList notJudged;
    QStringList judged;
};

void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkLossOfEveryType : public LinkLossRun, public ::testing::WithParamInterface<StallCase> {
protected:
    void SetUp() override { startOwnAnalyzers(GetParam().simulator); }
};

TEST_P(LinkLossOfEveryType, TheSecondsAreNamedAndNoFigureOverThemIsJudged) {
    const StallCase& c = GetParam();
    const QString doc = newDocument(QStringLiteral("%1.xml").arg(c.name), c.type, 1, c.row);
    const Finished f = runWithAStall(doc, c.run);
    if (HasFailure()) return;
    const std::string shown = f.out.toStdString() + f.err.toStdString();
    ASSERT_TRUE(f.status == 0 || f.status == 1) << shown;
    const auto printed = kLossLine.match(f.out);
    ASSERT_TRUE(printed.hasMatch()) << shown;
    const QString line = printed.captured(0);
    const int from = secondsOf(printed.captured(2));
    const int to = secondsOf(printed.captured(3));

    const auto reopened = open(doc);
    const auto result = resultOf(*reopened);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->LinkLossNotes(), QStringList{line});
    const auto store = result->ReturnChannelDataFMKey(QStringLiteral("CHNAME1"));
    ASSERT_TRUE(store && store->WaveData());
    using Spans = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(store->WaveData()->Unmeasured(), (Spans{{from, to}}));
    const QString why = QStringLiteral("not judged: ") + printed.captured(0).section(QStringLiteral(": "), 1);
    const QString suffix = store->ChannelKey().mid(6);
    const auto rowOf = [&](const QString& code) {
        return store->MeasurementData(code.section('|', 0, 0) + suffix + code.section('|', 1), false);
    };
    // Where the stall fell, for the rows that depend on it: the PCA bolus demanded at 20 s lasts
    // 360 s; the Dual Flow run changes its rate where the waveform says.
    if (c.type == 400) {
        ASSERT_LT(from, 20 + 360) << "the stall came after the bolus\n" << shown;
    }
    if (c.type == 300) {
        ASSERT_GT(store->WaveData()->RateChangedAt(), to + 1) << "the stall reached the change\n" << shown;
    }
    for (const QString& code : c.notJudged) {
        const auto m = rowOf(code);
        ASSERT_TRUE(m) << code.toStdString();
        EXPECT_EQ(m->Status(), 0) << code.toStdString();
        const QString instead = result->TextInsteadOfValue(*store, *m);
        const QString text = instead.isEmpty() ? m->StoredValue().toString() : instead;
        EXPECT_TRUE(text == why || text == QLatin1String("not judged")) << code.toStdString() << ": " << text.toStdString();
    }
    for (const QString& code : c.judged) {
        const auto m = rowOf(code);
        ASSERT_TRUE(m) << code.toStdString();
        EXPECT_TRUE(m->Status() == 1 || m->Status() == 2) << code.toStdString() << ": " << m->Status();
    }
    // The PCA pump's basal rate (60 ml/h, noise 1 %) on the seconds measured outside the bolus.
    if (c.type == 400) {
        EXPECT_NEAR(rowOf("MEBFR|")->StoredValue().toDouble(), 60, 3);
    }

    // The report of the run and `orvex print` of the document: the line in the head, and the rows
    // saying why.
    const QString printedPdf = dir.filePath(QStringLiteral("%1-printed.pdf").arg(c.name));
    const Finished print = orvex({"print", doc, "-o", printedPdf});
    ASSERT_EQ(print.status, 0) << print.err.toStdString();
    for (const QString& pdf : {doc.chopped(4) + ".pdf", printedPdf}) {
        const QStringList pages = orvex::test::pdfPageTexts(pdf);
        EXPECT_TRUE(pages.value(0).simplified().contains(line.simplified())) << pdf.toStdString();
        EXPECT_TRUE(pages.join(' ').simplified().contains(QStringLiteral("not judged"))) << pdf.toStdString();
    }
    const QDir review(orvex::test::reviewDir(QStringLiteral("linkloss")));
    orvex::test::writeFileBytes(review.filePath(QStringLiteral("%1.pdf").arg(c.name)),
                                orvex::test::fileBytes(doc.chopped(4) + ".pdf"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Stalls, LinkLossOfEveryType,
    ::testing::Values(
        // 60 ml/h basal, one bolus of 30 ml at 300 ml/h (360 s) demanded at 20 s, until 45 ml.
        StallCase{"Pca", 400, "0#60#01:00#45#30#0#0#00:00:00",
                  {"--pca-basal-rate", "60", "--pca-bolus-volume", "30"}, {"--trigger", "20"},
                  {"MEBN|1", "MEB-D|1", "MEB-AVFR|1", "MEB-V|1", "MEBD|", "MEBAVFR|", "MEBV|"}, {"MEBFR|"}},
        // 60 ml/h for 12 ml (720 s), then 120 ml/h for 2 ml.
        StallCase{"DualFlow", 300, "60#120#12#2#0#00:00:00",
                  {"--dual-primary-volume", "12", "--dual-secondary-rate", "120"}, {},
                  {"DPFR|", "DPVOL|"}, {"DSFR|", "DSVOL|", "OERR|"}},
        // The pressure rises half a mmHg a second against the closed line, to its limit at 600.
        StallCase{"Occlusion", 200, "100", {"--occlusion-rise", "0.5"}, {}, {"PKPR|", "TIMPEAK|"}, {}}),
    [](const ::testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
