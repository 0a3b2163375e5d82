#pragma once

#include "plugin/config/ConfigFrame.h"
#include "plugin/config/GuideConfigOf.h"
#include "plugin/foundation/IPressureUnits.h"

#include <QMetaObject>

namespace orvex {
class ITestElement;
}

// The configuration of the occlusion test (test type 200): per channel row the set flow rate.
// The editor page's choice of pressure unit converts the test's peak-pressure limits at once:
// the configuration listens to its editor wrapper and asks its owner's limit data to refresh.
class CConfigOcclusion : public OrvexQuelo4::ConfigFrame,
                         public OrvexQuelo4::BackPressureLists,
                         public OrvexQuelo4::IPressureUnitSource,
                         public OrvexQuelo4::GuideConfigOf {
public:
    ORVEX_GUIDE_CONFIG_MEMBERS
    static constexpr const char* DefaultRow = "100";

    CConfigOcclusion();
    ~CConfigOcclusion() override;

    // Stored unchanged: no clamp.
    int32_t FlowRate() const { return m_flowRate; }
    void setFlowRate(int32_t v) { m_flowRate = v; }

    // IPressureUnitSource: the frame's unit, stored unchanged.
    int PressureUnit() const override { return ConfigFrame::PressureUnit(); }
    void SetPressureUnit(int unit) override { setPressureUnit(unit); }

    // The test step this configuration belongs to. Held weakly: the step's base element holds
    // the configuration, and the configuration must not keep the step alive in turn.
    std::shared_ptr<orvex::ITestElement> Owner() const { return m_owner.lock(); }
    void setOwner(const std::shared_ptr<orvex::ITestElement>& owner) { m_owner = owner; }

    void CopyCloneData(const CConfigOcclusion& source);

    // IConfigData
    void Load(const std::shared_ptr<orvex::IXmlElement>& element,
              const std::shared_ptr<orvex::IProgressLog>& log) override;

    // The editor wrapper's events: "UnitChanged" refreshes the owner's pressure limits. Errors
    // are not trapped here; the wrapper that raised the event traces them.
    void mfrmDialog_ControlEvent(const QString& sEventName, const QVariantList& vEventData);

protected:
    void attachDialog(const std::shared_ptr<FDialogWrapper>& wrapper) override;
    TableLayout tableLayout() const override;
    std::optional<QStringList> rowCells(const QString& row) const override;

private:
    int32_t m_flowRate = 100;
    std::weak_ptr<orvex::ITestElement> m_owner;
    // The last editor wrapper. The host holds the wrapper and the wrapper's page holds this
    // configuration, so the configuration only listens and keeps no reference of its own.
    std::weak_ptr<FDialogWrapper> m_frmDialog;
    QMetaObject::Connection m_dialogConnection;
};
