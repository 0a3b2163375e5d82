#pragma once

#include "platform/listview/ListView.h"

namespace orvex {

// The one-column check list: a list view with check boxes, no header and its one column as wide
// as the list.
class CheckList : public ListView {
    Q_OBJECT
public:
    explicit CheckList(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace orvex
