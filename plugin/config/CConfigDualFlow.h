#pragma once

#include "plugin/config/ConfigFrame.h"
#include "plugin/config/GuideConfigOf.h"

// The configuration of the Dual Flow test (test type 300): per channel row a primary and a
// secondary rate and volume and the stop-at-time setting,
// "primary rate#secondary rate#primary volume#secondary volume#flag#hh:mm:ss".
class CConfigDualFlow : public OrvexQuelo4::ConfigFrame,
                        public OrvexQuelo4::BackPressureLists,
                        public OrvexQuelo4::GuideConfigOf {
public:
    ORVEX_GUIDE_CONFIG_MEMBERS
    using OrvexQuelo4::ConfigFrame::PressureUnit;
    static constexpr const char* DefaultRow = "10#50#5#15#0#00:00:00";

    CConfigDualFlow();

    // The values of the cells typed last. Rates are clamped to 0.1 ... 1000 and rounded (below
    // 1 reads 0), volumes to 1 ... 999.
    int32_t PrimaryFlowRate() const { return m_primaryFlowRate; }
    void setPrimaryFlowRate(int32_t v);
    int32_t SecondaryFlowRate() const { return m_secondaryFlowRate; }
    void setSecondaryFlowRate(int32_t v);
    int32_t PrimaryVolume() const { return m_primaryVolume; }
    void setPrimaryVolume(int32_t v);
    int32_t SecondaryVolume() const { return m_secondaryVolume; }
    void setSecondaryVolume(int32_t v);

    void CopyCloneData(const CConfigDualFlow& source);

    // IConfigData
    void Load(const std::shared_ptr<orvex::IXmlElement>& element,
              const std::shared_ptr<orvex::IProgressLog>& log) override;

protected:
    TableLayout tableLayout() const override;
    std::optional<QStringList> rowCells(const QString& row) const override;

private:
    int32_t m_primaryFlowRate = 10;
    int32_t m_secondaryFlowRate = 50;
    int32_t m_primaryVolume = 5;
    int32_t m_secondaryVolume = 15;
};
