/*
 * Checks how data ranges become printer positions: page and data rectangles go in, Calculate
 * derives both axes, and MapX, MapY and ClipLine then answer from that state. Tick selection is
 * tested apart from the mapping, on objects that were given no rectangles at all. The tick and
 * clipping cases sit in parameterised tables, so a new case is one more row and no new code.
 */
#include "graph/print/CPrinterCoordinates.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Page y grows downwards while data y grows upwards, so ymax belongs to the top edge at 500 and
// ymin to the bottom edge at 3500. The rectangle's numbers are left, top, right and bottom.
CPrinterCoordinates mapped(float xmin, float ymin, float xmax, float ymax) {
    CPrinterCoordinates c;
    c.SetPageRect(TPrintRect{1000, 500, 9000, 3500});
    c.SetDataRect(xmin, ymin, xmax, ymax);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one. After a failed calculation the calling test therefore
    // still runs on.
    EXPECT_TRUE(c.Calculate(1));
    return c;
}

struct XTickCase {
    int32_t first, last;
    int32_t step, firstTick, lastTick;
};

class XTicks : public ::testing::TestWithParam<XTickCase> {};

TEST_P(XTicks, StepAndEnds) {
    const XTickCase& t = GetParam();
    CPrinterCoordinates c;
    c.SetXTicks(t.first, t.last, 1);
    const TPrintAxis a = c.GetXAxis();
    EXPECT_EQ(a.TickStep, t.step);
    // Ticks are multiples of the step that lie inside the range: the first is rounded up and the
    // last down. For 5 to 125 the span of 120 gives a step of 20, so the ticks run from 20 to 120,
    // not from 5.
    EXPECT_EQ(a.FirstTick, t.firstTick);
    EXPECT_EQ(a.LastTick, t.lastTick);
    EXPECT_EQ(a.Divisor, 1);
}

INSTANTIATE_TEST_SUITE_P(PrintTickSteps, XTicks,
                         ::testing::Values(XTickCase{0, 10, 1, 0, 10}, XTickCase{0, 11, 2, 0, 10},
                                           XTickCase{0, 3600, 600, 0, 3600},
                                           XTickCase{0, 56600, 7200, 0, 50400},
                                           XTickCase{0, 56601, 18000, 0, 54000},
                                           XTickCase{5, 125, 20, 20, 120}, XTickCase{-30, 30, 10, -30, 30},
                                           XTickCase{-7, 13, 2, -6, 12}));

TEST(PrinterCoordinates, TimeTickStepRows) {
    // Several rows sit right on a limit: a span of 28800 still takes 3600, while 28801 already
    // takes 7200. The last row keeps the step at 1 for an empty span, so that it is never zero
    // there.
    const std::vector<std::pair<int32_t, int32_t>> rows = {
        {57600, 18000}, {56600, 7200}, {28801, 7200}, {28800, 3600}, {14400, 1800}, {7200, 1200}, {3600, 600},
        {2400, 300},    {1200, 150},   {900, 120},    {600, 90},     {400, 60},     {240, 30},    {120, 20},
        {60, 10},       {30, 5},       {20, 2},       {10, 1},       {0, 1}};
    for (const auto& [span, step] : rows)
        EXPECT_EQ(CPrinterCoordinates::TimeTickStep(span), step) << span;
}

TEST(PrinterCoordinates, ValueTicksWithDecimals) {
    CPrinterCoordinates c;
    // Ticks are whole numbers to be divided by Divisor. Here the range becomes -5 to 23 in tenths,
    // a span of 28 that takes step 5, so the ticks run from -5 to 20, which stands for -0.5 to
    // 2.0.
    c.SetYTicks(-0.5f, 2.3f);
    const TPrintAxis a = c.GetYAxis();
    EXPECT_EQ(a.Divisor, 10);
    EXPECT_EQ(a.TickStep, 5);
    EXPECT_EQ(a.FirstTick, -5);
    EXPECT_EQ(a.LastTick, 20);

    c.SetYTicks(0, 100);
    const TPrintAxis b = c.GetYAxis();
    EXPECT_EQ(b.Divisor, 1);
    EXPECT_EQ(b.TickStep, 10);
    EXPECT_EQ(b.FirstTick, 0);
    EXPECT_EQ(b.LastTick, 100);
}

TEST(PrinterCoordinates, NiceStepSeries) {
    EXPECT_EQ(CPrinterCoordinates::NiceStep(11, 11), 1);
    EXPECT_EQ(CPrinterCoordinates::NiceStep(12, 11), 2);
    EXPECT_EQ(CPrinterCoordinates::NiceStep(28, 11), 5);
    EXPECT_EQ(CPrinterCoordinates::NiceStep(100, 11), 10);
    // A step of 20 fits 11 whole times into 230, so the part left over does not push the result on
    // to 50.
    EXPECT_EQ(CPrinterCoordinates::NiceStep(230, 11), 20);
    EXPECT_EQ(CPrinterCoordinates::NiceStep(120000, 11), 20000);
}

TEST(PrinterCoordinates, DataCornersLandOnThePlotArea) {
    const CPrinterCoordinates c = mapped(0, -10, 100, 110);
    EXPECT_EQ(c.MapX(0), 1000);
    EXPECT_EQ(c.MapX(100), 9000);
    EXPECT_EQ(c.MapY(-10), 3500);
    EXPECT_EQ(c.MapY(110), 500);
    const TPrintAxis x = c.GetXAxis();
    EXPECT_EQ(x.Y1, 3500);
    EXPECT_EQ(x.X2, 9000);
    const TPrintAxis y = c.GetYAxis();
    EXPECT_EQ(y.X1, 1000);
    EXPECT_EQ(y.Y1, 500);
}

TEST(PrinterCoordinates, EmptyDataRectangleStopsTheMapping) {
    CPrinterCoordinates c;
    c.SetPageRect(TPrintRect{0, 0, 100, 100});
    // Both y values are 5, so the data has width but no height and no y scale can be derived from
    // it.
    c.SetDataRect(0, 5, 10, 5);
    EXPECT_FALSE(c.Calculate(1));
    EXPECT_EQ(c.GetYAxis().Scale, 0.0f);
    EXPECT_EQ(c.GetXAxis().TickStep, 0) << "the ticks after the failing step keep what they held";
}

struct ClipCase {
    float x1, y1, x2, y2;
    bool visible;
    // Expected ends after clipping; they are not read when visible is false, so such rows just
    // fill them with zeros.
    float ex1, ey1, ex2, ey2;
};

class Clipping : public ::testing::TestWithParam<ClipCase> {};

TEST_P(Clipping, CohenSutherland) {
    const ClipCase& t = GetParam();
    const CPrinterCoordinates c = mapped(0, 0, 100, 100);
    // ClipLine moves the ends in place, so it works on copies of the const case.
    float x1 = t.x1, y1 = t.y1, x2 = t.x2, y2 = t.y2;
    ASSERT_EQ(c.ClipLine(x1, y1, x2, y2), t.visible);
    if (!t.visible) return;
    EXPECT_FLOAT_EQ(x1, t.ex1);
    EXPECT_FLOAT_EQ(y1, t.ey1);
    EXPECT_FLOAT_EQ(x2, t.ex2);
    EXPECT_FLOAT_EQ(y2, t.ey2);
}

// In the corner case the line climbs 2 for each 1 to the right, so from (90, 90) it meets the top
// edge y = 100 at x = 95, before it would reach the right edge.
INSTANTIATE_TEST_SUITE_P(Segments, Clipping,
                         ::testing::Values(ClipCase{10, 10, 20, 20, true, 10, 10, 20, 20},   // inside
                                           ClipCase{50, 50, 50, 150, true, 50, 50, 50, 100}, // cut at the top
                                           ClipCase{-20, 10, -5, 90, false, 0, 0, 0, 0},     // wholly left
                                           ClipCase{0, 0, 100, 100, true, 0, 0, 100, 100}, // edges are inside
                                           ClipCase{-50, 50, 150, 50, true, 0, 50, 100, 50}, // both ends cut
                                           ClipCase{90, 90, 110, 130, true, 90, 90, 95,
                                                    100})); // corner region

} // namespace
