#pragma once

#include <QHeaderView>
#include <utility>

namespace orvex {

// The column header of the grid control. With spans on, adjacent columns whose captions are the
// same share one section: it is drawn across them, its caption once, with no divider between
// them, as a list header shows a caption over the columns it groups. Each column stays a
// section of its own for its width, its clicks and its resizing.
class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit GridHeader(QWidget* parent = nullptr);

    void setSpans(bool on);
    bool spans() const { return m_spans; }
    // The logical sections of the span that holds the logical `section`, first and last (the
    // section alone where it shares its caption with no neighbour, or with spans off).
    std::pair<int, int> spanOf(int section) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int section) const override;

private:
    bool m_spans = false;
};

} // namespace orvex
