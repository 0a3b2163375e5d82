#pragma once

#include "plugin/editors/XConfigPage.h"

// The PCA editor page ("OrvexQuelo4.XConfigPCA"): dose, basal rate, lockout time (in the time
// box, minutes in its hours field), volumes and pre-trigger time per channel; no trumpet curve.
class XConfigPCA : public XConfigPage {
    Q_OBJECT
public:
    explicit XConfigPCA(QWidget* parent = nullptr);
    EditorTextBox* txtEdit() const { return numberEditor(); }

protected:
    std::shared_ptr<OrvexQuelo4::ConfigFrame> asConfig(const orvex::HostObjectPtr& inData) const override;
    void storeTyped(int col, int32_t value) override;
    void afterRejected(int col) override;
    std::pair<int32_t, int32_t> prefillVolumeFlow(int row) const override;
    QString defaultOf(int col) const override;
};
