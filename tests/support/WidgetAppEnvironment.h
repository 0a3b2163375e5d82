#pragma once

#include "tests/support/AppEnvironment.h"

#include <QApplication>

namespace orvex::test {

// One QApplication for a test program that shows windows or prints. Registered once for the
// program, whichever of its source files include this.
using WidgetAppEnvironment = AppEnvironment<QApplication>;
inline const auto* const widgetAppEnvironment = ::testing::AddGlobalTestEnvironment(new WidgetAppEnvironment);

} // namespace orvex::test
