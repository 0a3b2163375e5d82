// Seconds whose records the link lost are a gap in the panel's curve, not a line: no point with a
// value lies in them, nothing joins the stretches either side, and in a flow graph the first
// record after them (the flow over the whole gap) is no point either. Drawn live, bound to the
// finished waveform, or marked after the samples were drawn, the panel shows the same. The
// trumpet panel takes no window over them.
#include "../data/QtPrinters.h"
#include "../data/XmlText.h"
#include "GraphTestSupport.h"

#include "graph/ui/XGraph.h"
#include "platform/grid/Twips.h"
#include "tests/support/Screenshot.h"

#include <QFile>
#include <QStringList>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <qcustomplot.h>

namespace twips = orvex::twips;

namespace lostdrawn {
namespace {

using Span = std::pair<int32_t, int32_t>;

// The drawn points as "x:y", a break in the line as "x:gap". A point drawn twice in a row draws
// nothing more (a pressure panel bound to a finished waveform draws its last sample twice) and
// is listed once.
QStringList drawn(orvex::PlotChannel& ch) {
    QStringList out;
    for (int i = 0; i < ch.Count(); ++i) {
        const QString point = QStringLiteral("%1:%2").arg(ch.X(i)).arg(
            std::isnan(ch.Y(i)) ? QStringLiteral("gap") : QString::number(ch.Y(i)));
        if (out.isEmpty() || out.back() != point) out << point;
    }
    return out;
}

// No point with a value in a gap, and no line across one: the points either side of a gap are
// parted by a break.
void expectNothingDrawnIn(orvex::PlotChannel& ch, const std::vector<Span>& gaps, const char* how) {
    bool joined = false;
    double before = 0;
    for (int i = 0; i < ch.Count(); ++i) {
        const double x = ch.X(i);
        if (std::isnan(ch.Y(i))) {
            joined = false;
            continue;
        }
        for (const auto& [from, to] : gaps) {
            EXPECT_FALSE(x >= from && x <= to) << how << ": a value drawn at " << x;
            EXPECT_FALSE(joined && before < from && x > to)
                << how << ": a line from " << before << " to " << x;
        }
        joined = true;
        before = x;
    }
}

struct GapCase {
    const char* name;
    int32_t waveformType;
    // The samples of the run, one a second; those of lost seconds are what the buffer fills them
    // with (the value before them), never fed.
    std::vector<float> samples;
    std::vector<Span> lost;
    std::vector<Span> gaps;
    QStringList points;
};

const GapCase kCases[] = {
    // A PCA pump at 10 ml/h whose bolus of 300 ml/h began at second 3 when the link lost seconds
    // 4 to 6; the record of second 7 carries the flow over the whole gap (160 ml/h), no reading
    // of its own second. Before, the bolus was drawn on across the gap and the 160 as a spike.
    {"flow across a bolus",
     0,
     {0, 10, 10, 300, 300, 300, 300, 160, 10, 10, 10},
     {{4, 6}},
     {{4, 7}},
     {"0:0", "1:10", "2:10", "3:300", "4:gap", "8:10", "10:10"}},
    // The stretch before the gap ends in its level; the stretch after it starts at its first
    // measured second, whatever the value before the gap was.
    {"flow level to the gap",
     0,
     {0, 100, 100, 100, 100, 100, 100, 140, 100, 100},
     {{4, 5}},
     {{4, 6}},
     {"0:0", "1:100", "3:100", "4:gap", "7:140", "8:100", "9:100"}},
    // An occlusion's pressure: the reading after the gap is of its own second, and drawn.
    {"pressure",
     1,
     {0, 20, 40, 60, 60, 60, 60, 600, 600},
     {{4, 6}},
     {{4, 6}},
     {"0:0", "1:20", "2:40", "3:60", "4:gap", "7:600", "8:600"}},
    // Two gaps with one measured second between them.
    {"flow, two gaps",
     0,
     {0, 10, 10, 10, 50, 20, 20, 20, 20, 10, 10},
     {{2, 3}, {6, 7}},
     {{2, 4}, {6, 8}},
     {"0:0", "1:10", "2:gap", "5:20", "6:gap", "9:10", "10:10"}},
};

void PrintTo(const GapCase& c, std::ostream* os) {
    *os << c.name;
}

bool lostIn(const GapCase& c, int32_t k) {
    for (const auto& [from, to] : c.lost)
        if (k >= from && k <= to) return true;
    return false;
}

class LostSecondsInTheGraph : public ::testing::TestWithParam<GapCase> {
protected:
    // The run fed as the result feeds it: each span marked before the record after it comes.
    std::shared_ptr<CDynamicArray> fedLive(XGraph& panel) const {
        const GapCase& c = GetParam();
        auto buffer = makeBuffer(10, {}, c.waveformType);
        panel.Initialize(egtFlowTime, buffer, "29536::Flow vs Time");
        for (int32_t k = 0; k < int32_t(c.samples.size()); ++k) {
            if (lostIn(c, k)) continue;
            for (const auto& [from, to] : c.lost)
                if (to == k - 1) buffer->MarkUnmeasured(from, to);
            buffer->Add(c.samples[size_t(k)], k);
        }
        return buffer;
    }
    void check(XGraph& panel, const char* how) const {
        const GapCase& c = GetParam();
        orvex::PlotChannel& trace = panel.Plot()->Channel(0);
        EXPECT_EQ(drawn(trace), c.points) << c.name << ", " << how;
        expectNothingDrawnIn(trace, c.gaps, how);
        EXPECT_EQ(panel.Plot()->XAxis(0).Span(), double(c.samples.size()))
            << c.name << ", " << how << ": the time axis reaches the end of the run";
    }
};

TEST_P(LostSecondsInTheGraph, AreAGapInTheCurve) {
    const GapCase& c = GetParam();
    XGraph live;
    const auto buffer = fedLive(live);
    EXPECT_EQ(buffer->Gaps(), c.gaps) << c.name;
    check(live, "live");

    // A panel opened on the finished waveform.
    XGraph later;
    later.Initialize(egtFlowTime, buffer, "29536::Flow vs Time");
    check(later, "bound later");

    // The spans learned after every sample was drawn: drawn again with the gaps.
    XGraph late;
    auto marked = makeBuffer(10, {}, c.waveformType);
    late.Initialize(egtFlowTime, marked, "29536::Flow vs Time");
    for (int32_t k = 0; k < int32_t(c.samples.size()); ++k)
        if (!lostIn(c, k)) marked->Add(c.samples[size_t(k)], k);
    for (const auto& [from, to] : c.lost)
        marked->MarkUnmeasured(from, to);
    check(late, "marked late");

    // Stored and read back into a buffer a panel is bound to (its samples go through Add).
    XGraph loaded;
    auto reread = makeBuffer(10, {}, c.waveformType);
    loaded.Initialize(egtFlowTime, reread, "29536::Flow vs Time");
    reread->Load(parseElement(xmlText(buffer->Save(orvex::XmlDocument::create()))), nullptr);
    check(loaded, "read back");
}

INSTANTIATE_TEST_SUITE_P(Runs, LostSecondsInTheGraph, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// The value axis fits what is drawn: neither the flow worked out over the gap nor what the buffer
// fills the gap with stretch it.
TEST(LostSecondsInTheGraph, TheValueAxisFitsTheMeasuredValues) {
    XGraph panel;
    auto buffer = makeBuffer(100);
    panel.Initialize(egtFlowTime, buffer, "29536::Flow vs Time");
    for (int32_t k = 0; k <= 20; ++k)
        buffer->Add(100, k);
    buffer->MarkUnmeasured(21, 299);
    buffer->Add(400, 300);
    for (int32_t k = 301; k <= 330; ++k)
        buffer->Add(100, k);
    EXPECT_EQ(panel.Plot()->Channel(0).YMax(), 100);
    EXPECT_NEAR(panel.Plot()->YAxis(0).Min() + panel.Plot()->YAxis(0).Span(), 110, 1e-3);
}

// An occlusion whose over pressure came in the first record after seconds the link lost: that
// reading ended the test, and the panel draws it over its own second, as the print does, and
// marks it, live and bound to the finished waveform alike; the gap stays empty.
TEST(LostSecondsInThePressureGraph, TheReadingAfterTheGapShows) {
    auto buffer = makeBuffer(100, {}, 1);
    XGraph live;
    live.Initialize(egtFlowTime, buffer, "20526::Pressure vs Time");
    for (int32_t k = 0; k <= 69; ++k)
        buffer->Add(2.0f * float(k), k);
    buffer->MarkUnmeasured(70, 299);
    buffer->Add(600, 300);
    XGraph later;
    later.Initialize(egtFlowTime, buffer, "20526::Pressure vs Time");
    for (XGraph* panel : {&live, &later}) {
        orvex::PlotChannel& ch = panel->Plot()->Channel(0);
        expectNothingDrawnIn(ch, {{70, 299}}, "pressure");
        // A line through the last reading: two points in a row with values, one of them at 300.
        bool shown = false;
        for (int i = 1; i < ch.Count(); ++i)
            shown = shown || (!std::isnan(ch.Y(i - 1)) && !std::isnan(ch.Y(i)) && ch.Y(i) == 600 &&
                              ch.Y(i - 1) == 600 && ch.X(i) != ch.X(i - 1));
        EXPECT_TRUE(shown) << drawn(ch).join(' ').toStdString();
        orvex::PlotChannel& marks = panel->Plot()->Channel(1);
        EXPECT_TRUE(marks.Visible());
        EXPECT_TRUE(marks.Markers());
        EXPECT_EQ(drawn(marks), QStringList{"300:600"});
    }
    // A waveform without gaps drawn on the same panel has no mark.
    auto whole = makeBuffer(100, {}, 1);
    live.Initialize(egtFlowTime, whole, "20526::Pressure vs Time");
    for (int32_t k = 0; k <= 10; ++k)
        whole->Add(2.0f * float(k), k);
    EXPECT_EQ(live.Plot()->Channel(1).Count(), 0);
    EXPECT_FALSE(live.Plot()->Channel(1).Visible());
}

// On screen, the over pressure that ended an occlusion test alone after the seconds the link lost
// (its second the last of the time axis) shows: more of the plot is the curve's right of the gap
// than the pixel or two of its second at the axis's edge.
TEST(LostSecondsOnScreen, AReadingAloneAfterTheGapShows) {
    auto buffer = makeBuffer(100, {}, 1);
    XGraph panel;
    twips::placeAndNotify(&panel, QRect(twips::geometryOf(&panel).topLeft(), QSize(11880, 5325)));
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.Initialize(egtFlowTime, buffer, "20526::Pressure vs Time", 1);
    for (int32_t k = 0; k <= 10; ++k)
        buffer->Add(2.0f * float(k), k);
    buffer->MarkUnmeasured(11, 299);
    buffer->Add(600, 300);
    QCoreApplication::processEvents();
    orvex::PlotControl& plot = *panel.Plot();
    const auto picture = [&](bool curve) {
        plot.Channel(0).setVisible(curve);
        plot.Channel(1).setVisible(curve && plot.Channel(1).Count() > 0);
        plot.Replot();
        return plot.grab().toImage();
    };
    const QImage shown = picture(true);
    const QImage without = picture(false);
    picture(true);
    ASSERT_EQ(shown.size(), without.size());
    const QCustomPlot& cp = *plot.customPlot();
    const QRect area = cp.axisRect()->rect();
    int inked = 0;
    for (int x = int(std::ceil(cp.xAxis->coordToPixel(299))); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            inked += shown.pixel(x, y) != without.pixel(x, y);
    EXPECT_GE(inked, 12) << "the axis ends at " << plot.XAxis(0).Min() + plot.XAxis(0).Span();
    EXPECT_TRUE(
        QFile::exists(orvex::test::screenshot(panel, "graph", "pressure-panel-reading-after-lost-seconds")));
}

// A PCA run at 10 ml/h: a bolus of 300 ml/h from second 60, the link lost seconds 70 to 729,
// the record of second 730 carries the flow over the gap (160 ml/h), then 10 ml/h to second 900.
// Windows of 1, 10, 100 and 200 s: the last is longer than either measured stretch.
TEST(LostSecondsInTheTrumpetGraph, NoWindowIsTakenOverThem) {
    auto buffer = makeBuffer(10, spans(etu_dT, "1,10,100,200"));
    XGraph panel;
    twips::placeAndNotify(&panel, QRect(twips::geometryOf(&panel).topLeft(), QSize(11880, 5325)));
    panel.Initialize(egtTrumpetCurve, buffer, "20570::Trumpet Curve");
    buffer->Add(0, 0);
    for (int32_t k = 1; k < 60; ++k)
        buffer->Add(10, k);
    for (int32_t k = 60; k < 70; ++k)
        buffer->Add(300, k);
    buffer->MarkUnmeasured(70, 729);
    buffer->Add(160, 730);
    for (int32_t k = 731; k <= 900; ++k)
        buffer->Add(10, k);
    // Window lengths, with the largest and smallest error: the bolus's measured seconds give
    // +2900 % to the short windows; a 100-s window fills only after the gap, at 10 ml/h all
    // through (a window over the filled seconds read +2900 %, one over the 160 ml/h +15 %); no
    // stretch fills 200 s.
    EXPECT_EQ(drawn(panel.Plot()->Channel(0)), (QStringList{"1:2900", "10:2900", "100:0"}));
    EXPECT_EQ(drawn(panel.Plot()->Channel(1)), (QStringList{"1:0", "10:0", "100:0"}));

    // Opened on the finished waveform: the same.
    XGraph later;
    later.Initialize(egtTrumpetCurve, buffer, "20570::Trumpet Curve");
    EXPECT_EQ(drawn(later.Plot()->Channel(0)), (QStringList{"1:2900", "10:2900", "100:0"}));
}

// On screen: a noisy hour of flow (drawn from a few points a pixel column) and an occlusion's
// pressure, each with eleven minutes the link lost. No pixel of the plot area between the last
// measured second before the gap and the first after it is the curve's; either side the curve
// shows. Saved for review.
TEST(LostSecondsOnScreen, TheGapShowsNoCurve) {
    struct Panel {
        const char* name;
        int32_t waveformType;
        Span lost;
    };
    const Panel panels[] = {{"flow", 0, {1200, 1859}}, {"pressure", 1, {1200, 1859}}};
    const std::vector<float> hour = simulatedHour();
    for (const Panel& p : panels) {
        auto buffer = makeBuffer(100, {}, p.waveformType);
        XGraph panel;
        twips::placeAndNotify(&panel, QRect(twips::geometryOf(&panel).topLeft(), QSize(11880, 5325)));
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        panel.Initialize(egtFlowTime, buffer,
                         p.waveformType == 0 ? "29536::Flow vs Time" : "20526::Pressure vs Time", 1);
        for (int32_t k = 0; k < int32_t(hour.size()); ++k) {
            if (k >= p.lost.first && k <= p.lost.second) continue;
            if (k == p.lost.second + 1) buffer->MarkUnmeasured(p.lost.first, p.lost.second);
            const float v = p.waveformType == 0 ? hour[size_t(k)] : std::min(600.0f, 0.2f * float(k));
            buffer->Add(k == p.lost.second + 1 && p.waveformType == 0 ? 160.0f : v, k);
        }
        QCoreApplication::processEvents();
        panel.Plot()->Replot();
        const QImage shown = panel.Plot()->grab().toImage();
        // The same plot without the curve: the curve is where the two pictures differ.
        panel.Plot()->Channel(0).setVisible(false);
        panel.Plot()->Replot();
        const QImage without = panel.Plot()->grab().toImage();
        panel.Plot()->Channel(0).setVisible(true);
        panel.Plot()->Replot();
        ASSERT_EQ(shown.size(), without.size());
        const QCustomPlot& cp = *panel.Plot()->customPlot();
        const QRect area = cp.axisRect()->rect();
        const auto inked = [&](double fromX, double toX) {
            int n = 0;
            for (int x = int(std::ceil(cp.xAxis->coordToPixel(fromX)));
                 x <= int(std::floor(cp.xAxis->coordToPixel(toX))); ++x)
                for (int y = area.top(); y <= area.bottom(); ++y)
                    n += shown.pixel(x, y) != without.pixel(x, y);
            return n;
        };
        const int lastBefore = p.lost.first - 1;
        const int firstAfter = p.lost.second + (p.waveformType == 0 ? 2 : 1);
        // A pixel's room either side for the line's width and its smoothing.
        const double pixel = 1 / (cp.xAxis->coordToPixel(1) - cp.xAxis->coordToPixel(0));
        EXPECT_EQ(inked(lastBefore + 2 * pixel, firstAfter - 2 * pixel), 0)
            << p.name << ": the curve runs over the gap";
        EXPECT_GT(inked(0, lastBefore), 0) << p.name;
        EXPECT_GT(inked(firstAfter, double(hour.size() - 1)), 0) << p.name;
        EXPECT_TRUE(QFile::exists(
            orvex::test::screenshot(panel, "graph", QStringLiteral("%1-panel-lost-seconds").arg(p.name))));
    }
}

} // namespace
} // namespace lostdrawn
