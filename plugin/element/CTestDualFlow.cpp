#include "plugin/element/CTestDualFlow.h"

#include "common/LiveRecordFields.h"
#include "platform/automation/Runtime.h"
#include "plugin/config/CConfigDualFlow.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/CResultDualFlow.h"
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
    ctp.SetDualFlowTestParams(
        static_cast<float>(dynamic_cast<const CConfigDualFlow&>(config).PrimaryFlowRate()), rows);
}

double CTestDualFlow::recordVolume(const QString& rec) const {
    return volumeOfRecord(rec);
}

double CTestDualFlow::volumeOfRecord(const QString& rec) {
    using F = orvex::RecordField;
    // The analyzer's unrounded volume where the record carries it: a channel stopped on the
    // two-decimal text stopped early (0.1951 ml reads "0.20" and ended a 0.2 ml channel).
    const QString exact = orvex::LiveRecordFields::fieldOf(300, rec, F::ExactVolume);
    if (!exact.isEmpty()) return MUtils::PercentTextToDouble(exact);
    // Else the primary plus the secondary volume: whichever phase runs, the other field is empty
    // or 0. The sum goes once through its number text, as the volume rule has always compared it.
    const double sum =
        MUtils::PercentTextToDouble(orvex::LiveRecordFields::fieldOf(300, rec, F::PrimaryVolume)) +
        MUtils::PercentTextToDouble(orvex::LiveRecordFields::fieldOf(300, rec, F::VolumeAfterPrimary));
    return MUtils::PercentTextToDouble(orvex::rt::doubleText(sum));
}

void CTestDualFlow::afterChannelStop(const std::shared_ptr<CChannelStore>&) {
    // Traps nothing itself: the calling handler's step traces a failure.
    if (auto dual = std::dynamic_pointer_cast<CResultDualFlow>(mcResult)) dual->UpdatePrimaryFlow();
}
