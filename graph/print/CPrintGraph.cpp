/*
 * Draws the parts of a printed graph that surround its curve: framed box, title, axes, legend and
 * the text for a graph without data. A Print method calls attach first, since the later steps draw
 * through the report and canvas it stores, and keeps DrawFrame's answer in GraphRect, from which
 * axes, legend and FinishGraph take their positions. DrawAxes turns a scale into the coordinates
 * the curve is then mapped and clipped with. Font and alignment are shared state: text is measured
 * in the font set last, so SetFont has to come before TextWidth or TextHeight.
 */
#include "graph/print/CPrintGraph.h"

#include <algorithm>

#include "graph/data/CDynamicArray.h"
#include "graph/data/CGraphScale.h"
#include "graph/data/MUtils.h"
#include "graph/print/CCurveLines.h"
#include "graph/print/CPrinterCoordinates.h"
#include "graph/ui/SkipStep.h"
#include "host/IReport.h"
#include "host/IReportCanvas.h"
#include "host/IReportFont.h"
#include "platform/automation/Runtime.h"

#include <cmath>

using orvex::rt::toLong;

namespace {
const QString kModule = QStringLiteral("Quelo4");
// Red sits in the lowest byte and blue in the third, so rgb(192, 192, 192) gives 12632256.
constexpr long rgb(int r, int g, int b) {
    return long(r) + 256L * g + 65536L * b;
}

// Decimal places of a tick distance (0.5 gives 1, 0.25 gives 2, 0.002 gives 3).
int decimalPlaces(double value) {
    for (int n = 0; n < 9; ++n) {
        const double scaled = value * orvex::rt::powerOfTen(n);
        // The tolerance grows with the scaled value, so binary rounding noise does not cost an
        // extra decimal place. For 0.05 the passes see 0.05, 0.5 and 5, and the answer is 2.
        if (std::fabs(scaled - std::round(scaled)) < 1e-9 * std::max(1.0, std::fabs(scaled))) return n;
    }
    return 9;
}
} // namespace

bool CPrintGraph::attach(const std::shared_ptr<orvex::IReport>& report, const QString& channelName,
                         const QString& title, const QString& axisTitle) {
    // Has to be set before the titles are built, because translate() goes through m_report; the
    // report must therefore not be null here.
    m_report = report;
    Title = channelName + QStringLiteral(" ") + translate(title);
    AxisTitle = translate(axisTitle);
    Canvas = std::dynamic_pointer_cast<orvex::IReportCanvas>(report);
    return Canvas != nullptr;
}

std::shared_ptr<CGraphSettings> CPrintGraph::settingsOf(CDynamicArray& buffer) {
    if (!buffer.GraphSettings()) buffer.CreateGraphSettings();
    return buffer.GraphSettings();
}

CPrinterCoordinates CPrintGraph::DrawAxes(const CGraphScale& scale) {
    CPrinterCoordinates coords;
    coords.SetPageRect(GraphRect);
    float xmin = scale.Xmin, ymin = scale.Ymin, xmax = scale.Xmax, ymax = scale.Ymax;
    widenEmpty(xmin, ymin, xmax, ymax);
    coords.SetDataRect(xmin, ymin, xmax, ymax);
    // Divisor 1 keeps the time ticks in whole seconds. The rectangle was widened on local copies,
    // so the graph's own scale keeps its values.
    coords.Calculate(1);
    Canvas->SetLineStyle(0);
    DrawTimeAxis(coords);
    DrawValueAxis(coords);
    Canvas->SetLineStyle(0);
    return coords;
}

void CPrintGraph::FinishGraph() {
    Canvas->SetLineStyle(0);
    // Adds back the 700 that DrawFrame took off the bottom, which puts the position on the box's
    // lower edge.
    m_report->SetCurrentY(GraphRect.Bottom + 700);
}

QString CPrintGraph::translate(const QString& text) const {
    return m_report->Translate(kModule, text, {});
}

TPrintRect CPrintGraph::DrawFrame(const std::vector<LegendEntry>& legend) {
    // The page break has to come before the edges are worked out, as they start from CurrentY. The
    // 3920 is the 280 above the box, its height of 3360 and another 280 below.
    skipStep([&] {
        if (m_report->CurrentY() + 3920 > m_report->PageBottom(-1)) m_report->NewPage();
    });
    long left = 0, right = 0, top = 0, bottom = 0;
    skipStep([&] {
        left = m_report->PageLeft(-1) + 560;
        right = m_report->PageRight(-1) - 1120;
        top = m_report->CurrentY() + 280;
        bottom = top + 3360;
    });
    skipStep([&] {
        // The grey shadow goes first: the white box then covers all of it but a strip of 70 at the
        // right and bottom.
        Canvas->SetFillStyle(0);
        Canvas->SetFillColor(rgb(192, 192, 192));
        Canvas->Rectangle(left + 70, top + 70, right + 70, bottom + 70, 0, 0);
        Canvas->SetFillColor(rgb(255, 255, 255));
        Canvas->Rectangle(left, top, right, bottom, 0, 0);
    });
    // No rule beside the box: the designed one, at the table area's right edge from above the box
    // to below it, went on down the right border of a table frame; our report's tables have none,
    // so on the page it stood alone beside each graph, read as the result table's border run on.
    skipStep([&] { DrawTitle(left, top, right, legend); });
    skipStep([&] { Canvas->SetCurrentY(bottom + 140); });
    // The insets hold what is drawn around the plot: on the left the value labels (from 750 left
    // of the axis) and the rotated title (from 900), at the top the graph title and legend, at the
    // bottom the time labels and the caption, which ends 600 below the axis. Moving one of those
    // means checking its inset.
    return TPrintRect{int32_t(left + 980), int32_t(top + 560), int32_t(right - 560), int32_t(bottom - 700)};
}

void CPrintGraph::DrawTitle(long left, long top, long right, const std::vector<LegendEntry>& legend) {
    constexpr float kTitlePoints = 8;
    constexpr float kMinTitlePoints = 6;
    // Between the title's end and the legend's first sample line.
    constexpr long kLegendGap = 200;
    const long boxLeft = left + 140;
    long boxWidth = right - left - 140;
    // GraphRect is not set yet, so right - 560 repeats the plot's right edge that DrawLegend will
    // pass, and both get the same legend position. legendLeft also changes the font, so the title
    // font must be set after this call.
    const long limit = legendLeft(legend, right - 560) - kLegendGap;
    SetFont(QStringLiteral("Arial"), kTitlePoints, true, false, 1);
    const long wide = m_report->TextWidth(Title);
    // A centred title ends at the box's middle plus half its own width. Only when that passes the
    // limit is the box cut down to the room left of the legend.
    if (boxLeft + (boxWidth + wide) / 2 > limit) {
        boxWidth = std::max(0L, limit - boxLeft);
        // The size shrinks in proportion and is rounded down to a quarter point: a title 4500 wide
        // in a room of 4000 gives 7.11, so 7 points. It stops at 6 points, even if the title is
        // then still wider than the room.
        if (wide > boxWidth && wide > 0)
            SetFont(QStringLiteral("Arial"),
                    std::max(kMinTitlePoints, std::floor(kTitlePoints * float(boxWidth) / float(wide) * 4) / 4), true,
                    false, 1);
    }
    Canvas->TextBox(Title, boxLeft, top + 140, boxWidth, 280, true, false, false);
}

// Works back from the plot's right edge: 500 for the sample line and the space after it, then the
// widest name plus 120. With no named entry the answer is plotRight + 560, the right edge of the
// box. DrawLegend relies on the font set here.
long CPrintGraph::legendLeft(const std::vector<LegendEntry>& legend, long plotRight) {
    SetFont(QStringLiteral("Arial"), 6, false, false, 0);
    long widest = -1;
    for (const LegendEntry& e : legend)
        if (!e.text.isEmpty()) widest = std::max(widest, m_report->TextWidth(e.text));
    return widest < 0 ? plotRight + 560 : plotRight - 500 - (widest + 120);
}

void CPrintGraph::DrawTimeAxis(const CPrinterCoordinates& coords) {
    SetFont(QStringLiteral("Arial"), 7, false, false, 1);
    // Measured in the regular font the labels use, before the caption switches to bold.
    const long W = m_report->TextWidth(QStringLiteral("00:00:00"));
    const QString caption = translate(QStringLiteral("21022::Time")) + QStringLiteral(" [") +
                            translate(QStringLiteral("HH:MM:SS")) + "]";
    const TPrintAxis a = coords.GetXAxis();
    SetFont(QStringLiteral("Arial"), 7, true, false, 1);
    Canvas->TextBox(caption, a.X1, a.Y2 + 400, a.X2 - a.X1, 200, true, false, false);
    SetFont(QStringLiteral("Arial"), 7, false, false, 1);
    Canvas->Line(a.X1, a.Y2, a.X2, a.Y2);
    if (a.Divisor == 0) return; // no mapping was worked out
    // A step of 0 would keep the loop from ending. The 64-bit counter can pass a LastTick near the
    // 32-bit limit without overflowing.
    const int64_t step = a.TickStep == 0 ? 1 : a.TickStep;
    long prev = 0;
    for (int64_t t = a.FirstTick; t <= a.LastTick; t += step) {
        const long x = coords.MapX(float(t));
        // Each tick gets its mark, but a label only if it clears the last one drawn. With W = 500
        // and ticks at 1000, 1400 and 1700, the label at 1400 is left out, as it would need more
        // than 1560.
        if (x > prev + W + 60) {
            Canvas->TextBox(MUtils::SecondsToTime(t / a.Divisor), x - W, a.Y2 + 150, 2 * W, 200, true, false,
                            false);
            prev = x;
        }
        Canvas->Line(x, a.Y2 - 60, x, a.Y2 + 60);
    }
}

void CPrintGraph::DrawValueAxis(const CPrinterCoordinates& coords) {
    const TPrintAxis a = coords.GetYAxis();
    Canvas->Line(a.X1, a.Y1, a.X2, a.Y2);
    DrawValueAxisTitle(a.X1, a.Y1, a.X2, a.Y2);
    SetFont(QStringLiteral("Arial"), 7, false, false, 2);
    const long H = m_report->TextHeight(QStringLiteral("0"));
    QString pattern = QStringLiteral("# ##0");
    // Ticks are whole numbers in units of 1/Divisor. Step 5 with divisor 10 is a distance of 0.5,
    // so the labels get one decimal place; a step not below the divisor needs none.
    if (a.Divisor > a.TickStep && a.Divisor != 0) {
        const int n = decimalPlaces(double(a.TickStep) / double(a.Divisor));
        if (n > 0) pattern += QStringLiteral(".") + QString(n, QLatin1Char('0'));
    }
    const int64_t step = a.TickStep == 0 ? 1 : a.TickStep;
    for (int64_t t = a.FirstTick; t <= a.LastTick; t += step) {
        const double v = double(t) / double(a.Divisor);
        const long y = coords.MapY(float(v));
        Canvas->Line(a.X1 - 60, y, a.X1 + 60, y);
        Canvas->TextBox(orvex::rt::format(v, pattern), a.X1 - 750, toLong(double(y) - double(H) / 2), 550,
                        200, true, false, false);
    }
}

void CPrintGraph::DrawValueAxisTitle(int32_t X1, int32_t Y1, int32_t, int32_t Y2) {
    SetFont(QStringLiteral("Arial"), 7, true, false, 1);
    const long W = m_report->TextWidth(AxisTitle) + 100;
    const long angle = Canvas->TextAngle();
    Canvas->SetTextAngle(900);
    // The box starts half the text's width below the axis middle, so that text running upward is
    // centred on it. For an axis from 1000 to 3100 and W = 500 it starts at 2300, and the middle
    // is 2050.
    Canvas->TextBox(AxisTitle, X1 - 900, Y1 + (Y2 - Y1 + W) / 2, W, 200, true, false, false);
    // Puts back the earlier angle, or the tick labels that follow would be rotated too.
    Canvas->SetTextAngle(angle);
}

void CPrintGraph::DrawNoData() {
    const QString text = translate(QStringLiteral("28506::No graph data present"));
    SetFont(QStringLiteral("Arial"), 14, true, false, 1);
    const TPrintRect& r = GraphRect;
    const long x = toLong(double(r.Right - r.Left - m_report->TextWidth(text)) / 2 + r.Left - 840);
    const long y = toLong(double(r.Bottom - r.Top - m_report->TextHeight(text)) / 2 + r.Top);
    Canvas->TextBox(text, x, y, r.Right - r.Left, r.Bottom - r.Top, false, false, false);
}

void CPrintGraph::SetFont(const QString& name, float size, bool bold, bool italic, int alignment) {
    if (!m_report) return;
    const auto font = m_report->Font();
    font->SetName(name);
    font->SetSize(size);
    font->SetBold(bold);
    font->SetItalic(italic);
    m_report->SetTextAlign(alignment);
}

// ClipLine changes the by-value parameters, so the caller's points stay as they were. The result
// lets a caller leave out the legend entry of a line that is not visible.
bool CPrintGraph::drawSegment(const CPrinterCoordinates& coords, float x1, float y1, float x2, float y2) {
    if (!coords.ClipLine(x1, y1, x2, y2)) return false;
    Canvas->Line(coords.MapX(x1), coords.MapY(y1), coords.MapX(x2), coords.MapY(y2));
    return true;
}

bool CPrintGraph::drawSegment(const CPrinterCoordinates& coords, float x1, float y1, float x2, float y2,
                              CCurveLines& lines) {
    if (!coords.ClipLine(x1, y1, x2, y2)) return false;
    lines.add(coords.MapX(x1), coords.MapY(y1), coords.MapX(x2), coords.MapY(y2));
    return true;
}

// Without this Calculate would stop at a span of 0. A flat curve at 5 gets the range 4 to 6.
void CPrintGraph::widenEmpty(float& xmin, float& ymin, float& xmax, float& ymax) {
    if (xmax == xmin) xmax = xmin + 1;
    if (ymax == ymin) {
        ymin -= 1;
        ymax += 1;
    }
}

void CPrintGraph::DrawLegend(const std::vector<LegendEntry>& legend) {
    try {
        // Comes before the height is measured, since it sets the legend's font.
        const long x = legendLeft(legend, GraphRect.Right);
        const long shown = std::count_if(legend.begin(), legend.end(), [](const LegendEntry& e) { return !e.text.isEmpty(); });
        // Line and text stay inside the graph's frame: the text box ends at its right edge.
        const long W = GraphRect.Right - 500 - x;
        const long h = m_report->TextHeight(QStringLiteral("Xg"));
        // One or two entries as designed; more move up to the frame's top and close up, so
        // that the last stays above the plot area.
        long y = GraphRect.Top - 450;
        long step = 280;
        if (shown > 2) {
            // The box's top edge is 560 above the plot. With Top = 2000, h = 140 and three
            // entries, y starts at 1570 and the step is 160, so the last line is at 1890 and its
            // text ends 40 above the plot. The step never drops below the text height.
            y = GraphRect.Top - 560 + 60 + h / 2;
            step = std::max(h, (GraphRect.Top - 40 - h / 2 - y) / (shown - 1));
        }
        // A text's box: its height with a little room, never more than an entry's step.
        const long box = std::min(step, h + 60);
        for (const LegendEntry& e : legend) {
            if (e.text.isEmpty()) continue;
            Canvas->SetLineStyle(e.lineStyle);
            Canvas->Line(x, y, x + 400, y);
            // The text stands in the middle of its box, and the box's middle is the sample line:
            // the line meets the middle of the text. (A box that started half a text height
            // above the line and reached a whole step down set the text below its line.)
            Canvas->TextBox(e.text, x + 500, y - box / 2, W, box, true, false, true);
            y += step;
        }
        m_report->SetTextAlign(1);
    } catch (const std::exception&) {
    }
}
