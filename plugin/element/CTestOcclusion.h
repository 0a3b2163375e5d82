#pragma once

#include "plugin/element/FlowRunFrame.h"

class CChannelRun;

// The Occlusion test (test type 200) as a test step: the peak pressure and its time a channel.
// It keeps its limit data itself, and its configuration's owner is its base element (the
// configuration converts the pressure limits when the unit changes). Its run starts and stops as
// the flow tests' does; it polls the analyzers every second and stops a channel on over pressure,
// and it alone handles the window's Reset.
class CTestOcclusion : public OrvexQuelo4::FlowRunFrame {
    Q_OBJECT
public:
    CTestOcclusion();

    const std::shared_ptr<orvex::ILimitData>& limitData() const { return mcLimits; }

protected:
    void afterCopyCloneData() override;
    void setTestParams(CTestParams& ctp, const OrvexQuelo4::ConfigFrame& config,
                       const std::shared_ptr<::vti::GridDetails>& rows) override;
    void beforeChannelChoice(const char* at) override;
    void afterConnect(const char* at) override;

    void onResultTimerTick() override;
    void onReset() override;

private:
    // The over-pressure rule over the poll's entries.
    void overPressurePass(const QStringList& entries);
    // Stops one channel on over pressure; true when the stop of the last channel began a new run.
    bool overPressure(CChannelRun& run, const QString& n);
};
