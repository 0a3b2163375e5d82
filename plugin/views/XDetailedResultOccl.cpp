/*
 * Describes the Occlusion page to the shared page class: one pressure graph per channel, kept
 * under the flow-curve flag and flow-time graph type. The overrides take the channel's name from
 * its store and give the graph its caption and unit before the channels are drawn.
 */
#include "plugin/views/XDetailedResultOccl.h"

#include "common/Guard.h"
#include "graph/ui/XGraph.h"
#include "platform/automation/RuntimeError.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/result/CResultOcclusion.h"

namespace OrvexQuelo4 {

namespace {
const DetailedPageRegistration<XDetailedResultOccl> kOcclusionResultRegistration("OrvexQuelo4.XDetailedResultOccl");
const char* const kPressure = "20526::Pressure vs Time";
} // namespace

XDetailedResultOccl::XDetailedResultOccl(QWidget* parent)
    : XDetailedResultPage(parent, "XDetailedResultOccl", resultAs<CResultOcclusion>,
                          {{"flc", false, ReportFlag::FlowCurve, kPressure, egtFlowTime, kPressure}}) {}

QString XDetailedResultOccl::channelName(int32_t channel) const {
    const auto store = result().ChannelStoreData(channel);
    if (!store) orvex::raise(orvex::err::ObjectRequired);
    return store->Name();
}

// Two separate steps, so a missing result, which makes result() raise, costs the unit but not the
// caption. An empty unit leaves the graph's own setting alone.
void XDetailedResultOccl::setUpGraph() {
    const QByteArray w = where("ICustomControl_Initialize");
    orvex::step(w.constData(), [&] { xgrGraph()->setCaption(translated(kPressure)); });
    // The waveforms hold the pressures in the unit the run was configured with.
    orvex::step(w.constData(), [&] {
        if (!result().presUnit().isEmpty()) xgrGraph()->setPressureUnit(result().presUnit());
    });
}

} // namespace OrvexQuelo4
