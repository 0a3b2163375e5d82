#pragma once

#include "plugin/editors/XConfigPage.h"

#include <QList>

class QAction;
class QMenu;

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
    void lockExtras(bool fLock) override;

private:
    QMenu* m_menu = nullptr;
    QList<QAction*> m_units;
    bool m_channelLocked = false;
};
