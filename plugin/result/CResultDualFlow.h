#pragma once

#include "plugin/result/ResultFrame.h"

class CConfigDualFlow;

// The result of the Dual Flow test (test type 300): per channel the rate and volume of each of
// the two phases and the overall error, with the flow waveform. While a record's phase flag is
// "True" the channel runs its primary phase ("DPVOL", "DPFR"); from the first "False" on it runs
// the secondary phase ("DSVOL", "DSFR"), each compared with its own phase's presets.
class CResultDualFlow : public OrvexQuelo4::ResultFrame {
public:
    CResultDualFlow();

    void Initialize(float rPresetFlowRate, const std::shared_ptr<CConfigDualFlow>& ccdf);
    // The mean rate of the phase after the change, from the volume and the seconds since the
    // change, into "DSFR" ("###0.000"), and the overall error from it into "OERR" and the
    // waveform. A store whose phase texts give no duration is left as it is.
    void UpdatePrimaryFlow();
    // The sum of the entries, each followed by "|". A non-number raises.
    static float SumValueList(const QString& values);
    // Also forgets the phase change of the earlier attempt.
    void ResetChannelResult(const StorePtr& store) override;

protected:
    // At the first record after the change: the primary phase's volume and mean rate from its end.
    void primaryPhaseEnded(CChannelStore& store, const QString& suffix);
    void setRunStoreFields(CChannelStore& store, const orvex::SettingsRow& row) override;
    void storeRecord(CChannelRun& run, CChannelStore& store, const QString& suffix,
                     orvex::LiveRecordFields& fields) override;
};
