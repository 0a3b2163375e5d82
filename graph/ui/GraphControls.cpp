#include "graph/ui/XGraphSettings.h"
#include "graph/ui/XTrumpetCurveSettings.h"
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

} // namespace
