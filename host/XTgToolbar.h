#pragma once

#include "host/TgSelectedStandard.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QShortcut;

namespace orvex {

class ITestElement;
class ITestSetup;
class TgButton;
class TgStatusPanel;
class XTgProgressBar;

// The host's test guide toolbar: a 630-twips strip that docks itself to the bottom of its
// container, with the host's standard buttons, the buttons a plug-in adds, the run indicator, the
// limit-standard selector and the status panel.
//
// Standard buttons (all exist after InitButtons; the mask decides which show):
//   202 Start, 201 Stop, 101 Abort, 102 Back, 103 Next: always shown;
//   301 Skip (mask bit 1), 302 N/A (mask bit 2), 902 Reset (mask bit 4).
// Style bits: 1 captions under the pictures (pictures alone otherwise, the caption as tool tip),
// 2 the limit-standard selector.
// Run states switch the standard buttons (added buttons are the plug-in's to switch):
//   0 idle: Start, Abort, Back, Skip, N/A, Reset; 1 running: Stop, Abort;
//   2 judged: Start, Abort, Back, Next, Skip, N/A, Reset.
// F5 is the accelerator of Start: it raises ButtonClick(Start, True) in every run state, also
// while Start is disabled, so that the same key starts, stops and moves on. A click raises
// ButtonClick(button, False).
class XTgToolbar : public QWidget {
    Q_OBJECT
public:
    enum StandardButton {
        Abort = 101,
        Back = 102,
        Next = 103,
        Stop = 201,
        Start = 202,
        Skip = 301,
        NotApplicable = 302,
        Reset = 902,
    };
    static constexpr long MaskSkip = 1;
    static constexpr long MaskNotApplicable = 2;
    static constexpr long MaskReset = 4;
    static constexpr int StyleCaptions = 1;
    static constexpr int StyleStandards = 2;
    // Height in twips as designed; a status too long for its panel adds a line (heightTwips()).
    static constexpr int kHeight = 630;

    explicit XTgToolbar(QWidget* parent = nullptr);
    ~XTgToolbar() override;

    // Sets the standard buttons up afresh (and drops added buttons), in run state 0.
    void InitButtons(long mask, int style);
    // A button after the standard ones, showing its text; an id in use fails with error 457.
    TgButton* AddButton(int id, const QString& text);
    // The button of the id; an id without a button fails with error 5.
    TgButton* Item(int id) const;
    bool hasButton(int id) const { return m_buttons.count(id) != 0; }

    // Offers the test's limit standards in the selector (none chosen). Test and setup are held
    // weakly: the test element owns the window this toolbar is on.
    void AttachTest(const std::shared_ptr<ITestElement>& test, const std::shared_ptr<ITestSetup>& setup);

    long RunState() const { return m_runState; }
    void SetRunState(long state);
    // The run indicator beside the buttons: its text, whether it shows, whether it runs.
    void SetRunIndicator(const QString& text, bool shown, bool animated);
    XTgProgressBar* runIndicator() const { return m_indicator; }
    QString runIndicatorText() const;

    TgStatusPanel* StatusPanel() const { return m_status; }
    // The toolbar's height in twips: kHeight, and the status panel's own line where it has one.
    int heightTwips() const;
    bool statusOnItsOwnLine() const { return m_statusBelow; }

    // The standard chosen in the selector; empty names while none is chosen.
    TgSelectedStandard SelectedStandard() const;
    // Whether the views calculate the chosen standard's limits from each measurement (the
    // host program's choice; on by default).
    bool calculateLimits() const { return m_calculateLimits; }
    void setCalculateLimits(bool on) { m_calculateLimits = on; }
    QComboBox* standardSelector() const { return m_standards; }

    // Pops up a menu of the shown buttons at the pointer; a choice is a click (ButtonClick with
    // False). The menu of the last call, for tests.
    void ShowToolbarMenu();
    QMenu* toolbarMenu() const { return m_menu; }

signals:
    void ButtonClick(orvex::TgButton* button, bool fAccel);
    void Resize();
    // The user chose a standard in the selector.
    void StandardSelectionChange();
    // SetRunState was called (also with the state it had).
    void RunStateChanged(long state);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TgButton* makeButton(int id, const QString& caption, int index);
    void dock();
    void applyRunState();
    // Gives the status panel the room its whole text needs (see the .cpp).
    void arrangeStatus();

    std::map<int, TgButton*> m_buttons;
    QList<int> m_order; // ids in the order shown
    QHBoxLayout* m_row; // the strip: buttons, indicator, selector, status panel
    QHBoxLayout* m_statusLine; // the status panel's own line, when it has one
    QHBoxLayout* m_buttonRow;
    XTgProgressBar* m_indicator;
    QLabel* m_indicatorText;
    QComboBox* m_standards;
    TgStatusPanel* m_status;
    QShortcut* m_accelerator;
    QPointer<QMenu> m_menu;
    std::weak_ptr<ITestElement> m_test;
    std::weak_ptr<ITestSetup> m_setup;
    long m_mask = 0;
    int m_style = 0;
    long m_runState = 0;
    bool m_calculateLimits = true;
    bool m_statusBelow = false;
    int m_statusHeight = 0; // pixels, of the status panel's own line
    bool m_arranging = false;
};

} // namespace orvex
