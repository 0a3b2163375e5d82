#pragma once

#include "plugin/views/XResultGrid.h"

namespace OrvexQuelo4 {

// The result grid of the Flow test (100), placed on the test guide window as xrvFlowResult:
// columns Measurement, Preset value, Value, High limit and Low limit.
class XResultFlow : public XResultGrid {
    Q_OBJECT
public:
    explicit XResultFlow(QWidget* parent = nullptr);

protected:
    XResultFlow(QWidget* parent, const char* className);
};

} // namespace OrvexQuelo4
