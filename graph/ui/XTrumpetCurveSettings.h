#pragma once

#include "graph/ui/TimeUnitMenu.h"

#include <QFont>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

class CTrumpetCurveSetting;
class PropertyBag;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

// Lets the user choose or edit the time spans of a trumpet curve: a combo box of the registry
// presets (choosing one copies it into the bound setting and locks it; typing a name makes the
// setting a custom one), the span text checked on every change, a description, a menu for the
// time unit and an optional refresh button. Everything is written straight into the setting
// that Initialize binds; the owner hears of it through the events.
class XTrumpetCurveSettings : public QWidget {
    Q_OBJECT
public:
    explicit XTrumpetCurveSettings(QWidget* parent = nullptr);

    uint32_t BackColor() const { return m_backColor; }
    void setBackColor(uint32_t oleColor);
    uint32_t ForeColor() const { return m_foreColor; }
    void setForeColor(uint32_t oleColor);
    QFont Font() const;
    void setFont(const QFont& font);
    QPixmap DropDownPicture() const { return m_dropDown; }
    void setDropDownPicture(const QPixmap& picture);
    bool ShowRefreshButton() const { return m_showRefresh; }
    void setShowRefreshButton(bool show);
    bool Locked() const { return m_locked; }
    void setLocked(bool lock);
    void Initialize(const std::shared_ptr<CTrumpetCurveSetting>& cts);

    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    std::shared_ptr<CTrumpetCurveSetting> Setting() const { return m_setting; }
    // The presets, in list order; preset i is keyed "K" & i.
    const std::vector<std::shared_ptr<CTrumpetCurveSetting>>& Presets() const { return m_presets; }
    QComboBox* combo() const { return m_combo; }
    QLineEdit* spanText() const { return m_spans; }
    QPlainTextEdit* descriptionText() const { return m_description; }
    QLabel* spanLabel() const { return m_spanLabel; }
    QLabel* popUpPicture() const { return m_popUp; }
    QToolButton* refreshButton() const { return m_refresh; }
    QMenu* unitMenu() const { return m_menu; }

signals:
    void Change();
    void ObsWndChange(std::shared_ptr<CTrumpetCurveSetting> cts);
    // After every check of the span text; the message is untranslated, empty on success.
    void ParseStatus(int epsStatus, const QString& sErrMsg);
    void PropertyChanged(const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadPresets();
    void DisplaySetting();
    void ApplyPreset();
    void SetEditable(bool fEditable);
    int SelectTimeUnit(int unit, int x, int y);
    void chooseUnit();
    void checkSpans();
    void setSpanCaption(int unit);
    void placePopUp();
    void layoutControls();

    QComboBox* m_combo;
    QToolButton* m_refresh;
    QLabel* m_spanLabel;
    QLabel* m_popUp;
    QLineEdit* m_spans;
    QPlainTextEdit* m_description;
    TimeUnitMenu* m_menu;

    std::shared_ptr<CTrumpetCurveSetting> m_setting;
    std::vector<std::shared_ptr<CTrumpetCurveSetting>> m_presets;
    int m_updateDepth = 0;
    bool m_locked = false;
    bool m_showRefresh = false;
    uint32_t m_backColor = 0x8000000F;
    uint32_t m_foreColor = 0x80000008;
    QPixmap m_dropDown;
};
