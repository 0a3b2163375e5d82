#pragma once

#include "plugin/element/FlowRunFrame.h"

// The Flow test (test type 100) as a test step: its configuration, limits and result, and the
// run: start, the result tick with the stop rules of the flow test (air bubble, air lock,
// volume, stop time), stop, the run on the remaining channels, re-test and automatic advance.
class CTestFlow : public OrvexQuelo4::FlowRunFrame {
    Q_OBJECT
public:
    CTestFlow();

protected:
    void setTestParams(CTestParams& ctp, const OrvexQuelo4::ConfigFrame& config,
                       const std::shared_ptr<::vti::GridDetails>& rows) override;
};
