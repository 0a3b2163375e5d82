/*
 * Fits a data rectangle onto a plot area on the page and picks round tick values for both axes.
 * Calculate derives a scale and an offset for each axis from the two stored rectangles, then sets
 * the ticks; MapX and MapY only apply those results, so they mean nothing before it has succeeded.
 * Page coordinates grow downward, so MapY subtracts where MapX adds. ClipLine works in data units
 * and is meant to run before the mapping.
 */
#include "graph/print/CPrinterCoordinates.h"

#include "graph/data/MUtils.h"

#include "platform/automation/Runtime.h"

#include <cmath>

using orvex::rt::toLong;

namespace {

// Smallest multiple of step not below value, and largest not above it (also for negatives).
int32_t firstMultiple(int32_t value, int32_t step) {
    // Division truncates toward zero, so the multiple may land on either side of the value and is
    // moved up only if it is below. With step 5, 7 gives 10 and -7 gives -5. The step must not be
    // 0.
    const int64_t q = value / step;
    int64_t m = q * step;
    if (m < value) m += step;
    return int32_t(m);
}

int32_t lastMultiple(int32_t value, int32_t step) {
    // The mirror case: with step 5, 7 gives 5, while -7 first gives -5 and is moved down to -10.
    const int64_t q = value / step;
    int64_t m = q * step;
    if (m > value) m -= step;
    return int32_t(m);
}

float round4(double value) {
    return orvex::rt::toSingle(orvex::rt::roundHalfEven(value, 4));
}

} // namespace

void CPrinterCoordinates::SetPageRect(const TPrintRect& rect) {
    m_pageRect = rect;
    m_xAxis.X1 = rect.Left;
    m_xAxis.Y1 = rect.Bottom;
    m_xAxis.X2 = rect.Right;
    m_xAxis.Y2 = rect.Bottom;
    m_yAxis.X1 = rect.Left;
    m_yAxis.Y1 = rect.Top;
    m_yAxis.X2 = rect.Left;
    m_yAxis.Y2 = rect.Bottom;
}

void CPrinterCoordinates::SetDataRect(float xmin, float ymin, float xmax, float ymax) {
    m_xmin = xmin;
    m_ymin = ymin;
    m_xmax = xmax;
    m_ymax = ymax;
}

bool CPrinterCoordinates::Calculate(int32_t divisor) {
    if (double(m_xmax) - double(m_xmin) == 0) return false;
    m_xAxis.Scale = float(double(m_pageRect.Right - m_pageRect.Left) / (double(m_xmax) - double(m_xmin)));
    m_xAxis.Offset = toLong(double(m_pageRect.Left) - double(m_xAxis.Scale) * double(m_xmin));
    if (double(m_ymax) - double(m_ymin) == 0) return false;
    m_yAxis.Scale = float(double(m_pageRect.Bottom - m_pageRect.Top) / (double(m_ymax) - double(m_ymin)));
    // Places ymin on the plot's bottom edge. For a plot from 500 to 2500 and data from -10 to 10
    // the scale is 100 and the offset 1500, so MapY(10) is 500 and MapY(-10) is 2500.
    m_yAxis.Offset = toLong(double(m_yAxis.Scale) * double(m_ymin) + double(m_pageRect.Bottom));
    SetXTicks(toLong(m_xmin), toLong(m_xmax), divisor);
    SetYTicks(m_ymin, m_ymax);
    return true;
}

int32_t CPrinterCoordinates::MapX(float x) const {
    return toLong(double(x) * double(m_xAxis.Scale) + double(m_xAxis.Offset));
}

int32_t CPrinterCoordinates::MapY(float y) const {
    return toLong(double(m_yAxis.Offset) - double(y) * double(m_yAxis.Scale));
}

// One bit for each side: 8 above, 4 below, 2 right, 1 left. A point exactly on an edge counts as
// inside, which ClipLine needs, since it sets the moved end to the edge value itself.
uint8_t CPrinterCoordinates::OutCode(float x, float y) const {
    uint8_t code = 0;
    if (y > m_ymax)
        code = 8;
    else if (y < m_ymin)
        code = 4;
    if (x > m_xmax)
        code += 2;
    else if (x < m_xmin)
        code += 1;
    return code;
}

bool CPrinterCoordinates::ClipLine(float& x1, float& y1, float& x2, float& y2) const {
    uint8_t c1 = OutCode(x1, y1);
    uint8_t c2 = OutCode(x2, y2);
    // Each pass moves one end onto an edge; four edges bound the passes.
    for (int pass = 0; pass < 8; ++pass) {
        if (c1 == 0 && c2 == 0) return true;
        // Both ends lie beyond the same side, so nothing is visible. Past this test the ends
        // differ on the side being cut, which keeps the divisors below from being 0.
        if (c1 & c2) return false;
        const bool first = c1 != 0;
        const uint8_t c = first ? c1 : c2;
        float x = 0;
        float y = 0;
        if (c & 8) {
            const float t = (m_ymax - y1) / (y2 - y1);
            y = m_ymax;
            x = x1 + (x2 - x1) * t;
        } else if (c & 4) {
            const float t = (m_ymin - y1) / (y2 - y1);
            y = m_ymin;
            x = x1 + (x2 - x1) * t;
        } else if (c & 2) {
            // For a rectangle from 0 to 10 both ways, the segment (5,5) to (15,10) gives t = 0.5,
            // and its second end moves to (10,7.5). The share t is counted from the first end
            // whichever end moves.
            const float t = (m_xmax - x1) / (x2 - x1);
            x = m_xmax;
            y = y1 + (y2 - y1) * t;
        } else {
            const float t = (m_xmin - x1) / (x2 - x1);
            x = m_xmin;
            y = y1 + (y2 - y1) * t;
        }
        if (first) {
            x1 = x;
            y1 = y;
            c1 = OutCode(x1, y1);
        } else {
            x2 = x;
            y2 = y;
            c2 = OutCode(x2, y2);
        }
    }
    return c1 == 0 && c2 == 0;
}

int32_t CPrinterCoordinates::TimeTickStep(int32_t span) {
    return MUtils::TimeLabelStep(span);
}

void CPrinterCoordinates::SetXTicks(int32_t first, int32_t last, int32_t divisor) {
    // The step comes from the span in seconds; the divisor does not scale these ticks and is only
    // stored for the labels.
    const int32_t step = TimeTickStep(last - first);
    m_xAxis.FirstTick = firstMultiple(first, step);
    m_xAxis.LastTick = lastMultiple(last, step);
    m_xAxis.TickStep = step;
    m_xAxis.Divisor = divisor;
}

void CPrinterCoordinates::SetYTicks(float ymin, float ymax) {
    // Rounding to four places removes the noise of float subtraction, which could otherwise keep
    // the range from becoming whole. A range of 0.25 goes to 2.5 and 25, giving divisor 100; from
    // 0 that makes hi 25 and the step 5, or 0.05 in data units.
    float range = round4(double(ymax) - double(ymin));
    m_yAxis.Divisor = 1;
    // A range with n decimal places needs 10^n tick units a data unit. After the rounding to four
    // places a few passes make it whole; the cap keeps the divisor inside a Long.
    for (int pass = 0; pass < 9 && double(range) - orvex::rt::roundHalfEven(range) != 0; ++pass) {
        range = round4(double(range) * 10);
        m_yAxis.Divisor *= 10;
    }
    const int32_t lo = toLong(double(ymin) * m_yAxis.Divisor);
    const int32_t hi = toLong(double(ymax) * m_yAxis.Divisor);
    m_yAxis.TickStep = NiceStep(hi - lo, 11);
    m_yAxis.FirstTick = firstMultiple(lo, m_yAxis.TickStep);
    m_yAxis.LastTick = lastMultiple(hi, m_yAxis.TickStep);
}

int32_t CPrinterCoordinates::NiceStep(int32_t range, int32_t maxTicks) {
    // Also catches a range of 0, so the step is at least 1 and can be divided by.
    if (range <= maxTicks) return 1;
    int64_t decade = 1;
    for (;;) {
        for (int64_t f : {2, 5, 10}) {
            const int64_t value = f * decade;
            // Tries 2, 5, 10, then 20, 50, 100 and so on. For a range of 120 and 11 ticks, 10
            // still gives 12, so the answer is 20.
            if (range / value <= maxTicks) return int32_t(value);
        }
        decade *= 10;
    }
}
