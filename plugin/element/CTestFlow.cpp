#include "plugin/element/CTestFlow.h"

#include "plugin/config/CConfigFlow.h"
#include "plugin/result/CResultFlow.h"
#include "vti/CTestParams.h"

using OrvexQuelo4::ConfigFrame;
using OrvexQuelo4::ResultFrame;
using OrvexQuelo4::TestElementFrame;

CTestFlow::CTestFlow()
    : FlowRunFrame({100,
                    "CTestFlow",
                    {{"MAVGFR", "20507::Average flow"},
                     {"MIFR", "20501::Min instant flow"},
                     {"MAFR", "20502::Max instant flow"},
                     {"VOL", "20508::Volume"}}},
                   RunTraits{}) {}

std::shared_ptr<ConfigFrame> CTestFlow::newConfiguration() const {
    return std::make_shared<CConfigFlow>();
}

std::shared_ptr<TestElementFrame> CTestFlow::newElement() const {
    return std::make_shared<CTestFlow>();
}

std::shared_ptr<ResultFrame> CTestFlow::newResult() const {
    return std::make_shared<CResultFlow>();
}

void CTestFlow::initializeResult(ResultFrame& result, const std::shared_ptr<ConfigFrame>& config) {
    auto flow = std::dynamic_pointer_cast<CConfigFlow>(config);
    dynamic_cast<CResultFlow&>(result).Initialize(flow ? static_cast<float>(flow->FlowRate()) : 0.0f, flow);
}

void CTestFlow::setTestParams(CTestParams& ctp, const ConfigFrame& config,
                              const std::shared_ptr<::vti::GridDetails>& rows) {
    ctp.SetFlowTestParams(static_cast<float>(dynamic_cast<const CConfigFlow&>(config).FlowRate()), rows);
}
