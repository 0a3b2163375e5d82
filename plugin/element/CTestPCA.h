#pragma once

#include "plugin/element/FlowRunFrame.h"
#include "plugin/element/PcaDemands.h"

#include <map>

#include <QPointer>

class CChannelStore;
class CConfigPCA;
class CResultPCA;

// The PCA test (test type 400) as a test step: per channel a basal flow with boluses that the
// user triggers from the toolbar ("PCA Trigger", button 1000). The run watches each channel's
// lockout, the time after a bolus has ended in which the pump must not give another one: a bolus
// in it stops the channel and fails the result. The other stop rules are those of the flow test
// (air bubble, air lock, total volume, stop-at time).
//
// Lockouts are counted for every channel, whichever one the window shows: each starts at the tick
// that receives its bolus end, and the window's lockout timer runs while any channel counts. The
// trigger button follows the channel on view.
//
// Its run starts, stops and re-tests a channel as every test type's does (FlowRunFrame); the PCA
// steps hooked in there are the trigger button after the analyzers were asked to start channels
// and the bolus under way of each channel that stops, alone or with the run. Its own are the
// result tick with the bolus and lockout rules, the lockout timer and the trigger.
class CTestPCA : public OrvexQuelo4::FlowRunFrame {
    Q_OBJECT
public:
    CTestPCA();

    // For tests: whether the trigger button has been enabled once for a channel without
    // pre-trigger time.
    bool triggerButtonEnabledOnce() const { return mfTriggerButtonEnabled; }

protected:
    void setTestParams(CTestParams& ctp, const OrvexQuelo4::ConfigFrame& config,
                       const std::shared_ptr<::vti::GridDetails>& rows) override;
    void afterAnalyzerStart(int32_t retestedChannel) override;
    void afterDestroyVTI(const std::shared_ptr<CQuelo4VTI>& vti) override;
    void afterChannelStop(const std::shared_ptr<CChannelStore>& store) override;
    void runEnding() override;

    void onResultTimerTick() override;
    void onCaptionChange() override;
    void onLockoutTimer() override;
    void onPCATrigger() override;

private:
    std::shared_ptr<CConfigPCA> pcaConfig() const;
    std::shared_ptr<CResultPCA> pcaResult() const;
    std::shared_ptr<CChannelStore> storeOf(int32_t testChannel) const;
    int32_t currentChannel() const;
    // Starts the lockout of every store that holds a handed-over bolus end; the lockout timer
    // runs when one started.
    void startLockouts();
    // The stop-rule pass of one tick over the running list; false when the run ended or was
    // replaced inside it (the caller does nothing more).
    bool applyStopRules(const QStringList& running, int visits, QString& alerts);
    // The failed "Bolus detected in Lockout time" row of a channel whose bolus came in its lockout.
    void addBolusInLockout(CChannelStore& store);
    // Lists the bolus each stopped channel was delivering as it stopped (every channel of the
    // result when `all`, else those whose run has ended) and shows the result again.
    void listBolusesCutShort(const std::shared_ptr<CQuelo4VTI>& vti, bool all);
    // The records of the pass, as the demands of each channel see them: the flow second by
    // second and the boluses with their starts and ends.
    void watchDemands(const std::shared_ptr<CQuelo4VTI>& vti);
    // Once a channel has ended: a row for each of its demands that no bolus answered, failed
    // when it came outside the lockout time. True when a failed row was added.
    bool judgeDemands(CChannelStore& store);

    bool mfTriggerButtonEnabled = false;
    // The demands given to each test channel this run, and the channels judged already.
    std::map<int32_t, OrvexQuelo4::PcaDemands> m_demands;
    std::map<int32_t, bool> m_demandsJudged;
};
