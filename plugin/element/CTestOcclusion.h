#pragma once

#include "plugin/element/TestElementFrame.h"

#include <QStringList>

class CChannelRun;

// The Occlusion test (test type 200) as a test step: the peak pressure and its time a channel.
// It keeps its limit data itself, and its configuration's owner is its base element (the
// configuration converts the pressure limits when the unit changes). Its run polls the analyzers
// every second and stops a channel on over pressure; it alone handles the window's Reset.
class CTestOcclusion : public OrvexQuelo4::TestElementFrame {
    Q_OBJECT
public:
    CTestOcclusion();

    const std::shared_ptr<orvex::ILimitData>& limitData() const { return mcLimits; }
    // True while a poll's over-pressure pass runs (a nested poll then applies no rule).
    bool tickBusy() const { return fTickBusy; }

protected:
    std::shared_ptr<OrvexQuelo4::ConfigFrame> newConfiguration() const override;
    std::shared_ptr<OrvexQuelo4::TestElementFrame> newElement() const override;
    std::shared_ptr<OrvexQuelo4::ResultFrame> newResult() const override;
    void initializeResult(OrvexQuelo4::ResultFrame& result,
                          const std::shared_ptr<OrvexQuelo4::ConfigFrame>& config) override;
    void afterCopyCloneData() override;

    void onStartTest() override;
    void onResultTimerTick() override;
    void onStopTest() override { stopRun(); }
    void onRetestTheChannel(const QString& sData, const QString& sKey) override {
        retestChannel(sData, sKey);
    }
    void onReset() override;

private:
    // Stops one channel on over pressure; true when the stop of the last channel began a new run.
    bool overPressure(CChannelRun& run, const QString& n);

    bool fTickBusy = false;
};
