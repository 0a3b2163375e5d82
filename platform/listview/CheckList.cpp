/*
 * Sets up a list view with one uncaptioned column, which starts at width 0 and takes the
 * viewport's width at each resize.
 */
#include "platform/listview/CheckList.h"

#include <QHeaderView>
#include <QResizeEvent>

namespace orvex {

CheckList::CheckList(QWidget* parent) : ListView(parent) {
    setHeaderHidden(true);
    setCheckBoxes(true);
    addColumn(QString(), QString(), 0);
}

void CheckList::resizeEvent(QResizeEvent* event) {
    ListView::resizeEvent(event);
    setColumnWidth(0, viewport()->width());
}

} // namespace orvex
