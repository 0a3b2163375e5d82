#pragma once

#include "plugin/editors/XTimeBoxBase.h"

// A minute box (mm:ss) whose value only typing and stepping change. The hours box is hidden but
// still holds whole hours: minutes stepped past 59 carry into it, and a step before either shown
// box had the focus steps the hidden hours (and selects and focuses nothing).
class XTimeminBox : public XTimeBoxBase {
    Q_OBJECT
public:
    explicit XTimeminBox(QWidget* parent = nullptr);
};
