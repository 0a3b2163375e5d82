/*
 * Describes the Dual Flow page to the shared page class as a table of two graph entries and
 * registers it by name at load. Both entries have average set to false, so the flow and trumpet
 * graphs of a channel read the same waveform.
 */
#include "plugin/views/XDetailedResultDualFlow.h"

#include "plugin/result/CResultDualFlow.h"

namespace OrvexQuelo4 {

namespace {
const DetailedPageRegistration<XDetailedResultDualFlow> kDualFlowResultRegistration("OrvexQuelo4.XDetailedResultDualFlow");
} // namespace

// A click on the flow curve draws it under the instant-flow title.
XDetailedResultDualFlow::XDetailedResultDualFlow(QWidget* parent)
    : XDetailedResultPage(parent, "XDetailedResultDualFlow", resultAs<CResultDualFlow>,
                          {{"flc", false, ReportFlag::FlowCurve, "29536::Flow vs Time", egtFlowTime,
                            "20550::Instant flow vs Time"},
                           {"trc", false, ReportFlag::TrumpetCurve, "20570::Trumpet Curve", egtTrumpetCurve,
                            "20570::Trumpet Curve"}},
                          ClickClearsBusy) {}

} // namespace OrvexQuelo4
