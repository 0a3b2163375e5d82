#pragma once

#include "graph/print/TPrintAxis.h"
#include "graph/print/TPrintRect.h"

#include <cstdint>

// Maps data values (seconds across, the graph's unit up) to report coordinates of one printed
// graph, clips segments to the data rectangle and chooses the ticks of both axes.
// Calling order: SetPageRect, SetDataRect, Calculate, then the queries.
class CPrinterCoordinates {
public:
    TPrintAxis GetXAxis() const { return m_xAxis; }
    TPrintAxis GetYAxis() const { return m_yAxis; }
    float Xmin() const { return m_xmin; }
    float Xmax() const { return m_xmax; }
    float Ymin() const { return m_ymin; }
    float Ymax() const { return m_ymax; }
    TPrintRect PageRect() const { return m_pageRect; }

    // Stores the plot area; the X axis line runs along its bottom, the Y axis line along its
    // left edge.
    void SetPageRect(const TPrintRect& rect);
    void SetDataRect(float xmin, float ymin, float xmax, float ymax);
    // Both mappings and both tick sets. An empty data rectangle (a span of 0) stops at the
    // mapping of that axis and returns false; the fields after it keep what they held.
    bool Calculate(int32_t divisor);

    int32_t MapX(float x) const;
    int32_t MapY(float y) const;
    // Cohen-Sutherland: cuts the segment to the data rectangle in place; false when none of it
    // is inside.
    bool ClipLine(float& x1, float& y1, float& x2, float& y2) const;

    void SetXTicks(int32_t first, int32_t last, int32_t divisor);
    void SetYTicks(float ymin, float ymax);
    // The step of the 1-2-5 series that gives at most maxTicks steps over the range.
    static int32_t NiceStep(int32_t range, int32_t maxTicks);
    // The X tick step in seconds for a time span.
    static int32_t TimeTickStep(int32_t span);
    uint8_t OutCode(float x, float y) const;

private:
    TPrintRect m_pageRect;
    float m_xmin = 0;
    float m_ymin = 0;
    float m_xmax = 0;
    float m_ymax = 0;
    TPrintAxis m_xAxis;
    TPrintAxis m_yAxis;
};
