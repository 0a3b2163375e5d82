/*
 * Builds the Flow page from a table of three graph entries, two of them on the instant waveform
 * and one on the average, and leaves filling and clicks to XDetailedResultPage. The two overrides
 * replace the base class's way of withdrawing curves from the report, because the average waveform
 * carries a flag that the table cannot name.
 */
#include "plugin/views/XDetailedResultFlow.h"

#include "common/Guard.h"
#include "graph/data/CDynamicArray.h"
#include "platform/automation/RuntimeError.h"
#include "plugin/result/CResultFlow.h"

namespace OrvexQuelo4 {

namespace {
const DetailedPageRegistration<XDetailedResultFlow> kRegistration("OrvexQuelo4.XDetailedResultFlow");
} // namespace

// The two egtFlowTime entries stand ahead of the trumpet curve because addChannelEntries counts
// the leading run of that type, here 2, and draws exactly those.
XDetailedResultFlow::XDetailedResultFlow(QWidget* parent)
    : XDetailedResultPage(parent, "XDetailedResultFlow", resultAs<CResultFlow>,
                          {{"flc", false, ReportFlag::FlowCurve, "20550::Instant flow vs Time", egtFlowTime,
                            "20550::Instant flow vs Time"},
                           {"flv", true, ReportFlag::FlowCurve, "29503::Average flow vs Time", egtFlowTime,
                            "29503::Average flow vs Time"},
                           {"trc", false, ReportFlag::TrumpetCurve, "20570::Trumpet Curve", egtTrumpetCurve,
                            "20570::Trumpet Curve"}},
                          IdleWithoutResult) {}

// Besides its entries' flags, the average waveform's own average-flow flag.
void XDetailedResultFlow::clearReportFlags(const Waves& waves) {
    if (waves.instant) {
        waves.instant->setFlowCurveOnReport(false);
        waves.instant->setTrumpetCurveOnReport(false);
    }
    if (waves.average) {
        waves.average->setFlowCurveOnReport(false);
        waves.average->setAvgFlowCurveOnReport(false);
    }
}

// The instant flow, and every curve of the average waveform.
void XDetailedResultFlow::clearEmptyChannel(const Waves& waves) {
    waves.instant->setFlowCurveOnReport(false);
    orvex::step(where("ICustomControl_Initialize").constData(), [&] {
        // The raise ends this step alone; the instant flag above is already cleared by then.
        if (!waves.average) orvex::raise(orvex::err::ObjectRequired);
        waves.average->setFlowCurveOnReport(false);
        waves.average->setTrumpetCurveOnReport(false);
        waves.average->setAvgFlowCurveOnReport(false);
    });
}

} // namespace OrvexQuelo4
