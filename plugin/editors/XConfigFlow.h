#pragma once

#include "plugin/editors/XConfigPage.h"

// The Flow editor page ("OrvexQuelo4.XConfigFlow"): flow rate, total volume and the stop time
// per channel; trumpet-curve and test-guide settings.
class XConfigFlow : public XConfigPage {
    Q_OBJECT
public:
    explicit XConfigFlow(QWidget* parent = nullptr);
    EditorTextBox* txtEdit() const { return numberEditor(); }

protected:
    std::shared_ptr<OrvexQuelo4::ConfigFrame> asConfig(const orvex::HostObjectPtr& inData) const override;
    void storeTyped(int col, int32_t value) override;
    std::pair<int32_t, int32_t> prefillVolumeFlow(int row) const override;
    void initializeBound() override;
};
