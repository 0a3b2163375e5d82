/*
 * Paints and measures the cells of item views and shows the whole text of a cell that is cut. Two
 * dynamic properties of the view, read at each call, switch the behaviour: one drops the cells'
 * focus frame, the other makes the size hint follow wrapped text.
 */
#include "platform/grid/ElidingDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QTableView>
#include <QToolTip>
#include <algorithm>

namespace orvex {

void ElidingDelegate::install(QAbstractItemView* view, ElidingDelegate* delegate) {
    view->setItemDelegate(delegate);
    view->setTextElideMode(Qt::ElideRight);
    view->setProperty("wholeTextTooltips", true);
}

bool ElidingDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
    // An item with a tooltip of its own keeps it. The virtual sizeHint decides whether the text
    // fits, so a subclass that widens the hint also changes when the tooltip appears.
    if (event && view && event->type() == QEvent::ToolTip && !index.data(Qt::ToolTipRole).isValid()) {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty() && sizeHint(option, index).width() > option.rect.width()) {
            QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void ElidingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    if (!option.widget || !(option.state & QStyle::State_HasFocus) ||
        !option.widget->property(kRowFocus).toBool()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    cell.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, cell, index);
}

QSize ElidingDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize hint = QStyledItemDelegate::sizeHint(option, index);
    const auto* table = qobject_cast<const QTableView*>(option.widget);
    if (!table || !table->wordWrap() || !table->property(kRowsFollowText).toBool() || !index.isValid())
        return hint;
    const int column = table->columnWidth(index.column());
    // A hidden column has width 0 and gives no room to wrap in; a text that fits on one line needs
    // no more height.
    if (column <= 0 || hint.width() <= column) return hint;
    // The text's room in a cell of the column's width, as the style paints it (after the check
    // box, the picture and the text margins), and the lines the text takes there.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.rect = QRect(0, 0, column, hint.height());
    opt.features |= QStyleOptionViewItem::WrapText;
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &opt, opt.widget) + 1;
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    const int room = std::max(1, text.width() - 2 * margin);
    const int lines =
        opt.fontMetrics.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, opt.text).height();
    // The font height in the hint is exchanged for the height of all lines, which keeps the
    // style's padding: a hint of 20 with a font height of 16 and three lines making 48 gives 20 -
    // 16 + 48 = 52.
    return QSize(column, std::max(hint.height(), hint.height() - opt.fontMetrics.height() + lines));
}

} // namespace orvex
