#pragma once

#include "graph/ui/XGraphScaleBar.h"

// The Y axis scale bar: from top to bottom zoom in, scroll up, automatic scaling, scroll down,
// zoom out.
class XGraphScaleY : public XGraphScaleBar {
    Q_OBJECT
public:
    explicit XGraphScaleY(QWidget* parent = nullptr) : XGraphScaleBar(Orientation::Vertical, parent) {}
};
