#pragma once

#include <QString>

class QCPAxis;

namespace orvex {

class PlotControl;

// One axis of the plot: the shown range as minimum and span, a label step (the distance between
// labels; the plot widens it by whole multiples when the labels would crowd), and a scroll
// range that limits how far the user can drag or zoom the axis on the plot.
//
// The tracking flag says that the owner keeps the axis on its data; the plot clears it when the
// user moves the axis on the plot itself and then reports the change (PlotControl's
// XAxisChanged / YAxisChanged). Changes made through this interface report nothing.
class PlotAxis {
public:
    PlotAxis(PlotControl& plot, QCPAxis* axis);

    double Min() const;
    void setMin(double min);
    double Span() const;
    void setSpan(double span);
    double End() const { return Min() + Span(); }

    bool Visible() const;
    void setVisible(bool visible);
    bool Tracking() const { return m_tracking; }
    void setTracking(bool on) { m_tracking = on; }

    // Label placement style: 0 labels under their tick, 4 labels centred and kept inside the
    // axis. Nothing else depends on it.
    int LabelStyle() const { return m_labelStyle; }
    void setLabelStyle(int style);

    // The axis title, set beside the labels (the value axis says its unit here); empty for none.
    QString Title() const;
    void setTitle(const QString& title);

    double LabelStep() const { return m_labelStep; }
    void setLabelStep(double step);

    bool ScrollRangeEnabled() const { return m_scrollEnabled; }
    void setScrollRangeEnabled(bool on) { m_scrollEnabled = on; }
    double ScrollMin() const { return m_scrollMin; }
    void setScrollMin(double min) { m_scrollMin = min; }
    double ScrollMax() const { return m_scrollMax; }
    void setScrollMax(double max) { m_scrollMax = max; }

    // Margins (in pixels) kept free at both ends of the axis, and whether the axis line is
    // drawn with its end caps. Set when a scale is applied.
    void setMargins(double low, double high);
    void setEndCaps(bool on) { m_endCaps = on; }
    bool EndCaps() const { return m_endCaps; }

    QCPAxis* axis() const { return m_axis; }
    // The user moved the axis on the plot: keep it inside the scroll range.
    void clampToScrollRange();

private:
    void setRange(double min, double span);

    PlotControl& m_plot;
    QCPAxis* m_axis;
    bool m_tracking = false;
    int m_labelStyle = 0;
    double m_labelStep = 0;
    bool m_scrollEnabled = false;
    double m_scrollMin = 0;
    double m_scrollMax = 0;
    bool m_endCaps = false;
};

} // namespace orvex
