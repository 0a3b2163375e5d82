#pragma once

#include "vti/VtiGlobals.h"

#include <QString>
#include <cstdint>
#include <memory>

// The test type and the per-channel settings rows that a test element hands to the access
// object's StartTest, and the plug-in's window onto the process-wide run counts and flags
// (every object reads and writes the same values).
class CTestParams {
public:
    using GridDetails = vti::GridDetails;

    void SetFlowTestParams(float rFlowRate, std::shared_ptr<GridDetails> GridDetails);
    void SetDualFlowTestParams(float rPrimFlowRate, std::shared_ptr<GridDetails> GridDetails);
    void SetPCATestParams(float iLoadingDose, std::shared_ptr<GridDetails> GridDetails);
    void SetOcclTestParams(float ControlNUMDUT, std::shared_ptr<GridDetails> GridDetails);
    // The test type id as decimal text; "0" before any setter.
    QString ToString() const;

    bool SetAgainRunFlag() const { return m_againRun; }
    void setSetAgainRunFlag(bool v) { m_againRun = v; }
    int32_t TotalChSelectedForTest() const;
    void setTotalChSelectedForTest(int32_t v);
    int32_t TotalChannelsSelCustomSetup() const;
    void setTotalChannelsSelCustomSetup(int32_t v);
    int32_t TotalChannelsRemaining() const;
    void setTotalChannelsRemaining(int32_t v);
    bool AgainRunTest() const;
    void setAgainRunTest(bool v);
    void setAgainRunTestStarted(bool v);
    bool TestStopped() const;
    void setTestStopped(bool v);
    // Accepted and discarded.
    void setSetLoopBackValue(const QString&) {}
    bool SetTestCancelled() const;
    void setChannelTag(const QString& v) { m_channelTag = v; }

    int32_t testId() const { return m_testId; }

private:
    void keep(int32_t testId, std::shared_ptr<GridDetails> rows);

    int32_t m_testId = 0;
    float m_flowRate = 0;
    std::shared_ptr<GridDetails> m_gridDetails;
    QString m_channelTag;
    bool m_againRun = false;
};
