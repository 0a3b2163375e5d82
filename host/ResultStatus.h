#pragma once

// The judgement of a result (IResultData::Status) and of each of its measurements
// (IMeasurement::Status), as the window shows it and a document stores it (<Status Value="2">).
namespace orvex::resultstatus {

constexpr long kNotJudged = 0;
constexpr long kPassed = 1;
constexpr long kFailed = 2;
constexpr long kAborted = 3;

} // namespace orvex::resultstatus
