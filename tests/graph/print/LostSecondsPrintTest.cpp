// Seconds whose records the link lost are a gap in the printed curve: the lines handed to the
// report's surface stop at the last measured second before them and start again at the first
// measured one after them (in a flow graph the record after them carries the flow over the whole
// gap, no reading of its own second), and the value axis fits what is drawn. The printed trumpet
// curve takes no window over them.
#include "RecordingReport.h"

#include "graph/data/CDynamicArray.h"
#include "graph/data/CGraphScale.h"
#include "graph/data/CGraphSettings.h"
#include "graph/data/CTrumpetCurveSetting.h"
#include "graph/print/CPrinterCoordinates.h"
#include "host/Report.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <array>
#include <gtest/gtest.h>

namespace lostprint {
namespace {

using Span = std::pair<int32_t, int32_t>;
using Line = std::array<float, 4>;

// The plot area a graph box gets when it starts at the recorder's position.
TPrintRect plotArea(long currentY) {
    const long top = currentY + 280;
    return TPrintRect{1694 + 980, int32_t(top + 560), 9652 - 560, int32_t(top + 3360 - 700)};
}

CPrinterCoordinates coordsFor(const TPrintRect& area, const CGraphScale& scale) {
    CPrinterCoordinates c;
    c.SetPageRect(area);
    c.SetDataRect(scale.Xmin, scale.Ymin, scale.Xmax, scale.Ymax);
    c.Calculate(1);
    return c;
}

// The curve's lines: the solid ones inside the plot area, clear of the axes and their ticks.
QList<RecordingReport::Drawn> curveLines(const RecordingReport& report) {
    const TPrintRect area = plotArea(2000);
    QList<RecordingReport::Drawn> curve;
    for (const RecordingReport::Drawn& l : report.lines)
        if (std::min(l.x1, l.x2) >= area.Left && std::max(l.x1, l.x2) <= area.Right &&
            std::min(l.y1, l.y2) > area.Top && std::max(l.y1, l.y2) < area.Bottom - 60 &&
            !(l.x1 == l.x2 && l.x1 <= area.Left + 60) && l.style == 0)
            curve << l;
    return curve;
}

// A buffer fed as the result feeds a run: each span marked before the record after it comes.
// The samples of lost seconds are never fed.
std::shared_ptr<CDynamicArray> fedRun(const std::vector<float>& samples, const std::vector<Span>& lost,
                                      int32_t waveformType, float rate = 0,
                                      const QString& spanText = QString()) {
    auto b = std::make_shared<CDynamicArray>();
    std::shared_ptr<CTrumpetCurveSetting> setting;
    if (!spanText.isEmpty()) {
        setting = std::make_shared<CTrumpetCurveSetting>();
        setting->setUnit(etu_dT);
        setting->Parse(spanText);
    }
    b->setWaveformType(waveformType);
    b->Initialize(rate, 1, 0, setting);
    b->setCalculateTC(true);
    for (int32_t k = 0; k < int32_t(samples.size()); ++k) {
        bool inSpan = false;
        for (const auto& [from, to] : lost) {
            inSpan = inSpan || (k >= from && k <= to);
            if (to == k - 1) b->MarkUnmeasured(from, to);
        }
        if (!inSpan) b->Add(samples[size_t(k)], k);
    }
    return b;
}

PrintReportOptions flowOptions(bool pressure) {
    PrintReportOptions o;
    o.blnOcclTest = pressure;
    o.msPressUnit = pressure ? QStringLiteral("mmHg") : QString();
    o.sChannelName = QStringLiteral("Ch 1");
    o.lCurveType = pressure ? 1 : 0;
    return o;
}

TEST(PrintLostSeconds, AreAGapInTheCurve) {
    struct Case {
        const char* name;
        int32_t waveformType;
        std::vector<float> samples;
        std::vector<Span> lost;
        std::vector<Line> curve;
    };
    const Case cases[] = {
        // A PCA pump at 10 ml/h whose bolus of 300 ml/h began at second 3 when the link lost
        // seconds 4 to 6; the record of second 7 carries the flow over the whole gap (160 ml/h).
        // Before, the bolus was printed on across the gap, then a spike to 160.
        {"flow across a bolus",
         0,
         {0, 10, 10, 300, 300, 300, 300, 160, 10, 10, 10},
         {{4, 6}},
         {{0, 0, 1, 10}, {1, 10, 2, 10}, {2, 10, 3, 300}, {8, 10, 10, 10}}},
        // Each stretch ends in its own level and starts at its own first sample; the flows over
        // the gaps (50 and 90 ml/h) are not printed.
        {"flow, two gaps",
         0,
         {0, 10, 10, 50, 20, 20, 20, 20, 90, 20, 10, 10},
         {{2, 2}, {6, 7}},
         {{0, 0, 1, 10}, {4, 20, 5, 20}, {9, 20, 10, 10}, {10, 10, 11, 10}}},
        // An occlusion's pressure, each sample to the next: the reading after the gap is of its
        // own second and printed; before, the level of 60 ran across the gap to a step to 600.
        {"pressure",
         1,
         {0, 20, 40, 60, 60, 60, 60, 600, 600},
         {{4, 6}},
         {{0, 0, 1, 20}, {1, 20, 2, 40}, {2, 40, 3, 60}, {7, 600, 8, 600}, {8, 600, 9, 600}}},
    };
    for (const Case& c : cases) {
        auto b = fedRun(c.samples, c.lost, c.waveformType);
        auto report = std::make_shared<RecordingReport>();
        b->setTrumpetCurveOnReport(false);
        b->PrintReport(report, nullptr, flowOptions(c.waveformType == 1));
        const CGraphScale& scale = b->GraphSettings()->FlowScale();
        EXPECT_FLOAT_EQ(scale.Xmax, float(c.samples.size()))
            << c.name << ": the time axis reaches the run's end";
        const CPrinterCoordinates coords = coordsFor(plotArea(2000), scale);
        QList<RecordingReport::Drawn> expected;
        for (const Line& l : c.curve)
            expected << RecordingReport::Drawn{coords.MapX(l[0]), coords.MapY(l[1]), coords.MapX(l[2]),
                                               coords.MapY(l[3]), 0};
        EXPECT_EQ(curveLines(*report), expected) << c.name;
    }
}

// Neither the flow worked out over the gap nor what the buffer fills the gap with stretch the
// value axis: a steady 100 ml/h whose record after the gap reads 400 prints to 110.
TEST(PrintLostSeconds, TheValueAxisFitsTheMeasuredValues) {
    std::vector<float> samples(331, 100);
    samples[300] = 400;
    auto b = fedRun(samples, {{21, 299}}, 0, 100);
    auto report = std::make_shared<RecordingReport>();
    b->setTrumpetCurveOnReport(false);
    b->PrintReport(report, nullptr, flowOptions(false));
    const CGraphScale& scale = b->GraphSettings()->FlowScale();
    EXPECT_FLOAT_EQ(scale.Ymax, 110);
    EXPECT_FLOAT_EQ(scale.Ymin, -10);
}

// A PCA run at 10 ml/h: a bolus of 300 ml/h from second 60, the link lost seconds 70 to 729, the
// record of second 730 carries the flow over the gap (160 ml/h), then 10 ml/h to second 900.
std::vector<float> pcaAcrossABolus() {
    std::vector<float> samples(901, 10);
    samples[0] = 0;
    std::fill(samples.begin() + 60, samples.begin() + 70, 300.0f);
    samples[730] = 160;
    return samples;
}

// Windows of 1, 10, 100 and 200 s: a 100-s window fills only after the gap, at 10 ml/h all
// through (one over the filled seconds read +2900 %, one over the 160 ml/h +15 %), and no stretch
// fills 200 s: the printed curve ends at 100 s.
TEST(PrintLostSeconds, TheTrumpetCurveTakesNoWindowOverThem) {
    auto b = fedRun(pcaAcrossABolus(), {{70, 729}}, 0, 10, QStringLiteral("1,10,100,200"));
    b->setFlowCurveOnReport(false);
    auto report = std::make_shared<RecordingReport>();
    PrintReportOptions o;
    o.blnTrump = true;
    b->PrintReport(report, nullptr, o);
    const CGraphScale& scale = b->GraphSettings()->TrumpetScale();
    EXPECT_FLOAT_EQ(scale.Xmax, 100);
    const CPrinterCoordinates coords = coordsFor(plotArea(2000), scale);
    const auto line = [&](float x1, float y1, float x2, float y2) {
        return RecordingReport::Drawn{coords.MapX(x1), coords.MapY(y1), coords.MapX(x2), coords.MapY(y2), 0};
    };
    EXPECT_TRUE(report->hasLine(line(1, 2900, 10, 2900)));
    EXPECT_TRUE(report->hasLine(line(10, 2900, 100, 0)));
    EXPECT_TRUE(report->hasLine(line(1, 0, 10, 0)));
    EXPECT_TRUE(report->hasLine(line(10, 0, 100, 0)));
}

QString tool(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// For review: the PCA run across a bolus, its flow and trumpet curve, and an occlusion whose
// pressure rose through lost seconds, on a real report page.
TEST(PrintLostSeconds, PrintedForReview) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("lost.pdf");
    auto pca = fedRun(pcaAcrossABolus(), {{70, 729}}, 0, 10, QStringLiteral("1,10,100,200"));
    std::vector<float> pressure(1200);
    for (size_t k = 0; k < pressure.size(); ++k)
        pressure[k] = std::min(600.0f, 0.5f * float(k));
    auto occlusion = fedRun(pressure, {{297, 960}}, 1);
    {
        auto report = std::make_shared<orvex::Report>(pdf);
        PrintReportOptions o = flowOptions(false);
        o.blnBasal = true;
        o.blnTrump = true;
        pca->PrintReport(report, nullptr, o);
        PrintReportOptions p = flowOptions(true);
        p.sChannelName = QStringLiteral("Ch 2");
        occlusion->PrintReport(report, nullptr, p);
        ASSERT_TRUE(report->finish());
    }
    if (tool("pdftoppm").isEmpty()) GTEST_SKIP() << "poppler tools not installed";
    const QString review = qEnvironmentVariable("ORVEX_BUILD_DIR", QDir::tempPath()) + "/review/graph";
    QDir().mkpath(review);
    QFile::remove(review + "/printed-lost-seconds.pdf");
    QFile::copy(pdf, review + "/printed-lost-seconds.pdf");
    QProcess png;
    png.start(tool("pdftoppm"), {"-png", "-r", "100", pdf, review + "/printed-lost-seconds"});
    png.waitForFinished(30000);
    EXPECT_TRUE(QFile::exists(review + "/printed-lost-seconds-1.png") ||
                QFile::exists(review + "/printed-lost-seconds-01.png"));
}

} // namespace
} // namespace lostprint
