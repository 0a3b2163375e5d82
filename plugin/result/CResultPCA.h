#pragma once

#include "plugin/result/ResultFrame.h"

#include <QHash>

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
    // A bolus list as read: the number of entries, the newest entry's parts and the sums of
    // durations, rates and volumes (when every entry gives numbers).
    struct BolusList {
        QString text;
        qsizetype count = 0;
        QStringList newest;
        bool summed = false;
        float duration = 0;
        float rate = 0;
        float volume = 0;
    };
    const BolusList& bolusList(const QString& suffix, QStringView text) const;

    // From the bolus text split at "^^".
    void bolusCounters(CChannelRun& run, CChannelStore& store, const QList<QStringView>& parts) const;
    void addBolusBlock(CChannelStore& store, const QString& suffix, const QStringList& entry,
                       const QString& anchorKey) const;

    // The latest list read per channel suffix.
    mutable QHash<QString, std::shared_ptr<BolusList>> m_bolusLists;
};
