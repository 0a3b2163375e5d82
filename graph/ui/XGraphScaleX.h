#pragma once

#include "graph/ui/XGraphScaleBar.h"

// The X axis scale bar: from left to right zoom out, scroll left, automatic scaling, scroll
// right, zoom in.
class XGraphScaleX : public XGraphScaleBar {
    Q_OBJECT
public:
    explicit XGraphScaleX(QWidget* parent = nullptr) : XGraphScaleBar(Orientation::Horizontal, parent) {}
};
