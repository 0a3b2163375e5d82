#include "plugin/views/XDetailedResultPCA.h"

#include "plugin/result/CResultPCA.h"

namespace OrvexQuelo4 {

namespace {
const DetailedPageRegistration<XDetailedResultPCA> kPcaResultRegistration("OrvexQuelo4.XDetailedResultPCA");
} // namespace

// The entry and the graph drawn while the page fills itself have "29535::Instant flow vs Time";
// a click draws under "20550::Instant flow vs Time", which has the same English text but a
// number of its own.
XDetailedResultPCA::XDetailedResultPCA(QWidget* parent)
    : XDetailedResultPage(parent, "XDetailedResultPCA", resultAs<CResultPCA>,
                          {{"flc", false, ReportFlag::FlowCurve, "29535::Instant flow vs Time", egtFlowTime,
                            "20550::Instant flow vs Time"}}) {}

} // namespace OrvexQuelo4
