#pragma once

#include "tests/support/AppEnvironment.h"

#include <QCoreApplication>

namespace orvex::test {

// One QCoreApplication for a test program without widgets. Registered once for the program,
// whichever of its source files include this.
using CoreAppEnvironment = AppEnvironment<QCoreApplication>;
inline const auto* const coreAppEnvironment = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

} // namespace orvex::test
