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
    // A phase whose seconds hold seconds the link lost is not judged (its flow, its volume, and
    // the overall error while it is the phase the error is of): where its rate changed, and so
    // where either phase ended, is read from the seconds' flow, and over lost seconds nobody saw
    // it. The phases part where the waveform keeps the change of rate; without one the run is
    // one phase.
    QString NotJudgedOverLostSeconds(const CChannelStore& store, const CMeasurement& m) const override;

protected:
    // At the first record after the change: the primary phase's volume and mean rate from its end.
    void primaryPhaseEnded(CChannelStore& store, const QString& suffix);
    void setRunStoreFields(CChannelStore& store, const orvex::SettingsRow& row) override;
    void storeRecord(CChannelRun& run, CChannelStore& store, const QString& suffix,
                     orvex::LiveRecordFields& fields) override;
};
