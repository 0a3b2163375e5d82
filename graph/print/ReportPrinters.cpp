/*
 * Registers two callbacks with CDynamicArray during static initialisation; each one builds a
 * printout object that lives for that single call and forwards the buffer and report to it.
 */
#include "graph/data/CDynamicArray.h"
#include "graph/print/CPrintFlow.h"
#include "graph/print/CPrintTrumpet.h"

// The buffer's report entry prints through the two printouts, registered when the library loads.
namespace {

// The constant exists for its initialiser's side effect: the lambda makes both registrations once.
const bool printersRegistered = [] {
    CDynamicArray::setFlowPrinter([](CDynamicArray& buffer, const std::shared_ptr<orvex::IReport>& report,
                                     const PrintReportOptions& o) {
        CPrintFlow flow;
        flow.Print(buffer, report, o.blnOcclTest, o.msPressUnit, o.blnAvgFlow, o.blnBasal, o.blnDual,
                   o.sChannelName, o.lCurveType);
    });
    CDynamicArray::setTrumpetPrinter([](CDynamicArray& buffer, const std::shared_ptr<orvex::IReport>& report,
                                        const QString& sChannelName) {
        CPrintTrumpet trumpet;
        trumpet.Print(buffer, report, sChannelName);
    });
    return true;
}();

} // namespace
