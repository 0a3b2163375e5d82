#pragma once

#include "plugin/element/TestElementFrame.h"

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
class CTestPCA : public OrvexQuelo4::TestElementFrame {
    Q_OBJECT
public:
    CTestPCA();

    // For tests: whether the trigger button has been enabled once for a channel without
    // pre-trigger time.
    bool triggerButtonEnabledOnce() const { return mfTriggerButtonEnabled; }

protected:
    void onStartTest() override;
    void onResultTimerTick() override;
    void onStopTest() override;
    void onLockoutTimer() override;
    void onPCATrigger() override;
    void onRetestTheChannel(const QString& sData, const QString& sKey) override;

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
    // Lists the bolus each stopped channel was delivering as it stopped (every channel of the
    // result when `all`, else those whose run has ended) and shows the result again.
    void listBolusesCutShort(const std::shared_ptr<CQuelo4VTI>& vti, bool all);

    bool mfTriggerButtonEnabled = false;
};
