#pragma once

#include <QStyledItemDelegate>

namespace orvex {

// The item delegate of the grids and list views: a cell whose text does not fit is elided by the
// view, and a tooltip over it shows the whole text. A view that uses it says so with the dynamic
// property "wholeTextTooltips" (set by install()), which the tests' text-fit check reads.
class ElidingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Makes the delegate the view's item delegate and marks the view.
    static void install(QAbstractItemView* view, ElidingDelegate* delegate);

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The dynamic property of a table view whose rows grow to their texts: with it and word wrap
    // on, a cell is as wide as its column and as tall as its text's lines there, instead of
    // eliding the text.
    static constexpr const char* kRowsFollowText = "rowsFollowText";
    // The dynamic property of a view that frames its current row whole: its cells draw no focus
    // frame of their own.
    static constexpr const char* kRowFocus = "rowFocus";

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace orvex
