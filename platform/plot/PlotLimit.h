#pragma once

#include <cstdint>
#include <limits>

class QCPItemRect;

namespace orvex {

class PlotControl;

// A horizontal marker across the whole plot: style 1 is one line at position 1, style 3 a band
// between positions 1 and 2 (y values).
class PlotLimit {
public:
    enum Style { Line = 1, Band = 3 };

    PlotLimit(PlotControl& plot, QCPItemRect* item);

    uint32_t Color() const { return m_color; }
    void setColor(uint32_t oleColor);
    int Style() const { return m_style; }
    void setStyle(int style);
    double Position1() const { return m_pos1; }
    void setPosition1(double y);
    double Position2() const { return m_pos2; }
    void setPosition2(double y);
    // The marker's reach along X in data values; an infinite end reaches the plot's edge, as
    // both do by default.
    void setXRange(double from, double to);
    double XFrom() const { return m_from; }
    double XTo() const { return m_to; }
    bool Visible() const;
    void setVisible(bool visible);

    // Line width, line style (1 solid, 2 dashed, 3 dotted) and whether the band is filled;
    // the second set is the same for the band's edges.
    void setLineSettings(int width, int style, int fill);
    void setEdgeSettings(int width, int style, int fill);

private:
    void apply();

    PlotControl& m_plot;
    QCPItemRect* m_item;
    uint32_t m_color = 0xffffff;
    int m_style = Line;
    double m_pos1 = 0;
    double m_pos2 = 0;
    int m_width = 1;
    int m_lineStyle = 1;
    int m_fill = 1;
    double m_from = -std::numeric_limits<double>::infinity();
    double m_to = std::numeric_limits<double>::infinity();
};

} // namespace orvex
