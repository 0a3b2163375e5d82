#include "graph/ui/XGraphSettings.h"
#include "graph/ui/XTrumpetCurveSettings.h"
#include "host/DetailsPane.h"
#include "platform/automation/ClassFactory.h"

// The settings panels that pages create by ProgID.
namespace {

const orvex::ClassRegistration
    trumpetCurveSettings(QStringLiteral("OrvexQuelo4Graph.XTrumpetCurveSettings"),
                         orvex::ClassFactory::ControlCreator([](QWidget* parent) -> QWidget* {
                             return new XTrumpetCurveSettings(parent);
                         }));
const orvex::ClassRegistration
    graphSettings(QStringLiteral("OrvexQuelo4Graph.XGraphSettings"),
                  orvex::ClassFactory::ControlCreator([](QWidget* parent) -> QWidget* {
                      return new XGraphSettings(parent);
                  }));

// The trumpet graph shows its settings in the host control library's details pane. That library
// is built into this one, so the pane is registered here, before any panel can be created; a host
// that registered its own pane under the ProgID keeps it.
[[maybe_unused]] const bool detailsPane = (orvex::DetailsPane::registerClass(), true);

} // namespace
