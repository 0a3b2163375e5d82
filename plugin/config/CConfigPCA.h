#pragma once

#include "plugin/config/ConfigFrame.h"
#include "plugin/config/GuideConfigOf.h"

// The configuration of the PCA test (test type 400): per channel row the loading dose, basal
// rate, lockout time, total and bolus volumes, pre-trigger time and the stop-at-time setting,
// "dose#rate#mm:ss#total#bolus#pre-trigger#flag#hh:mm:ss". Unlike the other types a clone gets
// rows of its own, and the stored element carries the bolus counts instead of the unit.
class CConfigPCA : public OrvexQuelo4::ConfigFrame, public OrvexQuelo4::GuideConfigOf {
public:
    ORVEX_GUIDE_CONFIG_MEMBERS
    using OrvexQuelo4::ConfigFrame::PressureUnit;
    // The pre-trigger time the editor allows, in seconds.
    static constexpr int32_t MaxPreTriggTime = 300;

    CConfigPCA();

    // The default row with the given pre-trigger time.
    static QString defaultRow(int32_t preTriggTime);

    // The values of the cell typed last. Dose and basal rate are clamped to 0.1 ... 1000 and
    // rounded (below 1 reads 0); the volumes to 0 ... 1000. The rest are stored unchanged.
    int32_t LockoutTiime() const { return m_lockoutTime; }
    void setLockoutTiime(int32_t v) { m_lockoutTime = v; }
    int32_t LoadingDose() const { return m_loadingDose; }
    void setLoadingDose(int32_t v);
    int32_t BasalFlowRate() const { return m_basalFlowRate; }
    void setBasalFlowRate(int32_t v);
    int32_t TotalVloume() const { return m_totalVolume; }
    void setTotalVloume(int32_t v);
    int32_t BolusVloume() const { return m_bolusVolume; }
    void setBolusVloume(int32_t v);
    int32_t PreTriggTime() const { return m_preTriggTime; }
    void setPreTriggTime(int32_t v) { m_preTriggTime = v; }
    int32_t VolumeReached() const { return m_volumeReached; }
    void setVolumeReached(int32_t v) { m_volumeReached = v; }
    int32_t VolumeReachedChecked() const { return m_volumeReachedChecked; }
    void setVolumeReachedChecked(int32_t v) { m_volumeReachedChecked = v; }

    // The bolus counts of a stored run: the text as stored and its pieces.
    QString ReturnBolusCount() const { return m_bolusCountText; }
    void setReturnBolusCount(const QString& v) { m_bolusCountText = v; }
    OrvexQuelo4::MUtils::TextCollectionPtr BolusCount() const { return m_bolusCount; }
    void setBolusCount(OrvexQuelo4::MUtils::TextCollectionPtr v) { m_bolusCount = std::move(v); }

    void CopyCloneData(const CConfigPCA& ccpca);

    // IConfigData
    void Load(const std::shared_ptr<orvex::IXmlElement>& element,
              const std::shared_ptr<orvex::IProgressLog>& log) override;
    std::shared_ptr<orvex::IXmlElement> Save(const std::shared_ptr<orvex::IXmlDocument>& owner) override;

protected:
    QString savedText(const QByteArray& tag) const override;
    TableLayout tableLayout() const override;
    std::optional<QStringList> rowCells(const QString& row) const override;

private:
    // The preferences' pre-trigger time when it is a whole number the editor allows (0 ... 300);
    // anything else would shift the fields of the default row, so it counts as absent.
    static std::optional<int32_t> registryPreTriggTime();

    int32_t m_lockoutTime = 60;
    int32_t m_loadingDose = 1;
    int32_t m_basalFlowRate = 10;
    int32_t m_totalVolume = 10;
    int32_t m_bolusVolume = 5;
    int32_t m_preTriggTime = 0;
    int32_t m_volumeReached = 10;
    int32_t m_volumeReachedChecked = 0;
    QString m_bolusCountText;
    OrvexQuelo4::MUtils::TextCollectionPtr m_bolusCount;
    // The channel count the last Load read; 0 for a configuration never loaded.
    int32_t m_totalChannels = 0;
};
