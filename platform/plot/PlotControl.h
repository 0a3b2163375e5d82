#pragma once

#include "platform/plot/PlotAxis.h"
#include "platform/plot/PlotChannel.h"
#include "platform/plot/PlotLimit.h"

#include <QWidget>
#include <deque>
#include <memory>

class QCustomPlot;
class QMouseEvent;

namespace orvex {

// The plot control of the graph panels: two data channels, one X and one Y axis, horizontal
// limit markers (drawn beneath the channels), and the events a panel handles (mouse down, axis changed by the user, label
// text for an X value). Objects are reached by index as the panels and pipelines expect.
//
// Drawing changes are wrapped in BeginUpdate/EndUpdate; the plot repaints once, after the
// outermost EndUpdate, at the next turn of the event loop (Replot() repaints at once).
class PlotControl : public QWidget {
    Q_OBJECT
public:
    explicit PlotControl(QWidget* parent = nullptr);
    ~PlotControl() override;

    PlotChannel& Channel(int index);
    PlotAxis& XAxis(int index);
    PlotAxis& YAxis(int index);
    PlotLimit& Limit(int index);
    int LimitCount() const { return int(m_limits.size()); }
    int AddLimit();

    void BeginUpdate();
    void EndUpdate();
    int UpdateDepth() const { return m_updateDepth; }
    // Repaints now, whatever the update depth.
    void Replot();

    // How densely long traces are drawn: 0 every point, 1 and above adaptive sampling of a few
    // points per pixel column (2 for live waveforms).
    int DataViewMode() const { return m_dataViewMode; }
    void setDataViewMode(int mode);
    // Smooth (antialiased) traces; off draws faster and crisper for few points.
    bool Antialiased() const { return m_antialiased; }
    void setAntialiased(bool on);

    QCustomPlot* customPlot() const { return m_plot; }
    // Counts repaints, for tests that check that one drawing change repaints once.
    int ReplotCount() const { return m_replots; }

    // Called by the plot objects after every change.
    void changed();
    // Label text for an X value: asks the owner through XLabelRequest, else the number text.
    QString xLabel(double value);

    // While one exists, axis range changes are the owner's, not the user's.
    class ProgrammaticChange {
    public:
        explicit ProgrammaticChange(PlotControl& plot) : m_plot(plot) { ++m_plot.m_programmatic; }
        ~ProgrammaticChange() { --m_plot.m_programmatic; }
        ProgrammaticChange(const ProgrammaticChange&) = delete;
        ProgrammaticChange& operator=(const ProgrammaticChange&) = delete;

    private:
        PlotControl& m_plot;
    };

signals:
    // Button 1 left, 2 right, 4 middle; shift 1 Shift, 2 Ctrl, 4 Alt; x and y in pixels.
    void MouseDown(int button, int shift, int x, int y);
    // The user dragged or zoomed the axis on the plot.
    void XAxisChanged(int index);
    void YAxisChanged(int index);
    // Set *text to the label of an X value (connect directly).
    void XLabelRequest(double value, QString* text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onMousePress(QMouseEvent* event);
    void onRangeChanged(PlotAxis& axis, bool isX);

    QCustomPlot* m_plot;
    std::deque<PlotChannel> m_channels;
    std::unique_ptr<PlotAxis> m_xAxis;
    std::unique_ptr<PlotAxis> m_yAxis;
    std::deque<PlotLimit> m_limits;
    int m_updateDepth = 0;
    int m_programmatic = 0;
    int m_dataViewMode = 0;
    bool m_antialiased = true;
    bool m_pending = false;
    int m_replots = 0;
};

} // namespace orvex
