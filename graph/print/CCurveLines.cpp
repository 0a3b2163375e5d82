/*
 * Holds back at most one vertical line, widens it while segments in its column touch it, and sends
 * it out before any other line so that the drawing order holds.
 */
#include "graph/print/CCurveLines.h"

#include "host/IReportCanvas.h"

#include <algorithm>

void CCurveLines::add(long x1, long y1, long x2, long y2) {
    const long low = std::min(y1, y2);
    const long high = std::max(y1, y2);
    // With 10 to 20 held, 20 to 35 in the same column widens it to 10 to 35, while 21 to 35 starts
    // a new line.
    if (x1 == x2 && m_held && x1 == m_x && low <= m_high && high >= m_low) {
        m_low = std::min(m_low, low);
        m_high = std::max(m_high, high);
        m_joined = true;
        return;
    }
    finish();
    if (x1 == x2) {
        m_held = true;
        m_x = x1;
        m_low = low;
        m_high = high;
        m_firstY1 = y1;
        m_firstY2 = y2;
        m_joined = false;
        return;
    }
    line(x1, y1, x2, y2);
}

void CCurveLines::finish() {
    if (!m_held) return;
    // Cleared before drawing, so a second call after a failed draw does not send the line again.
    m_held = false;
    if (m_joined)
        line(m_x, m_low, m_x, m_high);
    else
        line(m_x, m_firstY1, m_x, m_firstY2);
}

void CCurveLines::line(long x1, long y1, long x2, long y2) {
    m_canvas.Line(x1, y1, x2, y2);
    ++m_drawn;
}
