#include "GraphTestSupport.h"

#include "graph/ui/XGraph.h"
#include "graph/ui/XGraphLegend.h"
#include "graph/ui/XGraphSettings.h"
#include "platform/color/OleColor.h"
#include "platform/grid/Twips.h"

#include "host/DetailsPane.h"
#include "tests/support/Screenshot.h"

#include <QDir>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>
#include <qcustomplot.h>

namespace twips = orvex::twips;

namespace {

// Saves what the panel shows, for review, under the build tree.
QString save(QWidget& w, const QString& name) { return orvex::test::screenshot(w, "graph", name); }

// A flow graph panel of its designed size, shown, bound to the buffer.
void showFlowPanel(XGraph& flow, const std::shared_ptr<CDynamicArray>& buffer, const char* title) {
    twips::placeAndNotify(&flow, QRect(twips::geometryOf(&flow).topLeft(), QSize(11880, 5325)));
    flow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&flow));
    flow.Initialize(egtFlowTime, buffer, title, 1);
}

// A flow graph panel and a trumpet-curve panel fed a simulated hour of samples, live.
TEST(Screenshots, FlowAndTrumpetPanelsAfterAnHour) {
    const std::vector<float> hour = simulatedHour();
    // Each panel is fed its own copy of the waveform (the trumpet one with its windows).
    auto buffer = makeBuffer(100);
    auto trumpetBuffer = makeBuffer(100, spans(etu_Minutes, "2,5,11,19,31"));
    auto limit = std::make_shared<FakeLimit>(true, 110, true, 90);

    QWidget window;
    window.resize(twips::toPixelsX(11880) + 20, twips::toPixelsY(5325) * 2 + 30);
    XGraph flow(&window);
    XGraph trumpet(&window);
    twips::placeAndNotify(&flow, QRect(150, 150, 11880, 5325));
    twips::placeAndNotify(&trumpet, QRect(150, 5625, 11880, 5325));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    buffer->Add(0, 0);
    trumpetBuffer->Add(0, 0);
    flow.Initialize(egtFlowTime, buffer, "29536::Flow vs Time", 1);
    trumpet.Initialize(egtTrumpetCurve, trumpetBuffer, "");
    for (int i = 1; i < int(hour.size()); ++i) {
        buffer->Add(hour[size_t(i)], i);
        trumpetBuffer->Add(hour[size_t(i)], i);
    }
    flow.Pipeline()->SetLimit(limit, 100);
    trumpetBuffer->UpdateOverallError(100.4f);
    QCoreApplication::processEvents();

    EXPECT_EQ(flow.Legend(0)->Value(), 1);
    EXPECT_TRUE(flow.Plot()->Limit(1).Visible());
    EXPECT_GT(flow.Plot()->Channel(0).Count(), 3000);
    EXPECT_EQ(trumpet.Plot()->Channel(0).Count(), 5);
    // The settings show in the details pane once it is expanded.
    auto* pane = qobject_cast<orvex::DetailsPane*>(trumpet.DetailsPane());
    ASSERT_NE(pane, nullptr);
    QTest::mouseClick(pane->headerButton(), Qt::LeftButton);
    EXPECT_FALSE(trumpet.SettingsPanel()->isHidden());
    flow.Plot()->Replot();
    trumpet.Plot()->Replot();
    const QString path = save(window, "flow-and-trumpet-panels");
    EXPECT_TRUE(QFile::exists(path));
}

// A Dual Flow run whose channel holds each rate steady: the curve reaches the end of the run and
// each phase's set rate stands over its own span (20 ml/h for ten minutes, then 80 ml/h).
TEST(Screenshots, FlowPanelOfTwoSteadyPhases) {
    auto buffer = makeBuffer(20);
    XGraph flow;
    showFlowPanel(flow, buffer, "29536::Flow vs Time");
    if (::testing::Test::HasFatalFailure()) return;
    for (int32_t i = 0; i < 600; ++i)
        buffer->Add(i < 5 ? float(4 * i) : 20.0f, i);
    buffer->ChangeSetRate(80, 600);
    for (int32_t i = 600; i < 1200; ++i)
        buffer->Add(80, i);
    QCoreApplication::processEvents();
    EXPECT_EQ(flow.Plot()->XAxis(0).Span(), 1200);
    EXPECT_TRUE(flow.Plot()->Limit(3).Visible());
    flow.Plot()->Replot();
    EXPECT_TRUE(QFile::exists(save(flow, "flow-panel-two-steady-phases")));
}

// A PCA pump that stands still for five minutes after its bolus, then gives its basal flow of
// 10 ml/h again: the pause shows as a level at 0 and the flow after it as a step.
TEST(Screenshots, FlowPanelOfAPumpThatPauses) {
    auto buffer = makeBuffer(10);
    XGraph flow;
    showFlowPanel(flow, buffer, "29535::Instant flow vs Time");
    if (::testing::Test::HasFatalFailure()) return;
    for (int32_t i = 0; i < 600; ++i)
        buffer->Add(i >= 60 && i < 120 ? 300.0f : i >= 120 && i < 420 ? 0.0f : 10.0f, i);
    QCoreApplication::processEvents();
    EXPECT_EQ(pointsOf(flow.Plot()->Channel(0)),
              (QList<QPair<double, double>>{
                  {0, 10}, {59, 10}, {60, 300}, {119, 300}, {120, 0}, {419, 0}, {420, 10}, {599, 10}}));
    EXPECT_EQ(flow.Plot()->YAxis(0).Min(), 0) << "the range starts at 0 itself";
    flow.Plot()->Replot();
    // The pause lies on the plot area's bottom row, over the axis line, in the curve's colour.
    const QImage shown = flow.Plot()->grab().toImage();
    const QCustomPlot& cp = *flow.Plot()->customPlot();
    const int row = cp.axisRect()->rect().bottom();
    const int from = int(std::ceil(cp.xAxis->coordToPixel(121)));
    const int to = int(std::floor(cp.xAxis->coordToPixel(418)));
    const QColor curve = orvex::ole::toColor(flow.Plot()->Channel(0).Color());
    int shownColumns = 0;
    for (int x = from; x <= to; ++x) {
        const QColor c = shown.pixelColor(x, row);
        shownColumns += std::abs(c.red() - curve.red()) <= 40 && std::abs(c.green() - curve.green()) <= 40 &&
                        std::abs(c.blue() - curve.blue()) <= 40;
    }
    EXPECT_EQ(shownColumns, to - from + 1) << "the pause at 0 is hidden on the bottom row " << row;
    EXPECT_TRUE(QFile::exists(save(flow, "flow-panel-pump-that-pauses")));
}

// A steady pump whose readings equal its set rate: the measured curve is drawn over the set-rate
// line and the limit band, so it shows along the line rather than vanishing under it.
TEST(Screenshots, MeasuredCurveLiesOverTheSetRateLine) {
    auto buffer = makeBuffer(100);
    XGraph flow;
    showFlowPanel(flow, buffer, "29536::Flow vs Time");
    if (::testing::Test::HasFatalFailure()) return;
    for (int32_t i = 0; i < 600; ++i)
        buffer->Add(100, i);
    flow.Pipeline()->SetLimit(std::make_shared<FakeLimit>(true, 110, true, 90), 100);
    QCoreApplication::processEvents();
    ASSERT_TRUE(flow.Plot()->Limit(0).Visible());
    ASSERT_TRUE(flow.Plot()->Limit(1).Visible());
    flow.Plot()->Replot();
    const QImage shown = flow.Plot()->grab().toImage();
    save(flow, "flow-panel-curve-over-set-rate");
    // The same plot without the curve: where the curve runs, the picture differs.
    flow.Plot()->Channel(0).setVisible(false);
    flow.Plot()->Replot();
    const QImage without = flow.Plot()->grab().toImage();
    ASSERT_EQ(shown.size(), without.size());
    for (const int x : {shown.width() / 2, shown.width() * 3 / 4}) {
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y)
            differing += shown.pixel(x, y) != without.pixel(x, y);
        EXPECT_GT(differing, 0) << "the curve is hidden at x = " << x;
    }
}

// A trumpet-curve panel with its details pane, collapsed and expanded.
TEST(Screenshots, TrumpetPanelWithItsDetailsPane) {
    const std::vector<float> hour = simulatedHour();
    auto buffer = makeBuffer(100, spans(etu_Minutes, "2,5,11,19,31"));
    XGraph trumpet;
    twips::placeAndNotify(&trumpet, QRect(twips::geometryOf(&trumpet).topLeft(), QSize(11880, 5325)));
    trumpet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&trumpet));
    buffer->Add(0, 0);
    trumpet.Initialize(egtTrumpetCurve, buffer, "");
    for (int i = 1; i < int(hour.size()); ++i)
        buffer->Add(hour[size_t(i)], i);
    buffer->UpdateOverallError(100.4f);
    auto* pane = qobject_cast<orvex::DetailsPane*>(trumpet.DetailsPane());
    ASSERT_NE(pane, nullptr);

    QCoreApplication::processEvents();
    trumpet.Plot()->Replot();
    EXPECT_TRUE(trumpet.SettingsPanel()->isHidden());
    EXPECT_TRUE(QFile::exists(save(trumpet, "trumpet-panel-collapsed")));

    QTest::mouseClick(pane->headerButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    trumpet.Plot()->Replot();
    EXPECT_FALSE(trumpet.SettingsPanel()->isHidden());
    EXPECT_TRUE(QFile::exists(save(trumpet, "trumpet-panel-expanded")));
}

} // namespace
