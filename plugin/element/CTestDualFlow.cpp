/*
 * Fits the shared flow run to test type 300 by handing it a family description and run traits, and
 * by overriding the steps that differ. The configured primary flow rate and the grid rows go into
 * the test parameters, the volume is read from a record, and a channel stop makes the result
 * update its primary flow.
 */
#include "plugin/element/CTestDualFlow.h"

#include "common/LiveRecordFields.h"
#include "platform/automation/Runtime.h"
#include "plugin/config/CConfigDualFlow.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/CResultDualFlow.h"
#include "plugin/result/StopSecond.h"
#include "vti/CTestParams.h"

using OrvexQuelo4::ConfigFrame;
using OrvexQuelo4::TestElementFrame;
namespace MUtils = OrvexQuelo4::MUtils;

namespace {

TestElementFrame::Family dualFlowFamily() {
    TestElementFrame::Family f{300,
                               "CTestDualFlow",
                               {{"DPFR", "20702::Primary Flow"},
                                {"DSFR", "20703::Secondary Flow"},
                                {"DPVOL", "20700::Primary Volume"},
                                {"DSVOL", "20701::Secondary Volume"}}};
    f.vtiEvents = false;
    f.parts = TestElementFrame::partsOf<CTestDualFlow, CConfigDualFlow, CResultDualFlow>();
    return f;
}

// Traits not set here keep the defaults of RunTraits.
OrvexQuelo4::FlowRunFrame::RunTraits dualFlowRun() {
    OrvexQuelo4::FlowRunFrame::RunTraits r;
    r.comboVisitedAtStart = false;
    r.timeIndicatorsAtStart = true;
    r.autoAdvanceBeforeChoice = true;
    r.cancelCheckWhenRefused = true;
    return r;
}

} // namespace

CTestDualFlow::CTestDualFlow() : FlowRunFrame(dualFlowFamily(), dualFlowRun()) {}

void CTestDualFlow::setTestParams(CTestParams& ctp, const ConfigFrame& config,
                                  const std::shared_ptr<::vti::GridDetails>& rows) {
    // The reference cast throws std::bad_cast for another configuration type, so a mismatch never
    // sends parameters.
    ctp.SetDualFlowTestParams(
        static_cast<float>(dynamic_cast<const CConfigDualFlow&>(config).PrimaryFlowRate()), rows);
}

double CTestDualFlow::recordVolume(const QString& rec) const {
    // Shares the static function, so both give the same volume for a record.
    return volumeOfRecord(rec);
}

double CTestDualFlow::volumeOfRecord(const QString& rec) {
    return OrvexQuelo4::StopSecond::recordVolume(300, rec);
}

// A missing result, or one of another type, casts to null and the update is skipped.
void CTestDualFlow::afterChannelStop(const std::shared_ptr<CChannelStore>&) {
    // Traps nothing itself: the calling handler's step traces a failure.
    if (auto dual = std::dynamic_pointer_cast<CResultDualFlow>(mcResult)) dual->UpdatePrimaryFlow();
}
