#pragma once

#include "graph/print/TPrintRect.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class CCurveLines;
class CDynamicArray;
class CGraphScale;
class CGraphSettings;
class CPrinterCoordinates;
namespace orvex {
class IReport;
class IReportCanvas;
} // namespace orvex

// What the printed flow graph and the printed trumpet curve share: the framed graph box with
// its shadow and title, the time axis, the value axis with its rotated title, the "no data"
// text and the font setting, all drawn on the report's drawing surface in report coordinates.
class CPrintGraph {
public:
    virtual ~CPrintGraph() = default;

    // One line of a graph's legend: the series' name and the line style it is drawn in.
    struct LegendEntry {
        QString text;
        long lineStyle = 0;
    };

protected:
    // Takes the report and its drawing surface, and the graph's title (the channel name before
    // the translated title) and value axis title (translated); false when the report offers no
    // drawing surface.
    bool attach(const std::shared_ptr<orvex::IReport>& report, const QString& channelName,
                const QString& title, const QString& axisTitle);
    QString translate(const QString& text) const;
    // The buffer's graph settings, made first where it has none.
    static std::shared_ptr<CGraphSettings> settingsOf(CDynamicArray& buffer);

    // The framed graph box with its shadow and title; answers the plot area. The legend the
    // graph will carry (empty: none) keeps the title clear of its sample lines.
    TPrintRect DrawFrame(const std::vector<LegendEntry>& legend = {});
    void DrawTimeAxis(const CPrinterCoordinates& coords);
    void DrawValueAxis(const CPrinterCoordinates& coords);
    void DrawValueAxisTitle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
    // The plot area's coordinates for the scale (widened where it is empty), with both axes drawn;
    // the line style is solid afterwards.
    CPrinterCoordinates DrawAxes(const CGraphScale& scale);
    // What ends every printed graph: solid lines, and the report's position below the graph box.
    void FinishGraph();
    void DrawNoData();
    // The legend at the top right of the graph box, above the plot area: a sample line in each
    // series' style with its name to the right; entries without a name are left out.
    void DrawLegend(const std::vector<LegendEntry>& legend);
    void SetFont(const QString& name, float size, bool bold, bool italic, int alignment);
    // Draws the clipped segment between two data points; false when none of it is visible.
    bool drawSegment(const CPrinterCoordinates& coords, float x1, float y1, float x2, float y2);
    // The same for one segment of a long solid curve, handed over through `lines`.
    bool drawSegment(const CPrinterCoordinates& coords, float x1, float y1, float x2, float y2,
                     CCurveLines& lines);
    // A data rectangle that has no width or height (an all-flat curve) is widened so that the
    // mapping exists: one second across, one unit either side of the value up.
    static void widenEmpty(float& xmin, float& ymin, float& xmax, float& ymax);

private:
    // Where the legend's sample lines start for a plot area ending at plotRight, or plotRight
    // when no entry has a name. Sets the legend's font.
    long legendLeft(const std::vector<LegendEntry>& legend, long plotRight);
    // The title centred in the box as designed, or, where that would come near the legend,
    // centred in the room left of it, set smaller if even that is too narrow.
    void DrawTitle(long left, long top, long right, const std::vector<LegendEntry>& legend);

protected:
    std::shared_ptr<orvex::IReport> m_report;
    std::shared_ptr<orvex::IReportCanvas> Canvas;
    QString Title;
    QString AxisTitle;
    TPrintRect GraphRect;
};
