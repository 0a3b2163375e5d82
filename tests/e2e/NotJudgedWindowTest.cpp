// An Occlusion step in the test guide window whose own program stands still for longer than the
// link server keeps the analyzer's records for it: the peak may have come in the seconds the link
// lost, so it is not judged, no figure failed, and the run has no verdict. The window's judgement
// says "Not judged", and its status line names the figures, why and what to do, beside the lost
// seconds. The window's pressure graph leaves the lost seconds empty and shows the over pressure
// read after them. The process stops itself and a child of its own sends it SIGCONT.
#include "tests/e2e/ElementRunFixture.h"
#include "tests/e2e/StandStill.h"

#include "graph/ui/XGraph.h"
#include "host/IResultData.h"
#include "host/IResultNotes.h"
#include "host/TgStatusPanel.h"
#include "host/XTgContentPane.h"
#include "host/XTgToolbar.h"
#include "platform/plot/PlotControl.h"
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/element/CTestOcclusion.h"
#include "plugin/guide/FTestGuide.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <cmath>
#include <qcustomplot.h>

using namespace OrvexQuelo4;
using orvex::test::ElementRunFixture;
using orvex::test::standStill;

namespace {

// At forty times real time: 720 s of the analyzers' clock, past the minute after which the link
// server keeps only a channel's newest 256 records for a client that takes none, and long
// enough after the over pressure that the lines after it leave none of the readings before it:
// the over pressure comes alone after the lost seconds, the last reading of the run.
constexpr unsigned kStandStillSeconds = 18;

class NotJudgedWindow : public ElementRunFixture {};

// What the window's pressure graph shows of the reading after the lost seconds.
struct AfterTheGap {
    bool gap = false; // the trace breaks (the lost seconds)
    double gapAt = 0; // where the break is
    double x = NAN;   // the first reading after the break, and its value
    double y = NAN;
    double lastX = NAN; // the last point drawn with a value
    double axisEnd = 0; // the end of the time axis
    int inked = 0;      // pixels of the curve right of the break
    QString points;     // the trace's last points, for a failure
};

AfterTheGap lookAtTheGraph(XGraph& graph) {
    AfterTheGap seen;
    orvex::PlotControl& plot = *graph.Plot();
    orvex::PlotChannel& trace = plot.Channel(0);
    for (int i = 0; i < trace.Count(); ++i) {
        if (std::isnan(trace.Y(i))) {
            seen.gap = true;
            seen.gapAt = trace.X(i);
            seen.x = seen.y = NAN;
        } else {
            seen.lastX = trace.X(i);
            if (seen.gap && std::isnan(seen.x)) {
                seen.x = trace.X(i);
                seen.y = trace.Y(i);
            }
        }
    }
    for (int i = std::max(0, trace.Count() - 6); i < trace.Count(); ++i)
        seen.points += QStringLiteral(" %1:%2").arg(trace.X(i)).arg(trace.Y(i));
    seen.axisEnd = plot.XAxis(0).Min() + plot.XAxis(0).Span();
    // The curve's pixels: where the plot with the curve (and whatever marks it) differs from the
    // plot without it.
    const bool marked = plot.Channel(1).Visible();
    const auto picture = [&](bool curve) {
        trace.setVisible(curve);
        plot.Channel(1).setVisible(curve && marked);
        plot.Replot();
        return plot.grab().toImage();
    };
    const QImage shown = picture(true);
    const QImage without = picture(false);
    picture(true);
    const QCustomPlot& cp = *plot.customPlot();
    const QRect area = cp.axisRect()->rect();
    if (seen.gap && shown.size() == without.size())
        for (int x = int(std::ceil(cp.xAxis->coordToPixel(seen.gapAt))) + 2; x <= area.right(); ++x)
            for (int y = area.top(); y <= area.bottom(); ++y)
                seen.inked += shown.pixel(x, y) != without.pixel(x, y);
    return seen;
}

} // namespace

TEST_F(NotJudgedWindow, APeakInSecondsTheLinkLostLeavesTheRunWithoutAVerdict) {
    handChannels({choice(0, 1, 1)});
    // 10 ml/h against the closed line: 2 mmHg a second, the over pressure at 600 mmHg in second
    // 300, after the standstill began and before it ended.
    auto e = element<CTestOcclusion, CConfigOcclusion>(200, {"10"});
    ASSERT_TRUE(e);
    QString judgement;
    QString atTheEnd;
    AfterTheGap graph;
    script.start();
    script.when(
        "measuring",
        [&](FTestGuide& w) { return running(w) && value(*e, 1, "PKPR") >= 20 && !e->tickBusy(); },
        [&](FTestGuide& w) {
            // The pressure graph on view, drawn live through the standstill.
            QTest::mouseClick(w.xcpContents()->pageButton(orvex::XTgContentPane::FirstAddedPage),
                              Qt::LeftButton);
            standStill(kStandStillSeconds);
        });
    script.when(
        "run over", runOver,
        [&](FTestGuide& w) {
            QApplication::processEvents();
            judgement = w.xtbToolbar()->StatusPanel()->resultText();
            atTheEnd = w.xtbToolbar()->StatusPanel()->Text();
            if (w.xgrGraph()) graph = lookAtTheGraph(*w.xgrGraph());
            click(w, Toolbar::Next);
        },
        120);
    perform(e, std::make_shared<orvex::TestSetup>());

    ASSERT_TRUE(e->Result());
    EXPECT_EQ(e->Result()->Status(), 4);
    EXPECT_EQ(judgement, QStringLiteral("Not judged"));
    const auto notes = std::dynamic_pointer_cast<orvex::IResultNotes>(e->Result());
    ASSERT_TRUE(notes);
    const QStringList lost = notes->LinkLossNotes();
    const QStringList notJudged = notes->NotJudgedNotes();
    ASSERT_EQ(lost.size(), 1) << atTheEnd.toStdString();
    ASSERT_EQ(notJudged.size(), 1) << atTheEnd.toStdString();
    // The peak and its time, why, and what to do.
    const QString spans = lost.front().section(QStringLiteral(": "), 1);
    EXPECT_TRUE(notJudged.front().endsWith(QStringLiteral(" not judged: ") + spans +
                                           QStringLiteral(": run the test again")))
        << notJudged.front().toStdString();
    EXPECT_TRUE(atTheEnd.contains(lost.front())) << atTheEnd.toStdString();
    EXPECT_TRUE(atTheEnd.contains(notJudged.front())) << atTheEnd.toStdString();

    // The graph: a break at the lost seconds, then the over pressure that ended the run (600 mmHg
    // in second 300) alone, inside the time axis and seen on the plot.
    ASSERT_TRUE(graph.gap) << "no gap drawn:" << graph.points.toStdString();
    EXPECT_EQ(graph.x, 300) << graph.points.toStdString();
    EXPECT_EQ(graph.y, 600) << graph.points.toStdString();
    EXPECT_LE(graph.lastX, graph.axisEnd) << graph.points.toStdString() << ", the axis to " << graph.axisEnd;
    EXPECT_GE(graph.inked, 12) << "the reading after the gap does not show:" << graph.points.toStdString()
                               << ", the axis to " << graph.axisEnd;
}
