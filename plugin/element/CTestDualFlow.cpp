#include "plugin/element/CTestDualFlow.h"

#include "plugin/config/CConfigDualFlow.h"
#include "plugin/result/CResultDualFlow.h"

using OrvexQuelo4::ConfigFrame;
using OrvexQuelo4::ResultFrame;
using OrvexQuelo4::TestElementFrame;

namespace {

TestElementFrame::Family dualFlowFamily() {
    TestElementFrame::Family f{300,
                               "CTestDualFlow",
                               {{"DPFR", "20702::Primary Flow"},
                                {"DSFR", "20703::Secondary Flow"},
                                {"DPVOL", "20700::Primary Volume"},
                                {"DSVOL", "20701::Secondary Volume"}}};
    f.vtiEvents = false;
    return f;
}

} // namespace

CTestDualFlow::CTestDualFlow() : TestElementFrame(dualFlowFamily()) {}

std::shared_ptr<ConfigFrame> CTestDualFlow::newConfiguration() const {
    return std::make_shared<CConfigDualFlow>();
}

std::shared_ptr<TestElementFrame> CTestDualFlow::newElement() const {
    return std::make_shared<CTestDualFlow>();
}

std::shared_ptr<ResultFrame> CTestDualFlow::newResult() const {
    return std::make_shared<CResultDualFlow>();
}

void CTestDualFlow::initializeResult(ResultFrame& result, const std::shared_ptr<ConfigFrame>& config) {
    auto dual = std::dynamic_pointer_cast<CConfigDualFlow>(config);
    dynamic_cast<CResultDualFlow&>(result).Initialize(
        dual ? static_cast<float>(dual->PrimaryFlowRate()) : 0.0f, dual);
}
