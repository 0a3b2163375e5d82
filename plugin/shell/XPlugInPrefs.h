#pragma once

#include "graph/data/GraphTypes.h"
#include "host/ICustomControl.h"

#include <QMetaObject>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>

class CPlugInPrefs;
class CTrumpetCurveSetting;
class EditorTextBox;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolBar;

namespace orvex {
class ListRow;
class ListView;
class XHelpText;
} // namespace orvex

namespace OrvexQuelo4 {
class PresetListItems;
}

// The plug-in's preferences page ("OrvexQuelo4.XPlugInPrefs"), hosted by the dialog wrapper that
// CPlugInPrefs::CreateDialog makes: the trumpet-curve presets (list, toolbar, name, spans in a
// time unit, description, Apply), the default pressure unit and the PCA pre-trigger time.
// Every accepted edit goes straight into the preferences object or into one of its presets and
// is reported to the host as "Change"; saving is the host's call of RegSave.
//
// Setting a box's text or the unit list's selection from code runs its change handler at once,
// as a user's change would; the page relies on that (a rebuild hands the stored pre-trigger
// time to the preferences through the box's handler).
class XPlugInPrefs : public QWidget, public orvex::ICustomControl {
    Q_OBJECT
public:
    static constexpr const char* ProgId = "OrvexQuelo4.XPlugInPrefs";
    static constexpr int WidthTwips = 10575;
    static constexpr int HeightTwips = 6315;

    explicit XPlugInPrefs(QWidget* parent = nullptr);
    ~XPlugInPrefs() override;

    // ICustomControl
    std::shared_ptr<orvex::ICallBack> CallBack() const override { return micbCallBack; }
    void SetCallBack(const std::shared_ptr<orvex::ICallBack>& icb) override { micbCallBack = icb; }
    QWidget* hWnd() const override { return const_cast<XPlugInPrefs*>(this); }
    bool Visible() const override { return isVisible(); }
    void SetVisible(bool visible) override { setVisible(visible); }
    bool Locked() const override { return mfLocked; }
    void SetLocked(bool fLock) override;
    void Initialize(const orvex::HostObjectPtr& vInData) override;
    void Refresh() override;
    void SetFocus() override {}

    // The controls, by their design names, for the host's tests.
    orvex::ListView* lvw() const { return m_lvw; }
    QToolBar* tbrTCTimeSpans() const { return m_tbrTCTimeSpans; }
    QAction* button(const QString& key) const;
    EditorTextBox* txtTCName() const { return m_txtTCName; }
    EditorTextBox* txtTCTimeSpan() const { return m_txtTCTimeSpan; }
    QPlainTextEdit* txtTCDescription() const { return m_txtTCDescription; }
    QLabel* lblTitle(int index) const;
    QLabel* imgPopup() const { return m_imgPopup; }
    QMenu* mnuTimeUnitPopup() const { return m_mnuTimeUnitPopup; }
    QAction* mnuTimeUnit(int index) const;
    QPushButton* cmdApply() const { return m_cmdApply; }
    QComboBox* cboPressureUnit() const { return m_cboPressureUnit; }
    EditorTextBox* txtPTT() const { return m_txtPTT; }
    orvex::XHelpText* xhtHelpText() const { return m_xhtHelpText; }
    ETCTimeUnit pendingUnit() const { return metuPendingUnit; }
    // The list entries the preferences object saves from.
    std::shared_ptr<OrvexQuelo4::PresetListItems> items() const { return m_items; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void sendChange();
    static QString T(const QString& text);

    void UpdateControls();
    void fillList();
    void syncItems();
    void DisplayCurrentSelection();
    static QString GetUnitString(int unit);
    void EnableButtons();
    void ProcessBtn(const QString& key);
    void CreateNewItem();
    void DeleteItem();
    void MoveItem(int step);
    void Swap(int first, int second);
    std::shared_ptr<CTrumpetCurveSetting> selectedPreset() const;
    void setSpansCaption(int unit);

    void lvw_KeyDown(int keyCode);
    void imgPopup_Click();
    void mnuTimeUnit_Click(int index);
    void cboPressureUnit_Click();
    void txtPTT_KeyPress(int& keyAscii);
    void txtPTT_Change();
    void cmdApply_Click();
    void mcppEdit_AfterRegSave();

    std::shared_ptr<CPlugInPrefs> mcppEdit;
    QMetaObject::Connection m_prefsConnection;
    std::shared_ptr<orvex::ICallBack> micbCallBack;
    bool mfLocked = false;
    QString msLastPreTrigTime;
    ETCTimeUnit metuPendingUnit = etu_dT;
    std::shared_ptr<OrvexQuelo4::PresetListItems> m_items;
    // The pre-trigger text being rejected, while its handler puts the stored value back.
    QString m_rejectingPreTrig;
    bool m_inPreTrigRejection = false;

    std::map<int, QLabel*> m_lblTitle;
    QLabel* m_label1 = nullptr;
    orvex::ListView* m_lvw = nullptr;
    QToolBar* m_tbrTCTimeSpans = nullptr;
    std::map<QString, QAction*> m_buttons;
    EditorTextBox* m_txtTCName = nullptr;
    EditorTextBox* m_txtTCTimeSpan = nullptr;
    QPlainTextEdit* m_txtTCDescription = nullptr;
    QLabel* m_imgPopup = nullptr;
    QMenu* m_mnuTimeUnitPopup = nullptr;
    QAction* m_mnuTimeUnit[3] = {nullptr, nullptr, nullptr};
    QPushButton* m_cmdApply = nullptr;
    QComboBox* m_cboPressureUnit = nullptr;
    EditorTextBox* m_txtPTT = nullptr;
    orvex::XHelpText* m_xhtHelpText = nullptr;
};
