/*
 * Exercises the graph panel itself: its scale bars, legend, title, layout, signals and saved
 * properties, and the channel panel derived from it. Where only the requests to the pipeline
 * matter, a recording pipeline is bound in place of a real one and its log is compared; the other
 * tests go through Initialize with a graph type and a buffer. Layout is checked in twips, because
 * pixel sizes would round away the small differences it depends on. Several tests never show the
 * panel and therefore call Layout() themselves after a change. The last tests cover lifetime:
 * buffers are shared, so a panel may go away while its buffer is still being fed.
 */
#include "GraphTestSupport.h"

#include "graph/ui/PropertyBag.h"

#include "graph/ui/XGraph.h"
#include "graph/ui/XGraphChannel.h"
#include "graph/ui/XGraphLegend.h"
#include "graph/ui/XGraphScaleX.h"
#include "graph/ui/XGraphScaleY.h"
#include "graph/ui/XGraphSettings.h"
#include "platform/grid/GridControl.h"
#include "platform/grid/Twips.h"
#include "platform/grid/DesignFont.h"
#include "platform/plot/PlotAxis.h"
#include "platform/plot/PlotControl.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <qcustomplot.h>

namespace twips = orvex::twips;

namespace {

// One click on a scale bar button. The action is the button's index: in the table below 0 zooms
// in, 4 zooms out, 1 and 3 scroll back and forward by one span, and 2 turns automatic scaling on.
struct ScaleCase {
    bool xAxis;
    int action;
    double min, span;       // the axis before
    double newMin, newSpan; // what the pipeline is asked for
    bool autoScale;
};

class ScaleActions : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleActions, ZoomScrollAndAuto) {
    const ScaleCase& c = GetParam();
    XGraph panel;
    auto recorder = std::make_shared<RecordingPipeline>();
    panel.BindPipeline(recorder);
    orvex::PlotAxis& axis = c.xAxis ? panel.Plot()->XAxis(0) : panel.Plot()->YAxis(0);
    axis.setMin(c.min);
    axis.setSpan(c.span);
    // The two bars have different types, so one side is cast to their common base to give the
    // conditional expression a single type.
    XGraphScaleBar* bar = c.xAxis ? static_cast<XGraphScaleBar*>(panel.ScaleX()) : panel.ScaleY();
    // Automatic scaling is switched off beforehand, so that the state checked after the click is
    // the click's own doing.
    bar->setAutoScale(false);
    QSignalSpy change(&panel, &XGraph::Change);
    panel.show();
    QTest::mouseClick(bar->button(c.action), Qt::LeftButton);
    const auto& asked = c.xAxis ? recorder->xScales : recorder->yScales;
    // Exactly one request: binding the pipeline and setting up the axis must not have asked for a
    // scale themselves.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_NEAR(asked[0].min, c.newMin, 1e-9);
    EXPECT_NEAR(asked[0].span, c.newSpan, 1e-9);
    EXPECT_EQ(asked[0].autoScale, c.autoScale);
    EXPECT_EQ(bar->AutoScale(), c.autoScale);
    EXPECT_EQ(change.count(), 1);
}

// Zooming on X keeps the start and changes the span by a tenth, 100 to 90 or 110; spans of 1 and 4
// stay as they are. Zooming on Y moves both ends by a tenth of the span: 0 to 100 becomes 10 to
// 90, or -10 to 110. Scrolling X back from 200 with a span of 100 asks for 100, and scrolling
// forward asks for 300.
INSTANTIATE_TEST_SUITE_P(
    Table, ScaleActions,
    ::testing::Values(
        ScaleCase{true, 0, 0, 100, 0, 90, false}, ScaleCase{true, 4, 0, 100, 0, 110, false},
        ScaleCase{true, 0, 0, 1, 0, 1, false}, ScaleCase{true, 4, 0, 1, 0, 1, false},
        ScaleCase{true, 0, 0, 4, 0, 4, false}, ScaleCase{true, 4, 0, 4, 0, 4, false},
        ScaleCase{true, 1, 200, 100, 100, 100, false}, ScaleCase{true, 3, 200, 100, 300, 100, false},
        ScaleCase{true, 2, 10, 100, 10, 100, true}, ScaleCase{false, 0, 0, 100, 10, 80, false},
        ScaleCase{false, 4, 0, 100, -10, 120, false}, ScaleCase{false, 1, 0, 100, -100, 100, false},
        ScaleCase{false, 3, 0, 100, 100, 100, false}, ScaleCase{false, 2, 0, 100, 0, 100, true}));

TEST(XGraphPanel, WithoutAPipelineClicksDoNothing) {
    XGraph panel;
    panel.show();
    // Change reports a setting that took effect. With no pipeline to carry out the request,
    // neither the scale button nor the legend key may send it.
    QSignalSpy change(&panel, &XGraph::Change);
    QTest::mouseClick(panel.ScaleX()->button(0), Qt::LeftButton);
    panel.Legend(0)->setValue(1);
    EXPECT_EQ(change.count(), 0);
}

TEST(XGraphPanel, TrumpetTitleAndSettingsPane) {
    // Stands before the panel, so that the panel is built without a details pane, and stays in
    // force to the end of the test.
    const WithoutDetailsPane noPane;
    XGraph panel;
    EXPECT_EQ(panel.DetailsPane(), nullptr);
    panel.Initialize(egtTrumpetCurve, makeBuffer(100, spans(etu_dT, "10")), "29536::Flow vs Time");
    // A trumpet graph uses its own title whatever title is passed in, while a flow graph takes the
    // part after "::".
    EXPECT_EQ(panel.Caption(), "Trumpet Curve");
    EXPECT_FALSE(panel.SettingsPanel()->isHidden())
        << "without a details pane the settings stand at the right";
    EXPECT_EQ(twips::geometryOf(panel.SettingsPanel()).width(), 2535);
    // The same panel is initialized again with another graph type; the settings shown for the
    // trumpet curve must go away with it.
    panel.Initialize(egtFlowTime, makeBuffer(100), "29536::Flow vs Time");
    EXPECT_EQ(panel.Caption(), "Flow vs Time");
    EXPECT_TRUE(panel.SettingsPanel()->isHidden());
}

TEST(XGraphPanel, ChannelLabelAndLegendStrip) {
    XGraph panel;
    twips::placeAndNotify(&panel, QRect(twips::geometryOf(&panel).topLeft(), QSize(11880, 5325)));
    panel.Initialize(egtFlowTime, makeBuffer(100), "29536::Flow vs Time");
    EXPECT_TRUE(panel.ChannelLabel()->isHidden());
    // The key naming the plotted curve comes first, the marker keys after it.
    EXPECT_EQ(panel.SeriesKey(0)->Caption(), "Flow");
    EXPECT_TRUE(panel.SeriesInUse(0));
    EXPECT_FALSE(panel.SeriesInUse(1));
    // With no channel label the strip starts at 1000 twips. Once a channel number is given, the
    // label shows and the strip starts at 100.
    EXPECT_EQ(twips::geometryOf(panel.SeriesKey(0)).left(), 1000);
    EXPECT_EQ(twips::geometryOf(panel.Legend(0)).left(),
              1000 + twips::geometryOf(panel.SeriesKey(0)).width() + 225);
    EXPECT_EQ(panel.Plot()->YAxis(0).Title(), "ml/h");
    panel.Initialize(egtFlowTime, makeBuffer(100), "29536::Flow vs Time", 3);
    EXPECT_EQ(panel.ChannelLabel()->text(), "Ch #3");
    EXPECT_EQ(twips::geometryOf(panel.SeriesKey(0)).left(), 100);
    EXPECT_FALSE(panel.ChannelLabel()->isHidden());
    EXPECT_EQ(twips::geometryOf(panel.Legend(0)).top(), twips::geometryOf(panel.Shadow()).top() - 90);

    panel.ChannelName(QString(200, QLatin1Char('W'))); // wider than the room left
    panel.Layout();
    // A label that does not fit is hidden as a whole rather than cut off.
    EXPECT_TRUE(panel.ChannelLabel()->isHidden());
}

TEST(XGraphPanel, LowPanelHidesAxesBarsAndStrip) {
    XGraph panel;
    panel.Initialize(egtFlowTime, makeBuffer(100), "29536::Flow vs Time");
    // 2500 twips is the greatest height that still counts as low; at 2501 the bars and the legend
    // come back.
    twips::placeAndNotify(&panel, QRect(twips::geometryOf(&panel).topLeft(), QSize(11880, 2500)));
    panel.Layout();
    EXPECT_FALSE(panel.Plot()->XAxis(0).Visible());
    EXPECT_TRUE(panel.ScaleX()->isHidden());
    EXPECT_TRUE(panel.ScaleY()->isHidden());
    EXPECT_TRUE(panel.Legend(0)->isHidden());
    EXPECT_TRUE(panel.Shadow()->isHidden());
    // Only the title's 375 twips are taken off, which leaves 2125 for the plot, as there is no
    // strip below it.
    EXPECT_EQ(twips::geometryOf(panel.Plot()).height(), 2500 - 375)
        << "the plot takes the full height below the title";
    twips::placeAndNotify(&panel, QRect(twips::geometryOf(&panel).topLeft(), QSize(11880, 2501)));
    panel.Layout();
    EXPECT_FALSE(panel.ScaleX()->isHidden());
    EXPECT_FALSE(panel.Legend(0)->isHidden());
}

// The layout works in twips: a change of size too small to move a pixel still lays it out again,
// and a panel too small for its children places them empty.
TEST(XGraphPanel, LaysOutAgainOnAChangeOfAFewTwips) {
    XGraph panel;
    panel.Initialize(egtFlowTime, makeBuffer(100), "29536::Flow vs Time");
    twips::placeAndNotify(&panel, QRect(0, 0, 11880, 5325));
    // The plot ends above the legend keys, which stand 90 twips into it from the strip.
    EXPECT_EQ(twips::geometryOf(panel.Plot()).height(), 5325 - 375 - 255 - 90);
    twips::placeAndNotify(&panel, QRect(0, 0, 11880, 5330));
    EXPECT_EQ(panel.height(), twips::toPixelsY(5325)) << "the same pixels";
    EXPECT_EQ(twips::geometryOf(panel.Plot()).height(), 5330 - 375 - 255 - 90);
    twips::placeAndNotify(&panel, QRect(0, 0, 40, 5325)); // narrower than the margins
    panel.Layout();                                       // a hidden panel hears of no resize
    // The width left over would be negative here; the layout stops at 0 instead.
    EXPECT_EQ(twips::geometryOf(panel.Shadow()).width(), 0);
}

TEST(XGraphPanel, WithoutBorderThePlotStartsAtTheTop) {
    XGraph panel;
    twips::placeAndNotify(&panel, QRect(twips::geometryOf(&panel).topLeft(), QSize(11880, 5325)));
    // Turning the border off lays the panel out again by itself, so no Layout() call is needed
    // before the checks.
    panel.setBorder(false);
    EXPECT_TRUE(panel.TitleLabel()->isHidden());
    EXPECT_EQ(twips::geometryOf(panel.Plot()).top(), 0);
    // It starts right of the Y scale bar (60 + 300 twips), clear of its buttons.
    EXPECT_EQ(twips::geometryOf(panel.Plot()).left(), 360);
    EXPECT_EQ(twips::geometryOf(panel.Shadow()).height(), 255);
}

TEST(XGraphPanel, RefreshActsOnlyOnATrumpetGraphWithABuffer) {
    XGraph panel;
    panel.Initialize(egtFlowTime, makeBuffer(100), "29536::Flow vs Time");
    QSignalSpy change(&panel, &XGraph::Change);
    // The signal is sent directly in place of a click. A flow graph has no observation windows to
    // refresh, so it must not report a change.
    emit panel.SettingsPanel()->RefreshObsWnd(nullptr);
    EXPECT_EQ(change.count(), 0);
    XGraph fresh;
    // The graph type is right this time but the buffer is null, so the handler has to check both.
    fresh.Initialize(egtTrumpetCurve, nullptr, "");
    QSignalSpy freshChange(&fresh, &XGraph::Change);
    emit fresh.SettingsPanel()->RefreshObsWnd(nullptr);
    EXPECT_EQ(freshChange.count(), 0) << "a trumpet graph that never had a buffer";
}

TEST(XGraphPanel, MouseDownOnlyOnTheGraphPanel) {
    XGraph panel;
    XGraphChannel channel;
    panel.show();
    channel.show();
    QSignalSpy down(&panel, &XGraph::MouseDown);
    // The channel panel inherits this signal from the graph panel but must not send it for the
    // same click.
    QSignalSpy channelDown(&channel, &XGraph::MouseDown);
    QTest::mouseClick(panel.Plot()->customPlot(), Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseClick(channel.Plot()->customPlot(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(down.count(), 1);
    EXPECT_EQ(channelDown.count(), 0);
}

TEST(XGraphPanel, ChannelPanelKeysStartAtTheSamePlace) {
    XGraphChannel channel;
    EXPECT_EQ(twips::geometryOf(&channel).height(), 5760);
    auto buffer = makeBuffer(100);
    channel.Initialize(egtFlowTime, buffer, "29536::Flow vs Time");
    channel.ChannelName("Ch #9");
    channel.Layout();
    // A channel name does not move the strip here: it stays at 1000, while on the plain panel a
    // shown label shifts it to 100.
    EXPECT_EQ(twips::geometryOf(channel.SeriesKey(0)).left(), 1000);
    QSignalSpy change(&channel, &XGraph::Change);
    channel.show();
    QTest::mouseClick(channel.ScaleX()->button(0), Qt::LeftButton);
    EXPECT_EQ(change.count(), 1);
}

// The channel panel carries a detail grid that nothing uses: it stays hidden whatever the panel
// shows, and the panel lays out and draws around it.
TEST(XGraphPanel, ChannelPanelDetailGridStaysHidden) {
    XGraphChannel channel;
    orvex::GridControl* grid = channel.DetailGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->objectName(), "vbalGridDetView");
    EXPECT_EQ(twips::geometryOf(grid), QRect(0, 960, 11775, 3975));
    EXPECT_EQ(grid->font().family(), orvex::designfont::family("MS Sans Serif"));
    EXPECT_DOUBLE_EQ(grid->font().pointSizeF(), 8.25);
    EXPECT_TRUE(grid->imageList().isEmpty());
    channel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&channel));
    auto buffer = makeBuffer(100, spans(etu_dT, "10"));
    // The samples are in before the panel is bound, so Initialize has to cope with a buffer that
    // already holds data.
    for (int i = 0; i < 30; ++i)
        buffer->Add(100.0f + float(i % 3), i);
    channel.Initialize(egtTrumpetCurve, buffer, "");
    EXPECT_NE(channel.DetailsPane(), nullptr);
    channel.Initialize(egtFlowTime, makeBuffer(100), "29536::Flow vs Time");
    EXPECT_TRUE(grid->isHidden());
    // The plot takes the panel's width less 360 twips for the Y scale bar and 30 more. Nothing is
    // set aside for the hidden grid.
    EXPECT_EQ(twips::geometryOf(channel.Plot()).width(), twips::geometryOf(&channel).width() - 30 - 360);
    EXPECT_EQ(twips::geometryOf(channel.Legend(0)).top(), twips::geometryOf(channel.Shadow()).top() - 90);
    EXPECT_FALSE(channel.grab().isNull());
}

TEST(XGraphPanel, AnnotationRemoveUnticksAndReportsOnce) {
    XGraph panel;
    auto recorder = std::make_shared<RecordingPipeline>();
    panel.BindPipeline(recorder);
    panel.Legend(0)->setValue(1);
    // Ticking the key is recorded as well, so the log is emptied to leave only what
    // AnnotationRemove causes.
    recorder->legendChanges.clear();
    QSignalSpy change(&panel, &XGraph::Change);
    panel.AnnotationRemove(0);
    EXPECT_EQ(panel.Legend(0)->Value(), 0);
    // Removing the annotation both unticks the key and tells the pipeline. The untick must not
    // pass the change on a second time.
    EXPECT_EQ(recorder->legendChanges, (QList<QPair<int, bool>>{{0, false}}));
    EXPECT_EQ(change.count(), 1);
}

// The buffer belongs to the plug-in and outlives the panels that showed it.
TEST(XGraphPanel, BufferOutlivesItsPanel) {
    auto buffer = makeBuffer(100, spans(etu_dT, "5"));
    {
        // The inner scope destroys the panel while the buffer lives on. Its pipeline has to be
        // detached by then, or the later Add calls would reach an object that is gone.
        XGraph panel;
        panel.Initialize(egtFlowTime, buffer, "29536::Flow vs Time");
        buffer->Add(1, 0);
    }
    {
        XGraph panel;
        panel.Initialize(egtTrumpetCurve, buffer, "");
    }
    for (int i = 1; i < 20; ++i)
        buffer->Add(float(i), i);
    // Recalculates with no setting passed in and with no panel left to draw. The samples stay: one
    // from the first block and 19 from the loop make 20.
    buffer->RecalculateTrumpetCurve(nullptr);
    EXPECT_EQ(buffer->Count(), 20);
}

// Two panels on one buffer: the later one draws it, and the earlier one going away leaves it so.
TEST(XGraphPanel, PanelDetachesOnlyItsOwnPipeline) {
    auto buffer = makeBuffer(100);
    // Declared outside the block so that it outlives the earlier panel.
    XGraph later;
    {
        XGraph earlier;
        earlier.Initialize(egtFlowTime, buffer, "29536::Flow vs Time");
        later.Initialize(egtFlowTime, buffer, "29536::Flow vs Time");
    }
    buffer->Add(1, 0);
    buffer->Add(2, 1);
    // If the earlier panel's destructor had cleared whatever pipeline was attached, these two
    // samples would not be drawn.
    EXPECT_EQ(later.Plot()->Channel(0).Count(), 2);
}

TEST(XGraphPanel, PropertyBag) {
    XGraph panel;
    panel.setObjectName("xgrFlow");
    // A new control takes its object name as the first caption.
    panel.InitProperties();
    EXPECT_EQ(panel.Caption(), "xgrFlow");
    PropertyBag bag;
    panel.setBorder(false);
    panel.setCaption("Flow");
    panel.WriteProperties(bag);
    XGraph reloaded;
    // The bag is read into a second panel, so the values can only have come from what was written.
    reloaded.ReadProperties(bag);
    EXPECT_FALSE(reloaded.Border());
    EXPECT_EQ(reloaded.Caption(), "Flow");
    // The back colour was never set, so this is the default, and it must hold after reading a bag
    // as well.
    EXPECT_EQ(reloaded.BackColor(), 0x00F7DFD6u);
    reloaded.setHighLight(true);
    EXPECT_TRUE(reloaded.HighLight());
    reloaded.setHighLight(false);
    EXPECT_FALSE(reloaded.HighLight());
}

} // namespace
