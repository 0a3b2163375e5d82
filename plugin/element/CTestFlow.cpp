/*
 * Describes test type 100 to the shared flow run, which carries out the test. The family supplies
 * the measurement keys with their captions and the element, configuration and result classes; the
 * one overridden step passes the configured flow rate and grid rows to the test parameters.
 */
#include "plugin/element/CTestFlow.h"

#include "plugin/config/CConfigFlow.h"
#include "plugin/result/CResultFlow.h"
#include "vti/CTestParams.h"

using OrvexQuelo4::ConfigFrame;
using OrvexQuelo4::TestElementFrame;

namespace {

TestElementFrame::Family flowFamily() {
    TestElementFrame::Family f{100,
                               "CTestFlow",
                               {{"MAVGFR", "20507::Average flow"},
                                {"MIFR", "20501::Min instant flow"},
                                {"MAFR", "20502::Max instant flow"},
                                {"VOL", "20508::Volume"}}};
    f.parts = TestElementFrame::partsOf<CTestFlow, CConfigFlow, CResultFlow>();
    return f;
}

} // namespace

// Default traits: this test changes nothing in the shared run.
CTestFlow::CTestFlow() : FlowRunFrame(flowFamily(), RunTraits{}) {}

void CTestFlow::setTestParams(CTestParams& ctp, const ConfigFrame& config,
                              const std::shared_ptr<::vti::GridDetails>& rows) {
    ctp.SetFlowTestParams(static_cast<float>(dynamic_cast<const CConfigFlow&>(config).FlowRate()), rows);
}
