#include "plugin/views/XDetailedResultFlow.h"

#include "platform/automation/ClassFactory.h"

namespace OrvexQuelo4 {

namespace {
const orvex::ClassRegistration
    kRegistration(QStringLiteral("OrvexQuelo4.XDetailedResultFlow"),
                  orvex::ClassFactory::ControlCreator([](QWidget* parent) -> QWidget* {
                      return new XDetailedResultFlow(parent);
                  }));
} // namespace

XDetailedResultFlow::XDetailedResultFlow(QWidget* parent)
    : XDetailedResultPage(parent, "XDetailedResultFlow") {}

} // namespace OrvexQuelo4
