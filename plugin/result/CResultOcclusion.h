#pragma once

#include "plugin/result/ResultFrame.h"

class CConfigOcclusion;

// The result of the Occlusion test (test type 200): per channel the peak pressure and the time
// it was reached, with the pressure waveform.
class CResultOcclusion : public OrvexQuelo4::ResultFrame {
public:
    CResultOcclusion();

    void Initialize(const std::shared_ptr<CConfigOcclusion>& cco);
    // The unit of the configuration at the start of the run becomes the unit of the "PKPR" rows
    // and the unit the live pressures are converted to.
    void ClearNAddInitailMeasurements(const std::shared_ptr<OrvexQuelo4::ConfigFrame>& config) override;
    // The peak pressure and its time run over the seconds the channel lost: a pressure is no
    // running total, and the peak may have come in the seconds nobody saw, whenever they came.
    QString NotJudgedOverLostSeconds(const CChannelStore& store, const CMeasurement& m) const override;
    // The true peak is at least the highest pressure measured: a measured peak above its high
    // limit fails whatever the lost seconds held. Its time could be any second the peak could
    // have come in.
    Reach ReachOverLostSeconds(const CChannelStore& store, const CMeasurement& m) const override;
    // Drops every store.
    void ClearMeasurements();
    // Kept for the occlusion test's reset; nothing to do.
    void ClearArchive() {}
    // " (O)" on the header row (once); the caption is pushed in every case.
    void MarkChannelAlarm(const StorePtr& store, const QString& suffix);

protected:
    QString runUnit(const Row& row) const override;
    void storeRecord(CChannelRun& run, CChannelStore& store, const QString& suffix,
                     orvex::LiveRecordFields& fields) override;
    QStringList marks() const override { return {QStringLiteral(" (O)")}; }
};
