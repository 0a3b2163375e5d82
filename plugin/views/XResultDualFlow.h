#pragma once

#include "plugin/views/XResultFlow.h"

namespace OrvexQuelo4 {

// The result grid of the Dual Flow test (300), placed as xrvDualFlowResult: the flow grid, given
// the dual-flow test element and result.
class XResultDualFlow : public XResultFlow {
    Q_OBJECT
public:
    explicit XResultDualFlow(QWidget* parent = nullptr);
};

} // namespace OrvexQuelo4
