/*
 * Feeds the points of one curve to a QCPGraph, which holds them, and caches their lowest and
 * highest y beside it. The graph keeps its points sorted by x, so an index counts in x order. When
 * a change may have taken away an extreme, m_rangeValid is cleared and the next YMin or YMax scans
 * the points again. A break is a point whose y is NaN: it has an index and is counted, but stays
 * out of the range.
 */
#include "platform/plot/PlotChannel.h"

#include "platform/automation/RuntimeError.h"
#include "platform/color/OleColor.h"
#include "platform/plot/PlotControl.h"

#include <qcustomplot.h>

#include <cmath>
#include <limits>

namespace orvex {

PlotChannel::PlotChannel(PlotControl& plot, QCPGraph* graph) : m_plot(plot), m_graph(graph) {
    m_graph->setLineStyle(QCPGraph::lsLine);
    // Long waveforms are drawn from a few points per pixel column, so a replot stays fast
    // whatever the trace holds.
    m_graph->setAdaptiveSampling(true);
    setColor(m_color);
}

QString PlotChannel::Title() const {
    return m_graph->name();
}
void PlotChannel::setTitle(const QString& title) {
    m_graph->setName(title);
}

void PlotChannel::setColor(uint32_t oleColor) {
    m_color = oleColor;
    m_graph->setPen(QPen(ole::toColor(oleColor), 1));
    m_graph->setScatterStyle(m_markers ? QCPScatterStyle(QCPScatterStyle::ssDisc, ole::toColor(oleColor), 4)
                                       : QCPScatterStyle());
    m_plot.changed();
}

bool PlotChannel::Visible() const {
    return m_graph->visible();
}
void PlotChannel::setVisible(bool visible) {
    m_graph->setVisible(visible);
    m_plot.changed();
}

// The scatter style is built in setColor, so setting the same colour again is what makes the flag
// take effect.
void PlotChannel::setMarkers(bool on) {
    m_markers = on;
    setColor(m_color);
}

// Returns the count before the add, which is the new point's index as long as x is not below that
// of an earlier point.
int PlotChannel::AddXY(double x, double y) {
    const int count = Count();
    if (m_rangeValid && !std::isnan(y)) {
        // The first value sets both ends, so a first y of 7 gives 7 to 7 and not 0 to 7. While the
        // range is invalid nothing is updated, as the later scan will include this point.
        if (!m_hasValue) {
            m_min = m_max = y;
            m_hasValue = true;
        } else {
            m_min = std::min(m_min, y);
            m_max = std::max(m_max, y);
        }
    }
    m_graph->addData(x, y);
    m_plot.changed();
    return count;
}

int PlotChannel::AddBreak(double x) {
    // QCustomPlot leaves out the line to and from a point whose value is NaN.
    return AddXY(x, std::numeric_limits<double>::quiet_NaN());
}

void PlotChannel::SetY(int index, double y) {
    checkIndex(index);
    // Only the value is written, never the x, so the graph's sorting stays intact.
    auto it = m_graph->data()->begin() + index;
    const double old = it->value;
    it->value = y;
    if (m_rangeValid) {
        // With values 1, 5 and 9, changing 9 to 3 makes 5 the highest, which only a scan can find.
        if (old == m_min || old == m_max || std::isnan(y)) {
            m_rangeValid = false; // the old extreme may be gone; find it again when asked
        } else {
            m_min = std::min(m_min, y);
            m_max = std::max(m_max, y);
        }
    }
    m_plot.changed();
}

void PlotChannel::RemoveLast() {
    const int count = Count();
    // An empty channel gives index -1 here and raises the error before any iterator is used.
    checkIndex(count - 1);
    const auto last = m_graph->data()->constEnd() - 1;
    const double y = last->value;
    // With y values 5, 9, 9 at rising x, the point before the last still holds the maximum, so the
    // cached range can stay. It is read now because the removal invalidates the iterator.
    const bool sameAsBefore = count >= 2 && (last - 1)->value == y;
    if (count == 1)
        m_graph->data()->clear();
    else if ((last - 1)->key < last->key)
        m_graph->data()->removeAfter((last - 1)->key);
    else
        m_graph->data()->remove(last->key); // an earlier point at the same x: one of them goes
    if (count == 1) {
        m_rangeValid = true;
        m_hasValue = false;
        m_min = m_max = 0;
    } else if (m_rangeValid && !sameAsBefore && (y == m_min || y == m_max)) {
        m_rangeValid = false; // the extreme may be gone; find it again when asked
    }
    m_plot.changed();
}

void PlotChannel::Clear() {
    m_graph->data()->clear();
    m_rangeValid = true;
    m_hasValue = false;
    m_min = m_max = 0;
    m_plot.changed();
}

int PlotChannel::Count() const {
    return m_graph->data()->size();
}

double PlotChannel::X(int index) const {
    checkIndex(index);
    return (m_graph->data()->constBegin() + index)->key;
}

double PlotChannel::Y(int index) const {
    checkIndex(index);
    return (m_graph->data()->constBegin() + index)->value;
}

double PlotChannel::YMin() const {
    if (!m_rangeValid) recomputeRange();
    return m_min;
}

double PlotChannel::YMax() const {
    if (!m_rangeValid) recomputeRange();
    return m_max;
}

void PlotChannel::checkIndex(int index) const {
    if (index < 0 || index >= Count()) raise(err::SubscriptOutOfRange);
}

// With no points, or only breaks, both ends become 0 and m_hasValue false, so the next value added
// starts the range afresh.
void PlotChannel::recomputeRange() const {
    m_min = m_max = 0;
    bool first = true;
    for (auto it = m_graph->data()->constBegin(); it != m_graph->data()->constEnd(); ++it) {
        if (std::isnan(it->value)) continue; // a break in the line
        if (first) {
            m_min = m_max = it->value;
            first = false;
        } else {
            m_min = std::min(m_min, it->value);
            m_max = std::max(m_max, it->value);
        }
    }
    m_hasValue = !first;
    m_rangeValid = true;
}

} // namespace orvex
