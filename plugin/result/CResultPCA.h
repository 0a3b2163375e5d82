#pragma once

#include "plugin/result/ResultFrame.h"

class CConfigPCA;

// The result of the PCA test (test type 400): per channel the basal flow and total volume, the
// bolus averages and, as boluses complete, one block of rows per bolus; a "BolusLock" row marks
// a bolus given in the lockout time and keeps the result failed.
class CResultPCA : public OrvexQuelo4::ResultFrame {
public:
    CResultPCA();

    void Initialize(float rPresetFlowRate, const std::shared_ptr<CConfigPCA>& ccpca);
    std::shared_ptr<CConfigPCA> PcaConfig() const;
    std::shared_ptr<orvex::Collection<QString>> SetChannelsSelectedForTest() const { return nullptr; }

    long ResultTestType() const override { return 400; }
    void PrintWaveform(const std::shared_ptr<orvex::IReport>& report, int32_t index,
                       const std::shared_ptr<orvex::ITestSetup>& setup) override;

protected:
    void setRunStoreFields(CChannelStore& store, const QStringList& fields) override;
    void storeRecord(CChannelRun& run, CChannelStore& store, const QString& suffix,
                     QStringList& fields) override;
    // Removes the bolus rows (and a final "BolusLock" row) and clears the bolus bookkeeping.
    void afterReset(CChannelStore& store) override;

private:
    void bolusCounters(CChannelRun& run, CChannelStore& store, const QString& bolusText) const;
    void addBolusBlock(CChannelStore& store, const QString& suffix, const QStringList& entry,
                       const QString& anchorKey) const;
};
