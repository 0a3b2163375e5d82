#include "plugin/element/CTestOcclusion.h"

#include "host/BaseTestElement.h"
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/result/CResultOcclusion.h"

using OrvexQuelo4::ConfigFrame;
using OrvexQuelo4::ResultFrame;
using OrvexQuelo4::TestElementFrame;

namespace {

TestElementFrame::Family occlusionFamily() {
    TestElementFrame::Family f{
        200, "CTestOcclusion", {{"PKPR", "20605::Peak pressure"}, {"TIMPEAK", "20606::Time of Peak"}}};
    f.keepsLimits = true;
    f.printTraces = false;
    f.paramsEveryResult = true;
    return f;
}

} // namespace

CTestOcclusion::CTestOcclusion() : TestElementFrame(occlusionFamily()) {}

std::shared_ptr<ConfigFrame> CTestOcclusion::newConfiguration() const {
    return std::make_shared<CConfigOcclusion>();
}

std::shared_ptr<TestElementFrame> CTestOcclusion::newElement() const {
    return std::make_shared<CTestOcclusion>();
}

std::shared_ptr<ResultFrame> CTestOcclusion::newResult() const {
    return std::make_shared<CResultOcclusion>();
}

void CTestOcclusion::initializeResult(ResultFrame& result, const std::shared_ptr<ConfigFrame>& config) {
    dynamic_cast<CResultOcclusion&>(result).Initialize(std::dynamic_pointer_cast<CConfigOcclusion>(config));
}

void CTestOcclusion::afterCopyCloneData() {
    if (auto occlusion = std::dynamic_pointer_cast<CConfigOcclusion>(mcConfig)) occlusion->setOwner(miteBase);
}
