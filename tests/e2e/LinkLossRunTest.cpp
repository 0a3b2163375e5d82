// A run whose program stands still (a stalled machine) for longer than the link server keeps a
// channel's records for a client that takes none: the seconds the link dropped are named in the
// output, in the note the run leaves on the result, in the report's head and in `orvex print` of
// the stored document; the stored waveform keeps them apart, and no trumpet window is taken over
// them, and the graphs, the window's and the report's, draw them as a gap. The same document as
// an earlier version stored it prints as it did.
#include "graph/data/CDynamicArray.h"
#include "graph/data/CGraphScale.h"
#include "graph/data/CGraphSettings.h"
#include "graph/data/CTrumpetCurve.h"
#include "graph/print/CPrinterCoordinates.h"
#include "graph/ui/XGraph.h"
#include "host/IResultData.h"
#include "host/ILimit.h"
#include "host/ILimitData.h"
#include "host/IStandard.h"
#include "host/IStandards.h"
#include "host/ITestElement.h"
#include "orvex/TestDocument.h"
#include "platform/plot/PlotControl.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/result/ResultFrame.h"
#include "tests/graph/print/RecordingReport.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/HostProgram.h"
#include "tests/support/HostRunFixture.h"
#include "tests/support/PrintedReport.h"
#include "tests/support/ReportText.h"
#include "tests/support/WidgetAppEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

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
    // kStallSeconds once it measures, doing `meanwhile` while it stands; the run as it ended
    // (ended here after `endMs` more).
    Finished runWithAStall(const QString& doc, const QStringList& more = {},
                           const std::function<void()>& meanwhile = {}, int endMs = kEndMs) {
        Orvex run(runArguments(doc, QStringLiteral("%1:1=1").arg(ports[0])) + more);
        if (!run.waitForOutput(measuring(1), 120000)) {
            const Finished early = run.finish(kEndMs);
            ADD_FAILURE() << early.out.toStdString() << early.err.toStdString();
            return early;
        }
        const auto pid = static_cast<pid_t>(run.pid());
        EXPECT_EQ(::kill(pid, SIGSTOP), 0);
        QElapsedTimer stood;
        stood.start();
        if (meanwhile) meanwhile();
        QThread::msleep(
            static_cast<unsigned long>(std::max<qint64>(0, kStallSeconds * 1000 - stood.elapsed())));
        EXPECT_EQ(::kill(pid, SIGCONT), 0);
        return run.finish(endMs);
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
    // The lost seconds, and in a flow waveform the second after them, whose flow is over the
    // whole gap.
    const auto measured = [&](int64_t k) {
        return k >= 1 && std::none_of(wave.Gaps().begin(), wave.Gaps().end(),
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

// The lost seconds from..to, and in a flow waveform the second after them (its record's flow is
// over the whole gap), are a gap in the graphs: the window's panel draws no value in them and no
// line across them, and no line of the report's graph crosses them; the measured seconds either
// side are drawn.
void expectGraphsLeaveAGap(const std::shared_ptr<CDynamicArray>& wave, int from, int to) {
    const bool pressure = wave->WaveformType() == 1;
    const int end = pressure ? to : to + 1;
    ASSERT_EQ(wave->Gaps(), (std::vector<std::pair<int32_t, int32_t>>{{from, end}}));

    // The report's graph: the lines handed to the page inside the plot area (the box starts where
    // the recorder stands, 2000).
    ASSERT_TRUE(wave->FlowCurveOnReport());
    auto report = std::make_shared<RecordingReport>();
    PrintReportOptions o;
    o.blnOcclTest = pressure;
    o.lCurveType = pressure ? 1 : 0;
    o.sChannelName = QStringLiteral("Ch 1");
    wave->PrintReport(report, nullptr, o);
    const long top = 2000 + 280;
    const TPrintRect area{1694 + 980, int32_t(top + 560), 9652 - 560, int32_t(top + 3360 - 700)};
    const CGraphScale& scale = wave->GraphSettings()->FlowScale();
    CPrinterCoordinates coords;
    coords.SetPageRect(area);
    coords.SetDataRect(scale.Xmin, scale.Ymin, scale.Xmax, scale.Ymax);
    coords.Calculate(1);
    const long left = coords.MapX(float(from - 1));
    const long right = coords.MapX(float(end + 1));
    int before = 0, after = 0;
    for (const RecordingReport::Drawn& l : report->lines) {
        if (l.style != 0 || std::min(l.y1, l.y2) <= area.Top || std::max(l.y1, l.y2) >= area.Bottom - 60 ||
            std::min(l.x1, l.x2) <= area.Left + 60 || std::max(l.x1, l.x2) > area.Right)
            continue;
        EXPECT_FALSE(std::max(l.x1, l.x2) > left && std::min(l.x1, l.x2) < right)
            << "a printed line over the lost seconds: " << l.x1 << "," << l.y1 << " to " << l.x2 << ","
            << l.y2 << " (the gap lies between " << left << " and " << right << ")";
        before += std::max(l.x1, l.x2) <= left;
        after += std::min(l.x1, l.x2) >= right;
    }
    EXPECT_GT(before, 0) << "the measured seconds before the gap are printed";
    EXPECT_GT(after, 0) << "the measured seconds after the gap are printed";

    // The window's panel on the stored waveform.
    XGraph panel;
    panel.Initialize(egtFlowTime, wave, pressure ? "20526::Pressure vs Time" : "29536::Flow vs Time");
    orvex::PlotChannel& trace = panel.Plot()->Channel(0);
    bool joined = false;
    double last = 0;
    int drawnBefore = 0, drawnAfter = 0;
    for (int i = 0; i < trace.Count(); ++i) {
        const double x = trace.X(i);
        if (std::isnan(trace.Y(i))) {
            joined = false;
            continue;
        }
        EXPECT_FALSE(x >= from && x <= end) << "a value drawn at " << x;
        EXPECT_FALSE(joined && last < from && x > end) << "a line drawn from " << last << " to " << x;
        drawnBefore += x < from;
        drawnAfter += x > end;
        joined = true;
        last = x;
    }
    EXPECT_GT(drawnBefore, 0);
    EXPECT_GT(drawnAfter, 0);
    EXPECT_GE(panel.Plot()->XAxis(0).Span(), wave->Count()) << "the time axis reaches the end of the run";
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
    // those after them taken in (and those before them, where a pass read the first records of
    // the standstill before the link began to drop): no line says everything was taken in.
    const QRegularExpression stoodStill(
        QStringLiteral("Note: orvex stood still for \\d+ s of real time, while the analyzers measured from "
                       "\\d\\d:\\d\\d:\\d\\d to \\d\\d:\\d\\d:\\d\\d of their clock: records from %1 to %2 were lost at "
                       "the link, and those from (\\d\\d:\\d\\d:\\d\\d to \\d\\d:\\d\\d:\\d\\d and from )?"
                       "\\d\\d:\\d\\d:\\d\\d to \\d\\d:\\d\\d:\\d\\d were taken in\n")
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
    expectGraphsLeaveAGap(store->WaveData(), from, to);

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

// An Occlusion run whose pump alarmed while the program stood still and whose over-pressure record
// the link would have dropped with the other records of the standstill: the link keeps that one
// record between the lines it names as lost, so the run ends in the second the pump alarmed, as
// it would have on time, instead of measuring for ever a channel whose pump stopped long ago.
class OverPressureInAStall : public LinkLossRun {
protected:
    // 2 mmHg a second against the closed line: the pump alarms at 600 mmHg in its second 300,
    // well inside the ten analyzer minutes the program stands still from its first minute on.
    void SetUp() override { startOwnAnalyzers({"--occlusion-rise", "2"}); }
};

TEST_F(OverPressureInAStall, TheRunEndsInTheSecondThePumpAlarmed) {
    const QString doc = newDocument("overpressure.xml", 200, 1, "100");
    const Finished f = runWithAStall(doc);
    if (HasFailure()) return;
    const std::string shown = f.out.toStdString() + f.err.toStdString();
    // Ended by itself, on the over pressure; the peak could have come in the seconds nobody saw,
    // so no verdict is given on it, and the run has none (exit status 7).
    ASSERT_EQ(f.status, 7) << shown;
    EXPECT_TRUE(f.out.contains(QStringLiteral("Element 1 (Occlusion Pressure test): Not judged\n"))) << shown;
    EXPECT_TRUE(f.err.contains(QStringLiteral("channel 1 stopped: over pressure detected")) ||
                f.out.contains(QStringLiteral("channel 1 stopped: over pressure detected")))
        << shown;
    // The seconds before the alarm's record were lost at the link, and named.
    const auto printed = kLossLine.match(f.out);
    ASSERT_TRUE(printed.hasMatch()) << shown;
    EXPECT_EQ(printed.captured(3), QStringLiteral("00:04:59")) << shown;

    const auto reopened = open(doc);
    const auto result = resultOf(*reopened);
    ASSERT_TRUE(result);
    const auto store = result->ReturnChannelDataFMKey(QStringLiteral("CHNAME1"));
    ASSERT_TRUE(store && store->WaveData());
    // The pressure curve ends at the alarm's record, second 300, at the pressure that passed the
    // limit; nothing after it was taken in.
    EXPECT_EQ(store->WaveData()->Count(), 301) << shown;
    EXPECT_FLOAT_EQ(store->WaveData()->SampleArray().at(300), 600) << shown;
    ASSERT_EQ(store->WaveData()->Unmeasured().size(), 1u) << shown;
    EXPECT_EQ(store->WaveData()->Unmeasured().front().second, 299) << shown;
    // Named as the alarm the run read late, under the judgement and in the stored result.
    const QStringList late = result->LateStopNotes();
    ASSERT_EQ(late.size(), 1) << shown;
    EXPECT_TRUE(late.front().startsWith(QStringLiteral("channel 1 reported an over pressure in second 300 "
                                                       "(00:05:00) while the program stood still")))
        << late.front().toStdString();
    EXPECT_TRUE(f.out.contains(QStringLiteral("  ") + late.front() + QLatin1Char('\n'))) << shown;
}

// Alarms among the lines the link dropped while the program stood still, sent on request a real
// second apart from a second into the standstill on (the analyzer's first minutes of it, which
// the link drops): the link keeps the first line of each alarm letter, whatever the test, and
// the run acts on the first its test acts on, in its own second. Before, the link kept the first
// line of any alarm letter alone: an air bubble (no event in an Occlusion test) kept before the
// over pressure left an Occlusion run measuring until it was killed, and an over pressure kept
// before an air bubble let a Flow run pass that its pump's bubble had stopped. The seconds lost
// before the alarm are named and stored, and the alarm is named at its own second (it was named
// at the last second before the lost ones, and those were named nowhere).
class AlarmsInAStall : public LinkLossRun {
protected:
    // An Occlusion pump alarms at 600 mmHg in its second 300, inside the lines the link drops (a
    // progress line of the first minute or two starts the standstill, and the link keeps its last
    // 256 records of ten minutes).
    void SetUp() override { startOwnAnalyzers({"--occlusion-rise", "2"}); }

    // A run that does not end by itself once it goes on is ended here this long after.
    static constexpr int kEndAfterMs = 90000;

    Finished runWithAlarms(const QString& doc, const std::vector<char>& letters) {
        return runWithAStall(
            doc, {},
            [&] {
                for (char letter : letters) {
                    QThread::msleep(1000);
                    EXPECT_TRUE(simulator().injectEvent(ports[0], 1, letter)) << letter;
                }
            },
            kEndAfterMs);
    }

    static QString hms(int seconds) {
        return QTime(0, 0).addSecs(seconds).toString(QStringLiteral("HH:mm:ss"));
    }

    // The channel's lost spans as the stored waveform keeps them.
    using Spans = std::vector<std::pair<int32_t, int32_t>>;
    static Spans lostOf(const OrvexQuelo4::ResultFrame& result) {
        const auto store = result.ReturnChannelDataFMKey(QStringLiteral("CHNAME1"));
        return store && store->WaveData() ? store->WaveData()->Unmeasured() : Spans{};
    }
};

TEST_F(AlarmsInAStall, AnOcclusionRunEndsByItsOverPressureAfterAnAirBubbleItDoesNotActOn) {
    const QString doc = newDocument("bubble-then-overpressure.xml", 200, 1, "100");
    const Finished f = runWithAlarms(doc, {'b'});
    if (HasFailure()) return;
    const std::string shown = f.out.toStdString() + f.err.toStdString();
    // Ended by itself; its peak may have come in the lost seconds, and the run has no verdict.
    ASSERT_EQ(f.status, 7) << shown;
    EXPECT_TRUE((f.out + f.err).contains(QStringLiteral("channel 1 stopped: over pressure detected")))
        << shown;

    const auto reopened = open(doc);
    const auto result = resultOf(*reopened);
    ASSERT_TRUE(result);
    const QStringList late = result->LateStopNotes();
    ASSERT_EQ(late.size(), 1) << shown;
    EXPECT_TRUE(late.front().startsWith(
        QStringLiteral("channel 1 reported an over pressure in second 300 (00:05:00)")))
        << late.front().toStdString();
    const auto store = result->ReturnChannelDataFMKey(QStringLiteral("CHNAME1"));
    ASSERT_TRUE(store && store->WaveData());
    // The pressure curve ends at the alarm's record; the air bubble's record, a reading like any
    // in this test, stands measured between the two spans lost around it.
    EXPECT_EQ(store->WaveData()->Count(), 301) << shown;
    EXPECT_FLOAT_EQ(store->WaveData()->SampleArray().at(300), 600) << shown;
    const Spans lost = lostOf(*result);
    ASSERT_EQ(lost.size(), 2u) << shown;
    EXPECT_EQ(lost[1].first, lost[0].second + 2) << shown;
    EXPECT_EQ(lost[1].second, 299) << shown;
    EXPECT_EQ(result->LinkLossNotes(),
              QStringList{QStringLiteral(
                              "Channel #1 SN #00011: records from %1 to %2 and from %3 to 00:04:59 were lost "
                              "at the link")
                              .arg(hms(lost[0].first), hms(lost[0].second), hms(lost[1].first))})
        << shown;
}

// A Flow run whose pump sent an air bubble among the dropped lines, alone or after an over
// pressure (no event in a Flow test): failed for the air bubble, named at its own second, the
// seconds lost before it named and stored, and the standstill said with them.
class AirBubbleInAStall : public AlarmsInAStall, public ::testing::WithParamInterface<std::vector<char>> {};

TEST_P(AirBubbleInAStall, FailsTheRunAtItsOwnSecond) {
    const std::vector<char>& letters = GetParam();
    const QString doc =
        newDocument(QStringLiteral("bubble-%1.xml").arg(letters.size()), 100, 1, "120#40#0#00:00:00");
    const Finished f = runWithAlarms(doc, letters);
    if (HasFailure()) return;
    const std::string shown = f.out.toStdString() + f.err.toStdString();
    EXPECT_EQ(f.status, 1) << shown;
    EXPECT_TRUE(f.out.contains(QStringLiteral("Element 1 (Flow test): Failed\n"))) << shown;

    const auto reopened = open(doc);
    const auto result = resultOf(*reopened);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Status(), 2);
    // The second the bubble came in, as the run read it.
    const QStringList late = result->LateStopNotes();
    ASSERT_EQ(late.size(), 1) << shown;
    const auto read =
        QRegularExpression(QStringLiteral("^channel 1 reported an air bubble in second (\\d+) "))
            .match(late.front());
    ASSERT_TRUE(read.hasMatch()) << late.front().toStdString();
    const int bubble = read.captured(1).toInt();
    // The seconds before it were lost (and, after an over pressure kept, those before that), and
    // are stored and named.
    const Spans lost = lostOf(*result);
    ASSERT_EQ(lost.size(), letters.size()) << shown;
    EXPECT_EQ(lost.back().second, bubble - 1) << shown;
    const auto store = result->ReturnChannelDataFMKey(QStringLiteral("CHNAME1"));
    ASSERT_TRUE(store && store->WaveData());
    const int lastReading = store->WaveData()->Count() - 1;
    if (letters.size() == 2)
        EXPECT_EQ(lastReading, lost[0].second + 1) << "the over pressure's record, a reading";
    else
        EXPECT_LT(lastReading, lost[0].first) << shown;
    const QStringList lossNotes = result->LinkLossNotes();
    ASSERT_EQ(lossNotes.size(), 1) << shown;
    EXPECT_TRUE(
        lossNotes.front().endsWith(QStringLiteral(" to %1 were lost at the link").arg(hms(bubble - 1))))
        << lossNotes.front().toStdString();
    EXPECT_TRUE(f.out.contains(QStringLiteral("  ") + lossNotes.front() + QLatin1Char('\n'))) << shown;

    // The alarm's line, under the judgement and in the stored result, says the bubble's second,
    // and the volume with the second of the last reading it was measured at.
    const QString said =
        QStringLiteral("stopped by an air bubble: Channel #1 SN #00011 at %1 (").arg(hms(bubble));
    const QStringList notes = result->ChannelNotes();
    ASSERT_EQ(notes.size(), 1) << shown;
    EXPECT_TRUE(notes.front().startsWith(said)) << notes.front().toStdString();
    EXPECT_TRUE(notes.front().contains(QStringLiteral("by its last reading, at %1)").arg(hms(lastReading))))
        << notes.front().toStdString();
    EXPECT_TRUE(f.out.contains(QStringLiteral("  ") + notes.front() + QLatin1Char('\n'))) << shown;

    // The standstill names the lost seconds up to the bubble, the bubble's record taken in, and
    // the seconds after it, to the one the run read it in, apart (it ended at the bubble, "those
    // ... were taken in", beside a late-stop line that named the channel stopped far later).
    EXPECT_FALSE(f.out.contains(QStringLiteral("no record came meanwhile"))) << shown;
    const auto stood =
        QRegularExpression(
            QStringLiteral(
                "Note: orvex stood still for \\d+ s of real time, while the analyzers "
                "measured from [^\\n]* to (\\d\\d:\\d\\d:\\d\\d) of their clock: [^\\n]* to %1 "
                "were lost at the link, and th[^\\n]*of %2 w[^\\n]* taken in, and those from %3 to "
                "\\1 came after the channel's stop in second %4 and are not judged\n")
                .arg(hms(bubble - 1), hms(bubble), hms(bubble + 1))
                .arg(bubble))
            .match(f.out);
    ASSERT_TRUE(stood.hasMatch()) << shown;
    const auto stoppedAfter =
        QRegularExpression(QStringLiteral("stopped after second (\\d+)")).match(late.front());
    ASSERT_TRUE(stoppedAfter.hasMatch()) << late.front().toStdString();
    EXPECT_EQ(hms(stoppedAfter.captured(1).toInt()), stood.captured(1)) << shown;
}

INSTANTIATE_TEST_SUITE_P(Alarms, AirBubbleInAStall,
                         ::testing::Values(std::vector<char>{'b'}, std::vector<char>{'o', 'b'}),
                         [](const ::testing::TestParamInfo<std::vector<char>>& info) {
                             return info.param.size() == 1 ? std::string("Alone")
                                                           : std::string("AfterAnOverPressure");
                         });

// The same stall in a PCA run (inside a bolus), Dual Flow runs (in the primary phase, and across
// the change of rate) and Occlusion runs: the seconds are named in the output, the report's head
// and `orvex print`, the document holds them unmeasured, and every figure the lost seconds could
// have made pass or fail is left not judged, saying why in the report: the bolus under way at
// the stall (its block, and the bolus averages, none being left), both Dual Flow phases where
// the change of rate fell in the stall, the occlusion's peak. A figure that fails whatever the
// lost seconds held fails: an occlusion's peak measured above its high limit. The PCA basal rate
// leaves the bolus's seconds out, the gap with them, and is judged; so are the Dual Flow phases
// whose ends were measured, from the analyzer's running volume. Before, a PCA run named nothing,
// and listed the bolus with a duration, rate and volume taken over the gap, judged.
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
    // Rows over the lost seconds that fail whatever they held: the run fails on them.
    QStringList failed = {};
    // Limits set in the document's standard before the run: the limit's key, its high and low
    // (none: that side left as it is).
    struct Limit {
        const char* key;
        std::optional<float> high;
        std::optional<float> low;
    };
    std::vector<Limit> limits = {};
    // The Dual Flow run's change of rate falls in the lost seconds (else after them).
    bool changeInTheStall = false;
    // The channel's stop rule met in the lost seconds: "volume" or "stop time" (none: not).
    const char* stopBy = nullptr;
};

void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkLossOfEveryType : public LinkLossRun, public ::testing::WithParamInterface<StallCase> {
protected:
    void SetUp() override { startOwnAnalyzers(GetParam().simulator); }
};

TEST_P(LinkLossOfEveryType, TheSecondsAreNamedAndNoVerdictTheyCouldTurnIsGiven) {
    const StallCase& c = GetParam();
    const QString doc = newDocument(QStringLiteral("%1.xml").arg(c.name), c.type, 1, c.row);
    if (!c.limits.empty()) {
        const auto before = open(doc);
        ASSERT_FALSE(before->elements().empty());
        const auto limits = before->elements().front()->Limits();
        const auto standards = limits ? limits->Standards() : nullptr;
        ASSERT_TRUE(standards && !standards->Items().empty());
        for (const StallCase::Limit& l : c.limits) {
            bool set = false;
            for (const auto& limit : standards->Items().front()->Limits())
                if (limit && limit->Key() == QLatin1String(l.key)) {
                    if (l.high) limit->SetValue(0, *l.high);
                    if (l.low) limit->SetValue(1, *l.low);
                    set = true;
                }
            ASSERT_TRUE(set) << l.key;
        }
        QString error;
        ASSERT_TRUE(before->save(doc, error)) << error.toStdString();
    }
    const Finished f = runWithAStall(doc, c.run);
    if (HasFailure()) return;
    const std::string shown = f.out.toStdString() + f.err.toStdString();
    // The verdict on evidence: failed on a figure that fails whatever the lost seconds held; else
    // no verdict where a figure was left not judged over them (exit status 7), and the line
    // under the judgement says which, why and what to do; else judged on the rest.
    const int expected = !c.failed.isEmpty() ? 1 : !c.notJudged.isEmpty() ? 7 : -1;
    if (expected >= 0) {
        ASSERT_EQ(f.status, expected) << shown;
    } else {
        ASSERT_TRUE(f.status == 0 || f.status == 1) << shown;
    }
    if (expected == 7) {
        EXPECT_TRUE(f.out.contains(QRegularExpression(QStringLiteral("Element 1 \\([^)]*\\): Not judged\n"))))
            << shown;
        EXPECT_TRUE(f.out.contains(QRegularExpression(
            QStringLiteral("\n  Channel #1[^\n]* not judged: [^\n]*: run the test again\n"))))
            << shown;
    }
    const auto printed = kLossLine.match(f.out);
    ASSERT_TRUE(printed.hasMatch()) << shown;
    const QString line = printed.captured(0);
    const int from = secondsOf(printed.captured(2));
    const int to = secondsOf(printed.captured(3));
    // A stop met in the lost seconds is named by the seconds it may have been met in: the lost
    // ones and the first after them, whose record met it.
    if (c.stopBy) {
        const QRegularExpression between(
            QStringLiteral(
                "\n  channel 1 reached its %1 between second (\\d+) and second (\\d+) "
                "\\(\\d\\d:\\d\\d:\\d\\d to \\d\\d:\\d\\d:\\d\\d\\), in seconds lost at the link[^\n]*\n")
                .arg(QLatin1String(c.stopBy)));
        const auto named = between.match(f.out);
        ASSERT_TRUE(named.hasMatch()) << shown;
        EXPECT_EQ(named.captured(1).toInt(), from) << shown;
        EXPECT_EQ(named.captured(2).toInt(), to + 1) << shown;
        EXPECT_FALSE(named.captured(0).contains(QStringLiteral(" in second "))) << shown;
    }

    const auto reopened = open(doc);
    const auto result = resultOf(*reopened);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->LinkLossNotes(), QStringList{line});
    const auto store = result->ReturnChannelDataFMKey(QStringLiteral("CHNAME1"));
    ASSERT_TRUE(store && store->WaveData());
    using Spans = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(store->WaveData()->Unmeasured(), (Spans{{from, to}}));
    // A channel stopped by the first record after the gap has nothing measured after it to draw.
    if (!c.stopBy) expectGraphsLeaveAGap(store->WaveData(), from, to);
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
    if (c.type == 300 && !c.changeInTheStall) {
        ASSERT_GT(store->WaveData()->RateChangedAt(), to + 1) << "the stall reached the change\n" << shown;
    }
    if (c.type == 300 && c.changeInTheStall && !c.stopBy) {
        // The primary phase (2 ml at 20 ml/h) ends in second 360; the record that told the change
        // came right after the lost seconds.
        ASSERT_LT(from, 360) << shown;
        ASSERT_GT(to, 360) << shown;
        ASSERT_GT(store->WaveData()->RateChangedAt(), to) << shown;
        ASSERT_LE(store->WaveData()->RateChangedAt(), to + 5) << shown;
    }
    for (const QString& code : c.notJudged) {
        const auto m = rowOf(code);
        ASSERT_TRUE(m) << code.toStdString();
        EXPECT_EQ(m->Status(), 0) << code.toStdString();
        const QString instead = result->TextInsteadOfValue(*store, *m);
        const QString text = instead.isEmpty() ? m->StoredValue().toString() : instead;
        EXPECT_TRUE(text == why || text == QLatin1String("not judged") ||
                    (c.stopBy &&
                     text.startsWith(QStringLiteral("not judged: the channel reached its %1 between second ")
                                         .arg(QLatin1String(c.stopBy)))))
            << code.toStdString() << ": " << text.toStdString();
    }
    for (const QString& code : c.judged) {
        const auto m = rowOf(code);
        ASSERT_TRUE(m) << code.toStdString();
        EXPECT_TRUE(m->Status() == 1 || m->Status() == 2) << code.toStdString() << ": " << m->Status();
    }
    for (const QString& code : c.failed) {
        const auto m = rowOf(code);
        ASSERT_TRUE(m) << code.toStdString();
        EXPECT_EQ(m->Status(), 2) << code.toStdString();
        EXPECT_EQ(result->TextInsteadOfValue(*store, *m), QString()) << code.toStdString();
    }
    if (!c.failed.isEmpty()) {
        EXPECT_EQ(result->Status(), 2);
    }
    if (expected == 7) {
        EXPECT_EQ(result->Status(), 4);
    }
    // The note the run leaves on the result, which the report's head prints: no figure was
    // taken over the lost seconds, and none of those named was judged over them.
    EXPECT_TRUE(result->Comment().contains(QStringLiteral("Headless run: ") + line +
                                           QStringLiteral(", no figure was taken over them.")))
        << result->Comment().toStdString();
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
        // Rows left not judged say so; a run whose figures all stand shows none.
        EXPECT_EQ(pages.join(' ').simplified().contains(QStringLiteral("not judged")), !c.notJudged.isEmpty())
            << pdf.toStdString();
        // The head gives the judgement the run gave.
        if (expected == 7) {
            EXPECT_TRUE(pages.value(0).simplified().contains(QStringLiteral("): Not judged")))
                << pdf.toStdString();
        }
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
        // 60 ml/h for 12 ml (720 s), then 120 ml/h for 2 ml. The change of rate came after the
        // lost seconds: each phase's volume and rate are worked out from the analyzer's running
        // volume at the phase's ends, and are judged (the primary phase's were left not judged).
        StallCase{"DualFlow", 300, "60#120#12#2#0#00:00:00",
                  {"--dual-primary-volume", "12", "--dual-secondary-rate", "120"}, {},
                  {}, {"DPFR|", "DPVOL|", "DSFR|", "DSVOL|", "OERR|"}},
        // The pressure rises half a mmHg a second against the closed line, to its limit at 600.
        StallCase{"Occlusion", 200, "100", {"--occlusion-rise", "0.5"}, {}, {"PKPR|", "TIMPEAK|"}, {}},
        // The pressure rises a mmHg a second to the alarm at 900, the peak's high limit 500: the
        // peak measured after the lost seconds fails whatever they held, and so does the run
        // (it passed, the peak left not judged). The time of the peak stays not judged.
        StallCase{"OcclusionPeakAboveItsLimit", 200, "100", {"--occlusion-rise", "1", "--occlusion-limit", "900"}, {},
                  {"TIMPEAK|"}, {}, {"PKPR|"}, {{"PKPR", 500.0f, std::nullopt}}},
        // 20 ml/h for 2 ml (360 s), then 50 ml/h for 10 ml, the change of rate in the lost
        // seconds: nobody saw where either phase ended, and no figure of either is judged (the
        // secondary flow and volume and the overall error were judged over the change, while the
        // note said no figure was taken over the lost seconds).
        StallCase{"DualFlowChangeInTheStall", 300, "20#50#2#10#0#00:00:00",
                  {"--dual-primary-volume", "2", "--dual-secondary-rate", "50"}, {},
                  {"DPFR|", "DPVOL|", "DSFR|", "DSVOL|", "OERR|"}, {}, {}, {}, true},
        // The same, the pump's secondary rate 100 ml/h where 50 is set (limits 37.5 to 62.5):
        // wherever in the lost seconds its change came, the secondary rate is above its limits,
        // and the run fails on it (it passed, every figure left not judged).
        StallCase{"DualFlowTooFastAcrossALostChange", 300, "20#50#2#10#0#00:00:00",
                  {"--dual-primary-volume", "2", "--dual-secondary-rate", "100"}, {},
                  {"DPFR|", "DPVOL|", "DSVOL|", "OERR|"}, {}, {"DSFR|"}, {}, true},
        // 20 ml/h for 1 ml (180 s), then 50 ml/h for 1 ml (72 s): the change and the end both
        // fell in the lost seconds, and no figure of the run was measured: not judged, saying
        // why (it failed, with no reason given).
        StallCase{"DualFlowChangeAndEndInTheStall", 300, "20#50#1#1#0#00:00:00",
                  {"--dual-primary-volume", "1", "--dual-secondary-rate", "50"}, {},
                  {"DPFR|", "DPVOL|", "DSFR|", "DSVOL|", "OERR|"}, {}, {}, {}, true, "volume"},
        // Flow at 120 ml/h until 10 ml (second 300, in the lost seconds), volume limits 9.5 to
        // 10.5: the first record after them met the volume with some 14 ml or more; the volume
        // at the stop is not judged (it failed, named as reached in that record's second).
        StallCase{"FlowVolumeMetInTheStall", 100, "120#10#0#00:00:00", {}, {}, {"VOL|"}, {"MAVGFR|"}, {},
                  {{"VOL", 10.5f, 9.5f}}, false, "volume"},
        // The same with a stop time of five minutes in place of the volume.
        StallCase{"FlowStopTimeMetInTheStall", 100, "120#0#1#00:05:00", {}, {}, {"VOL|"}, {"MAVGFR|"}, {},
                  {{"VOL", 10.5f, 9.5f}}, false, "stop time"}),
    [](const ::testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
