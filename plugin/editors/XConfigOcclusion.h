#pragma once

#include "plugin/editors/XConfigPage.h"

// The Occlusion editor page ("OrvexQuelo4.XConfigOcclusion"): one flow rate per channel and the
// test's pressure unit, which the host hears of at once ("UnitChanged"); every change of the
// flow text is a "Change".
class XConfigOcclusion : public XConfigPage {
    Q_OBJECT
public:
    explicit XConfigOcclusion(QWidget* parent = nullptr);
    EditorTextBox* txtTestSettings(int index) const { return index == 0 ? numberEditor() : nullptr; }
    QComboBox* cmbPressureUnit() const { return m_cmbPressureUnit; }

protected:
    std::shared_ptr<OrvexQuelo4::ConfigFrame> asConfig(const orvex::HostObjectPtr& inData) const override;
    void storeTyped(int col, int32_t value) override;
    std::pair<int32_t, int32_t> prefillVolumeFlow(int) const override { return {0, 0}; }
    void initializeBound() override;
    void lockExtras(bool fLock) override;

private:
    void cmbPressureUnit_Click();
    QComboBox* m_cmbPressureUnit = nullptr;
};
