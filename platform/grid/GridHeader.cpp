/*
 * Draws a horizontal header in which neighbouring sections with equal captions look like one.
 * Painting asks spanOf for the run around each section; no run is stored, so hidden or moved
 * sections count at the next call.
 */
#include "platform/grid/GridHeader.h"

#include <QPainter>

namespace orvex {

GridHeader::GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

void GridHeader::setSpans(bool on) {
    if (m_spans == on) return;
    m_spans = on;
    viewport()->update();
}

// Walks outwards from the section both ways; with captions A, B, B in screen order, sections 1 and
// 2 both give {1, 2}.
std::pair<int, int> GridHeader::spanOf(int section) const {
    if (!m_spans || !model() || section < 0 || section >= count()) return {section, section};
    const QVariant caption = model()->headerData(section, orientation());
    // Neighbours on screen: the visual order, past hidden sections.
    const auto sameNext = [&](int visual, int step) {
        for (int v = visual + step; v >= 0 && v < count(); v += step) {
            // The first shown section decides: an equal caption gives its visual position, a
            // different one ends the run.
            const int logical = logicalIndex(v);
            if (isSectionHidden(logical)) continue;
            return model()->headerData(logical, orientation()) == caption ? v : -1;
        }
        return -1;
    };
    int first = visualIndex(section);
    int last = first;
    for (int v = sameNext(first, -1); v >= 0; v = sameNext(v, -1))
        first = v;
    for (int v = sameNext(last, 1); v >= 0; v = sameNext(v, 1))
        last = v;
    return {logicalIndex(first), logicalIndex(last)};
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int section) const {
    const auto [first, last] = spanOf(section);
    if (first == last) {
        QHeaderView::paintSection(painter, rect, section);
        return;
    }
    // Each section draws its own part of the span's one section.
    const int left = sectionViewportPosition(first);
    const int right = sectionViewportPosition(last) + sectionSize(last);
    const QRect whole(left, rect.top(), right - left, rect.height());
    painter->save();
    // The base class paints the full span for each section, so the clip keeps only this section's
    // slice of it.
    painter->setClipRect(rect, Qt::IntersectClip);
    QHeaderView::paintSection(painter, whole, first);
    painter->restore();
}

} // namespace orvex
