#pragma once

#include <QString>
#include <cstdint>
#include <memory>

namespace orvex {
class IReport;
class ITestSetup;
} // namespace orvex

namespace OrvexQuelo4 {

class ResultFrame;

// The printed part of a result: one table of every channel's measurements under one header
// (the analyzer's number before its first channel, a rule between channels when no curves are
// printed) and, when the report shows curves, the channel's waveforms after its rows. An
// aborted result prints nothing but its opening table.
class ResultReport {
public:
    explicit ResultReport(ResultFrame& result) : m_result(result) {}

    // The column format and the header row of the result table ("Result:", "Preset Value",
    // "Measurement", "Unit", "High Limit", "Low Limit", "Standard").
    static void tableFormat(const std::shared_ptr<orvex::IReport>& report, QString& format, QString& header);

    // Prints the result; a step that fails is skipped and the next one runs (`where` names the
    // procedure in the trace).
    void print(const std::shared_ptr<orvex::IReport>& report, const std::shared_ptr<orvex::ITestSetup>& setup,
               const char* where);

    // One channel's waveforms, as the result's test type prints them, then a closing line. A
    // flow curve is printed once it has samples, a pressure curve when it is marked for the report;
    // either only when the report shows curves, but the Flow test's averaged flow whenever it is
    // marked. Each step that fails is skipped.
    void printWaveform(const std::shared_ptr<orvex::IReport>& report, int32_t index,
                       const std::shared_ptr<orvex::ITestSetup>& setup);

private:
    ResultFrame& m_result;
};

} // namespace OrvexQuelo4
