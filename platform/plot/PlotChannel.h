#pragma once

#include <QString>
#include <cstdint>

class QCPGraph;

namespace orvex {

class PlotControl;

// One data trace of the plot: points joined by straight lines. Appending a point costs the same
// whatever the trace already holds (QCustomPlot appends to a sorted vector), and the smallest and
// largest y are kept as points arrive, so a live graph can ask for them on every sample.
class PlotChannel {
public:
    PlotChannel(PlotControl& plot, QCPGraph* graph);

    QString Title() const;
    void setTitle(const QString& title);
    uint32_t Color() const { return m_color; }
    void setColor(uint32_t oleColor);
    bool Visible() const;
    void setVisible(bool visible);
    // Scatter marks at the points (off: only the joining lines).
    bool Markers() const { return m_markers; }
    void setMarkers(bool on);

    // Appends (x, y); returns the new point's index. Points are kept in the order of x.
    int AddXY(double x, double y);
    // Ends the line at x: the next point starts a new one, and nothing joins the two (a point
    // of no value, which Y answers as NaN and the smallest and largest y pass over).
    int AddBreak(double x);
    // Changes the y of point `index` (0-based); its x stays. Raises SubscriptOutOfRange.
    void SetY(int index, double y);
    // Removes the last point (none: SubscriptOutOfRange). Cheap when the point before it has
    // the same y, as a level's end point has.
    void RemoveLast();
    void Clear();
    int Count() const;
    double X(int index) const;
    double Y(int index) const;
    // Smallest and largest y of the points; 0 when there are none.
    double YMin() const;
    double YMax() const;

private:
    void checkIndex(int index) const;
    void recomputeRange() const;

    PlotControl& m_plot;
    QCPGraph* m_graph;
    uint32_t m_color = 0xffffff;
    bool m_markers = false;
    mutable bool m_rangeValid = true;
    // Some point has a value (not a break): m_min and m_max are of the points.
    mutable bool m_hasValue = false;
    mutable double m_min = 0;
    mutable double m_max = 0;
};

} // namespace orvex
