/*
 * Gives the flow grid its own class name for failure traces.
 */
#include "plugin/views/XResultDualFlow.h"

namespace OrvexQuelo4 {

XResultDualFlow::XResultDualFlow(QWidget* parent) : XResultFlow(parent, "XResultDualFlow") {}

} // namespace OrvexQuelo4
