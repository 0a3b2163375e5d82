#pragma once

#include "plugin/config/ConfigFrame.h"
#include "plugin/config/GuideConfigOf.h"

// The configuration of the Flow test (test type 100): per channel row the set flow rate, the
// volume limit and the stop-at-time setting, "rate#volume#flag#hh:mm:ss".
class CConfigFlow : public OrvexQuelo4::ConfigFrame,
                    public OrvexQuelo4::BackPressureLists,
                    public OrvexQuelo4::GuideConfigOf {
public:
    ORVEX_GUIDE_CONFIG_MEMBERS
    using OrvexQuelo4::ConfigFrame::PressureUnit;
    static constexpr const char* DefaultRow = "500#20#0#00:00:00";

    CConfigFlow();

    // The set rate and the volume of the cell typed last; clamped to 0.1 ... 1000 and then
    // rounded, so anything below 1 reads 0.
    int32_t FlowRate() const { return m_flowRate; }
    void setFlowRate(int32_t v);
    int32_t TotalVolume() const { return m_totalVolume; }
    void setTotalVolume(int32_t v);

    void CopyCloneData(const CConfigFlow& source);

    // IConfigData
    void Load(const std::shared_ptr<orvex::IXmlElement>& element,
              const std::shared_ptr<orvex::IProgressLog>& log) override;

protected:
    QString savedText(const QByteArray& tag) const override;
    TableLayout tableLayout() const override;
    std::optional<QStringList> rowCells(const QString& row) const override;

private:
    int32_t m_flowRate = 500;
    int32_t m_totalVolume = 20;
};
