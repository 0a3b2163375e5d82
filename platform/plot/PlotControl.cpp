#include "platform/plot/PlotControl.h"

#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"
#include "platform/plot/PlotTicker.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <qcustomplot.h>

namespace orvex {

namespace {
// A plot on a page that was never laid out (a hidden tab, a page grabbed for a screenshot) gets
// a resize to nothing; drawing then would paint into an empty buffer and warn for every layer.
// It is drawn at its first real size instead.
class SizedPlot : public QCustomPlot {
public:
    using QCustomPlot::QCustomPlot;

protected:
    void resizeEvent(QResizeEvent* event) override {
        if (size().isEmpty()) return;
        QCustomPlot::resizeEvent(event);
    }
};

// A data channel whose pen reaches the plot area's edge rows. The value axis maps its range onto
// the rows from just above the plot area's top row down to its bottom row, and the time axis onto
// the columns from its left column to just right of its right one; the plot clips a layer's
// drawing to the area moved up by one row. A curve at the lower end of the range (a pump
// standing still at 0) lay on the bottom row and was clipped away whole. The clip here holds the
// whole of that mapping, and half the pen's width (or a marker's) beyond it. The curves' layer
// lies above the axis lines, so a curve on the bottom row shows over the axis line.
class EdgeGraph : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

protected:
    QRect clipRect() const override {
        // A pen of one pixel on a row's middle stays in its row; wider pens and markers reach out.
        const double width = std::max(pen().widthF(), scatterStyle().isNone() ? 0.0 : scatterStyle().size());
        const int half = int(width / 2);
        // The layer moves the clip up one row: one more row below gives the bottom row back.
        return QCPGraph::clipRect().adjusted(-half, -half, 1 + half, 1 + half);
    }
};
} // namespace

PlotControl::PlotControl(QWidget* parent) : QWidget(parent), m_plot(new SizedPlot(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);

    // Grey surround, a near-black plot area with dark grey grid lines, no legend or title.
    m_plot->setBackground(QColor(0xc0, 0xc0, 0xc0));
    m_plot->axisRect()->setBackground(QColor(0x10, 0x10, 0x10));
    m_plot->legend->setVisible(false);
    m_plot->setNoAntialiasingOnDrag(true);
    m_plot->setPlottingHint(QCP::phCacheLabels, true);
    for (QCPAxis* axis : {m_plot->xAxis, m_plot->yAxis}) {
        axis->grid()->setPen(QPen(QColor(0x40, 0x40, 0x40), 0, Qt::SolidLine));
        // The line at 0 is a grid line like the others: drawn bright, it looked like a curve at
        // 0 (a pump standing still) wherever 0 lies inside the range.
        axis->grid()->setZeroLinePen(axis->grid()->pen());
        axis->grid()->setSubGridVisible(false);
        axis->setSubTicks(false);
        // The axis line lies under the curves (with the grid): a curve at a range's end, as a
        // pump standing still at 0 on the bottom edge, is drawn over it, not hidden by it.
        axis->setLayer(QStringLiteral("grid"));
    }
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // The value axis's lowest label stands half its height below the plot area's bottom edge,
    // and the time axis's first label is centred on the plot area's left edge, right under it:
    // the time labels start below the value labels' reach, so "0" and "00:00:00" never overlap.
    m_plot->xAxis->setTickLabelPadding(std::max(
        m_plot->xAxis->tickLabelPadding(), QFontMetrics(m_plot->yAxis->tickLabelFont()).height() / 2 + 3));

    m_xAxis = std::make_unique<PlotAxis>(*this, m_plot->xAxis);
    m_yAxis = std::make_unique<PlotAxis>(*this, m_plot->yAxis);
    m_plot->xAxis->setTicker(QSharedPointer<PlotTicker>::create(*this, *m_xAxis, true));
    m_plot->yAxis->setTicker(QSharedPointer<PlotTicker>::create(*this, *m_yAxis, false));

    for (int i = 0; i < 2; ++i)
        m_channels.emplace_back(*this, new EdgeGraph(m_plot->xAxis, m_plot->yAxis)); // owned by the plot

    connect(m_plot, &QCustomPlot::mousePress, this, &PlotControl::onMousePress);
    connect(m_plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange&) { onRangeChanged(*m_xAxis, true); });
    connect(m_plot->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange&) { onRangeChanged(*m_yAxis, false); });
    connect(m_plot, &QCustomPlot::afterReplot, this, [this] { ++m_replots; });
}

PlotControl::~PlotControl() = default;

PlotChannel& PlotControl::Channel(int index) {
    if (index < 0 || index >= int(m_channels.size())) orvex::raise(err::SubscriptOutOfRange);
    return m_channels[size_t(index)];
}

PlotAxis& PlotControl::XAxis(int index) {
    if (index != 0) orvex::raise(err::SubscriptOutOfRange);
    return *m_xAxis;
}

PlotAxis& PlotControl::YAxis(int index) {
    if (index != 0) orvex::raise(err::SubscriptOutOfRange);
    return *m_yAxis;
}

PlotLimit& PlotControl::Limit(int index) {
    if (index < 0 || index >= int(m_limits.size())) orvex::raise(err::SubscriptOutOfRange);
    return m_limits[size_t(index)];
}

int PlotControl::AddLimit() {
    auto* item = new QCPItemRect(m_plot); // owned by the plot
    // Limit markers lie beneath the data channels, above the grid: a set-rate line must never
    // hide the readings that run along it.
    static const QString kLimitLayer = QStringLiteral("limits");
    if (!m_plot->layer(kLimitLayer))
        m_plot->addLayer(kLimitLayer, m_plot->layer(QStringLiteral("main")), QCustomPlot::limBelow);
    item->setLayer(kLimitLayer);
    m_limits.emplace_back(*this, item);
    return int(m_limits.size()) - 1;
}

void PlotControl::BeginUpdate() {
    ++m_updateDepth;
}

void PlotControl::EndUpdate() {
    if (m_updateDepth > 0) --m_updateDepth;
    if (m_updateDepth == 0 && m_pending) {
        m_pending = false;
        m_plot->replot(QCustomPlot::rpQueuedReplot);
    }
}

void PlotControl::Replot() {
    m_pending = false;
    m_plot->replot(QCustomPlot::rpImmediateRefresh);
}

void PlotControl::setDataViewMode(int mode) {
    m_dataViewMode = mode;
    for (int i = 0; i < m_plot->graphCount(); ++i)
        m_plot->graph(i)->setAdaptiveSampling(mode != 0);
    changed();
}

void PlotControl::setAntialiased(bool on) {
    m_antialiased = on;
    m_plot->setAntialiasedElement(QCP::aePlottables, on);
    changed();
}

void PlotControl::changed() {
    m_pending = true;
    if (m_updateDepth == 0) {
        m_pending = false;
        m_plot->replot(QCustomPlot::rpQueuedReplot);
    }
}

QString PlotControl::xLabel(double value) {
    QString text;
    bool asked = false;
    // Only ask when someone listens; the default is the plain number.
    if (receivers(SIGNAL(XLabelRequest(double, QString*))) > 0) {
        asked = true;
        emit XLabelRequest(value, &text);
    }
    if (!asked) text = rt::doubleText(value);
    return text;
}

void PlotControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void PlotControl::onMousePress(QMouseEvent* event) {
    int button = 0;
    if (event->button() == Qt::LeftButton)
        button = 1;
    else if (event->button() == Qt::RightButton)
        button = 2;
    else if (event->button() == Qt::MiddleButton)
        button = 4;
    int shift = 0;
    if (event->modifiers() & Qt::ShiftModifier) shift |= 1;
    if (event->modifiers() & Qt::ControlModifier) shift |= 2;
    if (event->modifiers() & Qt::AltModifier) shift |= 4;
    const QPoint pos = event->position().toPoint();
    emit MouseDown(button, shift, pos.x(), pos.y());
}

void PlotControl::onRangeChanged(PlotAxis& axis, bool isX) {
    if (m_programmatic > 0) return;
    // The user dragged or zoomed on the plot: the axis no longer follows the data.
    {
        const ProgrammaticChange guard(*this);
        axis.setTracking(false);
        axis.clampToScrollRange();
    }
    if (isX)
        emit XAxisChanged(0);
    else
        emit YAxisChanged(0);
}

} // namespace orvex
