#pragma once

#include "tests/support/AppEnvironment.h"

#include <QApplication>

// One QApplication for the whole test program. Registered once for the program, whichever test
// files include this.
using QtAppEnvironment = orvex::test::AppEnvironment<QApplication>;
inline const auto* const qtAppEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);
