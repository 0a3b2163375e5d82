#pragma once

#include "plugin/element/FlowRunFrame.h"

// The Dual Flow test (test type 300) as a test step: two flow phases a channel, judged on the
// primary and secondary flow and volume. The run is the Flow run's with its differences: the
// volume rule takes the primary plus the secondary volume, the phase rates are recomputed after
// every stop, and its access object's events do not reach it.
class CTestDualFlow : public OrvexQuelo4::FlowRunFrame {
    Q_OBJECT
public:
    CTestDualFlow();
    // The volume a Dual Flow record has delivered, as the volume rule compares it (ml).
    static double volumeOfRecord(const QString& rec);

protected:
    void setTestParams(CTestParams& ctp, const OrvexQuelo4::ConfigFrame& config,
                       const std::shared_ptr<::vti::GridDetails>& rows) override;
    double recordVolume(const QString& rec) const override;
    void afterChannelStop(const std::shared_ptr<CChannelStore>& store) override;
};
