#pragma once

#include "plugin/editors/XConfigPage.h"

#include <QList>

class CConfigDualFlow;
class CConfigFlow;
class CConfigOcclusion;
class CConfigPCA;
class QAction;
class QMenu;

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

private:
    CConfigFlow* flow() const;
};

// The Dual Flow editor page ("OrvexQuelo4.XConfigDualFlow"): primary and secondary flows and
// volumes per channel, the stop time prefilled from both phases; a pressure-unit menu that only
// moves its check mark.
class XConfigDualFlow : public XConfigPage {
    Q_OBJECT
public:
    explicit XConfigDualFlow(QWidget* parent = nullptr);
    EditorTextBox* txtEdit() const { return numberEditor(); }
    QMenu* mnuPressureUnitPopup() const { return m_menu; }
    QAction* mnuPressureUnit(int index) const { return m_units.value(index); }
    void mnuPressureUnit_Click(int index);
    // The channel-count box cannot be changed by the user while locked.
    bool channelListLocked() const { return m_channelLocked; }

protected:
    std::shared_ptr<OrvexQuelo4::ConfigFrame> asConfig(const orvex::HostObjectPtr& inData) const override;
    void storeTyped(int col, int32_t value) override;
    std::pair<int32_t, int32_t> prefillVolumeFlow(int row) const override;
    void initializeBound() override;
    void lockExtras(bool fLock) override;

private:
    CConfigDualFlow* dual() const;
    QMenu* m_menu = nullptr;
    QList<QAction*> m_units;
    bool m_channelLocked = false;
};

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
    void initializeBound() override;

private:
    CConfigPCA* pca() const;
};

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
    CConfigOcclusion* occlusion() const;
    void cmbPressureUnit_Click();
    QComboBox* m_cmbPressureUnit = nullptr;
};
