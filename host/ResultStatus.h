#pragma once

// The judgement of a result (IResultData::Status) and of each of its measurements
// (IMeasurement::Status), as the window shows it and a document stores it (<Status Value="2">).
namespace orvex::resultstatus {

constexpr long kNotJudged = 0;
constexpr long kPassed = 1;
constexpr long kFailed = 2;
constexpr long kAborted = 3;
// The run ended and no figure failed, but a figure the test judges was never measured (the link
// lost the seconds it stands on, or the second a stop rule was met in): no verdict on the pump.
// Shown as "Not judged", as a result not run yet is, but stored apart from it, so that a host
// knows a run took place. Results stored before it existed never hold it.
constexpr long kInconclusive = 4;

} // namespace orvex::resultstatus
