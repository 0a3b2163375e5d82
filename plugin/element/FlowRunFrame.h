#pragma once

#include "plugin/element/TestElementFrame.h"
#include "vti/VtiGlobals.h"

#include <QStringList>

namespace OrvexQuelo4 {

// The run of the two flow tests, Flow and Dual Flow, which differ in a few steps only: the start
// (channel choice, analyzer start, result timer), the result tick with the stop rules (air
// bubble, air lock, volume, stop time) and the flow-rate alert, the stop with the offer of the
// remaining channels and the automatic advance, and the re-test of a channel stopped on an alarm.
class FlowRunFrame : public TestElementFrame {
    Q_OBJECT
public:
    // Where the two tests differ in the run.
    struct RunTraits {
        bool comboVisitedAtStart = true;      // the start clears the live panel's ComboVisited
        bool timeIndicatorsAtStart = false;   // the start hands the rows to the time display
        bool autoAdvanceBeforeChoice = false; // the automatic advance is taken before the choice
        // The "a channel choice was cancelled earlier" status reset: after a refused start
        // (Dual Flow) or after a cancelled priming (Flow).
        bool cancelCheckWhenRefused = false;
    };

    // True while a tick's stop pass runs (a nested tick then skips the stop rules).
    bool tickBusy() const { return fTickBusy; }

protected:
    FlowRunFrame(Family family, RunTraits run);

    // The test parameters of a start from the configuration and a copy of its rows.
    virtual void setTestParams(CTestParams& ctp, const ConfigFrame& config,
                               const std::shared_ptr<::vti::GridDetails>& rows) = 0;
    // The volume of a record that the volume rule compares (Flow: field 2).
    virtual double recordVolume(const QString& rec) const;

    void onStartTest() override;
    void onResultTimerTick() override;
    void onStopTest() override;
    void onRetestTheChannel(const QString& sData, const QString& sKey) override;
    // The tick after its collection pass: caption, intake, remaining times, stop rules, alert.
    void ResultTick(const std::shared_ptr<CQuelo4Result>& data);

private:
    // The per-channel stop rules over the tick's entries; the channels with invalid data are
    // added to `alert`. True when the stop of the last channel began a new run (the run on the
    // remaining channels): the tick then does nothing more.
    bool stopPass(const QStringList& entries, QString& alert);

    RunTraits m_run;
    bool fTickBusy = false;
};

} // namespace OrvexQuelo4
