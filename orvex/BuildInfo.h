#pragma once

// `orvex --version` says what every program of the system says of its build.
#include "common/program/BuildInfo.h"

namespace orvex::app {
using BuildInfo = orvex::BuildInfo;
} // namespace orvex::app
