#pragma once

#include "plugin/result/ResultFrame.h"

class CConfigFlow;

// The result of the Flow test (test type 100): per channel the average, minimum and maximum
// flow, the volume and the overall error, with an instant and an averaged flow waveform.
class CResultFlow : public OrvexQuelo4::ResultFrame {
public:
    CResultFlow();

    // The preset is not used: every preset comes from the configuration's rows.
    void Initialize(float rPresetFlowRate, const std::shared_ptr<CConfigFlow>& ccf);
    std::shared_ptr<CConfigFlow> FlowConfig() const;
    // The configuration's serial numbers, split at ",", empty parts kept.
    QStringList ReturnChNumsForGraph() const;
    std::shared_ptr<orvex::Collection<QString>> SetChannelsSelectedForTest() const { return nullptr; }
    // Maximum, minimum and mean of a "|"-list of values (a statistics routine nothing calls).
    void FindFlowValues(float& rMax, float& rMin, float& rMean, const QString& sValues) const;

protected:
    void setRunStoreFields(CChannelStore& store, const orvex::SettingsRow& row) override;
    void storeRecord(CChannelRun& run, CChannelStore& store, const QString& suffix,
                     orvex::LiveRecordFields& fields) override;
};
