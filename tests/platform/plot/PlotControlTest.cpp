#include "platform/plot/PlotControl.h"

#include "platform/automation/RuntimeError.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <qcustomplot.h>

using namespace orvex;

namespace {

class PlotControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!qApp) {
            static int argc = 1;
            static char name[] = "platform_plot_tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv); // lives for the whole test program
        }
    }
    void SetUp() override {
        plot.resize(600, 400);
        plot.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
    }
    PlotControl plot;
};

TEST_F(PlotControlTest, ChannelKeepsPointsAndExtremes) {
    PlotChannel& ch = plot.Channel(0);
    EXPECT_EQ(ch.Count(), 0);
    EXPECT_EQ(ch.YMin(), 0);
    EXPECT_EQ(ch.YMax(), 0);
    ch.AddXY(0, 5);
    ch.AddXY(1, -3);
    ch.AddXY(2, 9);
    EXPECT_EQ(ch.Count(), 3);
    EXPECT_EQ(ch.YMin(), -3);
    EXPECT_EQ(ch.YMax(), 9);
    // Replacing an extreme must not leave a stale one behind.
    ch.SetY(2, 1);
    EXPECT_EQ(ch.YMax(), 5);
    ch.SetY(1, 4);
    EXPECT_EQ(ch.YMin(), 1);
    EXPECT_EQ(ch.X(1), 1);
    EXPECT_EQ(ch.Y(1), 4);
    ch.Clear();
    EXPECT_EQ(ch.Count(), 0);
    EXPECT_EQ(ch.YMax(), 0);
}

// A level's end point goes and comes back as the level grows: removing it leaves the extremes right.
TEST_F(PlotControlTest, RemovingTheLastPointKeepsTheExtremes) {
    PlotChannel& ch = plot.Channel(0);
    ch.AddXY(0, 5);
    ch.AddXY(1, 9);
    ch.AddXY(4, 9); // a level's end
    ch.RemoveLast();
    EXPECT_EQ(ch.Count(), 2);
    EXPECT_EQ(ch.YMax(), 9);
    ch.RemoveLast(); // the maximum itself goes
    EXPECT_EQ(ch.YMax(), 5);
    EXPECT_EQ(ch.YMin(), 5);
    ch.RemoveLast();
    EXPECT_EQ(ch.Count(), 0);
    EXPECT_EQ(ch.YMax(), 0);
    EXPECT_THROW(ch.RemoveLast(), RuntimeError);
}

// A break in the line (seconds nobody measured) is a point of no value: the extremes pass over
// it, also when it comes first, when it goes again, and when they are looked for afresh.
TEST_F(PlotControlTest, ABreakHasNoValueInTheExtremes) {
    PlotChannel& ch = plot.Channel(0);
    ch.AddBreak(0);
    EXPECT_EQ(ch.YMax(), 0) << "nothing with a value yet";
    ch.AddXY(1, 5);
    ch.AddXY(2, 9);
    ch.AddBreak(3);
    EXPECT_EQ(ch.Count(), 4);
    EXPECT_TRUE(std::isnan(ch.Y(3)));
    EXPECT_EQ(ch.YMin(), 5);
    EXPECT_EQ(ch.YMax(), 9);
    ch.AddXY(10, 7);
    ch.RemoveLast();
    ch.RemoveLast(); // the break
    EXPECT_EQ(ch.YMax(), 9);
    ch.SetY(2, 6); // the maximum changes: looked for afresh, past the break at 0
    EXPECT_EQ(ch.YMax(), 6);
    EXPECT_EQ(ch.YMin(), 5);
}

// A marker's reach along X: from a data value to the plot's right edge, or from its left edge to
// a data value, whatever the X range.
TEST_F(PlotControlTest, ALimitReachesAlongXAsFarAsItIsTold) {
    plot.XAxis(0).setMin(0);
    plot.XAxis(0).setSpan(100);
    plot.YAxis(0).setMin(0);
    plot.YAxis(0).setSpan(100);
    PlotLimit& later = plot.Limit(plot.AddLimit());
    PlotLimit& earlier = plot.Limit(plot.AddLimit());
    constexpr double inf = std::numeric_limits<double>::infinity();
    later.setPosition1(80);
    later.setXRange(40, inf);
    earlier.setPosition1(20);
    earlier.setXRange(-inf, 40);
    later.setVisible(true);
    earlier.setVisible(true);
    plot.Replot();
    QCustomPlot& cp = *plot.customPlot();
    auto* laterItem = static_cast<QCPItemRect*>(cp.item(0));
    auto* earlierItem = static_cast<QCPItemRect*>(cp.item(1));
    const QRect area = cp.axisRect()->rect();
    EXPECT_NEAR(laterItem->topLeft->pixelPosition().x(), cp.xAxis->coordToPixel(40), 0.5);
    EXPECT_NEAR(laterItem->bottomRight->pixelPosition().x(), area.right() + 1, 1.0);
    EXPECT_NEAR(earlierItem->topLeft->pixelPosition().x(), area.left(), 1.0);
    EXPECT_NEAR(earlierItem->bottomRight->pixelPosition().x(), cp.xAxis->coordToPixel(40), 0.5);
    plot.XAxis(0).setMin(20);
    plot.XAxis(0).setSpan(100);
    plot.Replot();
    EXPECT_NEAR(laterItem->topLeft->pixelPosition().x(), cp.xAxis->coordToPixel(40), 0.5);
    EXPECT_NEAR(laterItem->bottomRight->pixelPosition().x(), area.right() + 1, 1.0);
}

// The data channels are drawn over the limit markers (a set-rate line must not hide the readings
// along it), the markers over the grid; the line at 0 is a grid line like the others, not a
// bright one that would pass for a curve at 0.
TEST_F(PlotControlTest, ChannelsLieOverLimitsAndLimitsOverTheGrid) {
    PlotLimit& limit = plot.Limit(plot.AddLimit());
    limit.setPosition1(50);
    limit.setVisible(true);
    QCustomPlot& cp = *plot.customPlot();
    const int limitLayer = cp.item(0)->layer()->index();
    for (int i = 0; i < cp.graphCount(); ++i)
        EXPECT_GT(cp.graph(i)->layer()->index(), limitLayer);
    EXPECT_GT(limitLayer, cp.yAxis->grid()->layer()->index());
    PlotLimit& second = plot.Limit(plot.AddLimit());
    second.setVisible(true);
    EXPECT_EQ(cp.item(1)->layer()->index(), limitLayer);
    for (QCPAxis* axis : {cp.xAxis, cp.yAxis})
        EXPECT_EQ(axis->grid()->zeroLinePen(), axis->grid()->pen());
    // The axis lines lie under the curves too.
    for (QCPAxis* axis : {cp.xAxis, cp.yAxis})
        EXPECT_LT(axis->layer()->index(), cp.graph(0)->layer()->index());
}

// The value axis's lowest label and the time axis's first label meet at the plot area's bottom
// left corner: they must not overlap.
TEST_F(PlotControlTest, TheCornerLabelsDoNotOverlap) {
    plot.XAxis(0).setMin(0);
    plot.XAxis(0).setSpan(60);
    plot.YAxis(0).setMin(0);
    plot.YAxis(0).setSpan(100);
    plot.Replot();
    QCustomPlot& cp = *plot.customPlot();
    const QRect area = cp.axisRect()->rect();
    const QFontMetrics yFont(cp.yAxis->tickLabelFont());
    const QFontMetrics xFont(cp.xAxis->tickLabelFont());
    // Where QCustomPlot puts them: the "0" right-aligned left of the axis, centred on the bottom
    // edge; "00:00:00" centred on the left edge, below the bottom edge by the tick length and
    // the label padding.
    const int yRight =
        area.left() - cp.yAxis->offset() - cp.yAxis->tickLengthOut() - cp.yAxis->tickLabelPadding();
    const QRect zero(yRight - yFont.horizontalAdvance("0"), area.bottom() - yFont.height() / 2,
                     yFont.horizontalAdvance("0"), yFont.height());
    const int xTop =
        area.bottom() + cp.xAxis->offset() + cp.xAxis->tickLengthOut() + cp.xAxis->tickLabelPadding();
    const int w = xFont.horizontalAdvance("00:00:00");
    const QRect start(area.left() - w / 2, xTop, w, xFont.height());
    EXPECT_FALSE(zero.intersects(start))
        << "0 at " << zero.top() << ".." << zero.bottom() << ", 00:00:00 from " << start.top();
}

// How many columns of a picture's row, from left to right, show the colour (each channel
// within 40 of it).
int columnsOfColour(const QImage& image, int row, int left, int right, const QColor& colour) {
    int count = 0;
    for (int x = left; x <= right; ++x) {
        const QColor c = image.pixelColor(x, row);
        if (std::abs(c.red() - colour.red()) <= 40 && std::abs(c.green() - colour.green()) <= 40 &&
            std::abs(c.blue() - colour.blue()) <= 40)
            ++count;
    }
    return count;
}

// A curve at either end of the value range shows on the plot's edge row, over the axis line:
// the lower end on the bottom row of the plot area (a pump standing still at 0), the upper end
// on the row the plot maps it to, just above the area's top row. Smooth or not.
TEST_F(PlotControlTest, CurvesAtTheEndsOfTheRangeShowOnTheEdgeRows) {
    const QColor red(255, 0, 0), green(0, 255, 0);
    for (const bool smooth : {true, false}) {
        SCOPED_TRACE(smooth ? "antialiased" : "aliased");
        plot.setAntialiased(smooth);
        plot.XAxis(0).setMin(0);
        plot.XAxis(0).setSpan(100);
        plot.YAxis(0).setMin(0);
        plot.YAxis(0).setSpan(110);
        PlotChannel& low = plot.Channel(0);
        PlotChannel& high = plot.Channel(1);
        low.Clear();
        high.Clear();
        low.setColor(0x0000ff); // red, as the host's colours are written (blue, green, red)
        high.setColor(0x00ff00);
        low.setVisible(true);
        high.setVisible(true);
        low.AddXY(0, 0);
        low.AddXY(100, 0);
        high.AddXY(0, 110);
        high.AddXY(100, 110);
        plot.Replot();
        const QImage image = plot.grab().toImage();
        QCustomPlot& cp = *plot.customPlot();
        const QRect area = cp.axisRect()->rect();
        // Inside the corners, where the value axis's line and ticks do not reach.
        const int left = area.left() + 3, right = area.right() - 3;
        const int bottomRow = int(std::lround(cp.yAxis->coordToPixel(0)));
        const int topRow = int(std::floor(cp.yAxis->coordToPixel(110)));
        ASSERT_EQ(bottomRow, area.bottom()) << "0 is mapped onto the plot area's bottom row";
        EXPECT_EQ(columnsOfColour(image, bottomRow, left, right, red), right - left + 1)
            << "the curve at 0 is hidden on the bottom row";
        EXPECT_GE(topRow, area.top() - 1);
        EXPECT_EQ(columnsOfColour(image, topRow, left, right, green), right - left + 1)
            << "the curve at the top of the range is hidden on row " << topRow;
    }
}

TEST_F(PlotControlTest, BadIndexesRaise) {
    EXPECT_THROW(plot.Channel(2), RuntimeError);
    EXPECT_THROW(plot.XAxis(1), RuntimeError);
    EXPECT_THROW(plot.Limit(0), RuntimeError);
    EXPECT_THROW(plot.Channel(0).SetY(0, 1), RuntimeError);
}

TEST_F(PlotControlTest, LimitsAreNumberedInOrderOfAdding) {
    EXPECT_EQ(plot.AddLimit(), 0);
    EXPECT_EQ(plot.AddLimit(), 1);
    PlotLimit& band = plot.Limit(1);
    band.setStyle(PlotLimit::Band);
    band.setPosition1(110);
    band.setPosition2(90);
    band.setVisible(false);
    EXPECT_EQ(band.Style(), 3);
    EXPECT_EQ(band.Position1(), 110);
    EXPECT_EQ(band.Position2(), 90);
    EXPECT_FALSE(band.Visible());
}

TEST_F(PlotControlTest, AxisKeepsMinimumAndSpan) {
    PlotAxis& x = plot.XAxis(0);
    x.setMin(10);
    x.setSpan(50);
    EXPECT_EQ(x.Min(), 10);
    EXPECT_EQ(x.Span(), 50);
    EXPECT_EQ(x.End(), 60);
    x.setMin(-20);
    EXPECT_EQ(x.Span(), 50);
}

TEST_F(PlotControlTest, OneRepaintPerUpdateBlock) {
    QCoreApplication::processEvents();
    const int before = plot.ReplotCount();
    plot.BeginUpdate();
    plot.BeginUpdate();
    for (int i = 0; i < 100; ++i)
        plot.Channel(0).AddXY(i, i);
    plot.XAxis(0).setSpan(100);
    plot.EndUpdate();
    QCoreApplication::processEvents();
    EXPECT_EQ(plot.ReplotCount(), before) << "the inner EndUpdate must not repaint";
    plot.EndUpdate();
    QCoreApplication::processEvents();
    EXPECT_EQ(plot.ReplotCount(), before + 1);
}

TEST_F(PlotControlTest, OnlyUserAxisChangesAreReported) {
    QSignalSpy xSpy(&plot, &PlotControl::XAxisChanged);
    QSignalSpy ySpy(&plot, &PlotControl::YAxisChanged);
    PlotAxis& x = plot.XAxis(0);
    x.setTracking(true);
    x.setMin(0);
    x.setSpan(100);
    EXPECT_EQ(xSpy.count(), 0);
    EXPECT_TRUE(x.Tracking());

    // A drag on the plot moves the axis as the user's change.
    x.setScrollRangeEnabled(true);
    x.setScrollMin(0);
    x.setScrollMax(1000);
    plot.customPlot()->xAxis->setRange(-50, 50);
    ASSERT_EQ(xSpy.count(), 1);
    EXPECT_FALSE(x.Tracking());
    EXPECT_EQ(x.Min(), 0) << "kept inside the scroll range";
    EXPECT_EQ(x.Span(), 100);
    plot.customPlot()->yAxis->setRange(1, 2);
    EXPECT_EQ(ySpy.count(), 1);
}

TEST_F(PlotControlTest, MouseDownReportsButtonShiftAndPosition) {
    QSignalSpy spy(&plot, &PlotControl::MouseDown);
    QTest::mouseClick(plot.customPlot(), Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier,
                      QPoint(40, 30));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 2);
    EXPECT_EQ(spy[0][1].toInt(), 3);
    EXPECT_EQ(spy[0][2].toInt(), 40);
    EXPECT_EQ(spy[0][3].toInt(), 30);
}

TEST_F(PlotControlTest, XLabelsComeFromTheOwnerAndNeverCrowd) {
    QList<double> asked;
    QObject::connect(&plot, &PlotControl::XLabelRequest, [&](double v, QString* text) {
        asked << v;
        *text = QStringLiteral("t%1").arg(v);
    });
    PlotAxis& x = plot.XAxis(0);
    x.setMin(0);
    x.setSpan(360000); // a hundred hours
    x.setLabelStep(1); // one second: far too dense to label every step
    plot.Replot();
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_LE(asked.size(), 14);
    for (double v : asked)
        EXPECT_EQ(std::fmod(v, 1.0), 0.0);

    asked.clear();
    x.setSpan(120);
    x.setLabelStep(30);
    plot.Replot();
    EXPECT_EQ(asked, (QList<double>{0, 30, 60, 90, 120}));
}

} // namespace

// A plot inside a page that is grabbed before it was ever laid out must not try to draw at no
// size: Qt then warns once per layer on every screenshot.
TEST_F(PlotControlTest, GrabbingAnUnlaidPageDrawsNothingAtNoSize) {
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    QWidget page;
    page.resize(300, 200);
    PlotControl plot(&page); // squeezed to nothing by a layout that never got its space
    plot.resize(0, 0);
    plot.Channel(0).AddXY(0, 1);
    plot.Channel(0).AddXY(1, 2);
    const QPixmap shot = page.grab();
    qInstallMessageHandler(previous);
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}
