#pragma once

#include "common/FieldPositions.h"
#include "host/ICustomControl.h"
#include "platform/automation/ClassFactory.h"

#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class ConfigPageGrid;
class EditorTextBox;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class XText;
class XTimeBoxTimeReached;
class XTrumpetCurveSettings;
namespace orvex {
class GridControl;
class XHelpText;
} // namespace orvex
namespace OrvexQuelo4 {
class ConfigFrame;
class XTestGuideSettings;
} // namespace OrvexQuelo4

// What the four configuration editor pages share: the test-settings frame with the allow-fewer
// switch, the channel count and the channel grid with its two editors (the number text box and
// the time box), the test-guide frame, the help strip, and on the Flow and Dual Flow pages the
// trumpet-curve frame. Every accepted edit goes straight into the bound configuration; the page
// keeps nothing to commit.
//
// A page describes itself by its design (places, captions, which frames it has) and its columns
// (what each cell holds, its default, its limit and message); the editing cycle is this class's.
// Setting a control from code runs its handler before the assignment returns, and the page relies
// on that when it fills itself; mfInitializing keeps it from telling the host meanwhile.
class XConfigPage : public QWidget, public orvex::ICustomControl {
    Q_OBJECT
public:
    // The most channel rows a page offers: the largest count its channel list is filled with.
    // A larger registry "Channels" is taken as this.
    static constexpr int32_t MaxChannels = 32767;

    enum class CellKind {
        RowHeader, // "Channel # r"; no editor
        Number,    // the number text box, with a limit
        Lockout,   // the time box, no tick and no prefill (the PCA lockout "mm:ss")
        Check,     // the stop-at-time tick, toggled in place
        Time,      // the stop-at-time "hh:mm", the time box
    };
    // How a text holding the translated "Channel #" fares against a number limit.
    enum class CaptionRule { LiftsUpperBound, AcceptsAnything };
    struct Column {
        QString key;
        QString header; // untranslated resource text, or a text composed by the page
        int headerAlign;
        int width; // pixels
        CellKind kind;
        QString defaultText = {}; // of a row the page appends (Number, Lockout)
        // Number cells: rejected when below 0 or at least `bound`.
        double bound = 0;
        QString message = {};
        int replacement = 0;
    };
    // What a page sets differs from these defaults, which are the Flow page's.
    struct Design {
        const char* object = nullptr; // the class name in trace lines
        QSize pageSize;               // twips
        QString testSettingsCaption;
        QRect fraTestSettings;
        QRect chkAllowFewerCha{120, 240, 3790, 600}; // where every page has it
        QRect lblTitle;
        QRect cmbChannel{3720, 840, 1095, 315}; // where every page has it
        QRect grid, txtEdit, timeBox, xtCombine;
        QRect fraTCSettings, xtcTCSettings; // empty: the page has no trumpet-curve frame
        QRect fraTGSettings, xtgTestGuideConfig;
        int helpHeight = 1095;
        bool timeBoxOnPage = false;    // a child of the page itself, shown in the design
        bool autoStartDisable = false; // the test-guide list offers no "Enable Autostart"
        bool usesCombine = true;       // the combined stop-at-time caption is set and placed
        int splitAfter = 3;            // the combined caption starts after this column
        bool pcaCombineWidth = false;  // O / 2 + 100 instead of O, and no 30 off a caption that fits
        bool hideEditOnCount = false;  // the count and the allow-fewer switch hide the number editor
        bool hasEnterStep = true;      // Enter validates and moves the editor on
        bool changeOnTyping = false;   // every text change of the number editor sends "Change"
        CaptionRule captionRule = CaptionRule::LiftsUpperBound;
        bool hasLostFocusHandler = true;     // the page hides the number editor when it loses the focus
        bool allowFewerFirst = false;        // the switch is set before the rows are filled, not last
        bool boxTimeOnNumberRequest = false; // a number request first writes an open time box back
    };

    // Registers a page class under its ProgID when the library loads.
    template <class Page> struct Registration : orvex::ClassRegistration {
        explicit Registration(const char* progId)
            : orvex::ClassRegistration(QString::fromLatin1(progId),
                                       orvex::ClassFactory::ControlCreator(
                                           [](QWidget* parent) -> QWidget* { return new Page(parent); })) {}
    };

    ~XConfigPage() override;

    // ICustomControl
    std::shared_ptr<orvex::ICallBack> CallBack() const override { return micbCallBack; }
    void SetCallBack(const std::shared_ptr<orvex::ICallBack>& callBack) override { micbCallBack = callBack; }
    QWidget* hWnd() const override { return const_cast<XConfigPage*>(this); }
    bool Visible() const override { return isVisible(); }
    void SetVisible(bool visible) override { setVisible(visible); }
    bool Locked() const override { return mfLocked; }
    void SetLocked(bool locked) override;
    void Initialize(const orvex::HostObjectPtr& inData) override;
    void Refresh() override { update(); }
    void SetFocus() override;

    // The grid side, callable as the page's own procedures are.
    void LoadGridDetails();
    void SaveGridData();
    void vbalGridDetails_RequestEdit(int row, int col, int keyAscii, bool& cancel);
    void ResizeCustomCtl();
    void UserControl_Resize();

    // The controls, by their design names.
    QGroupBox* fraTestSettings() const { return m_fraTestSettings; }
    QCheckBox* chkAllowFewerCha() const { return m_chkAllowFewerCha; }
    QComboBox* cmbChannel() const { return m_cmbChannel; }
    orvex::GridControl* vbalGridDetails() const { return m_grid; }
    EditorTextBox* numberEditor() const { return m_edit; }
    XTimeBoxTimeReached* timeBox() const { return m_timeBox; }
    XText* xtCombine() const { return m_xtCombine; }
    QGroupBox* fraTCSettings() const { return m_fraTCSettings; }
    XTrumpetCurveSettings* xtcTCSettings() const { return m_xtcTCSettings; }
    QGroupBox* fraTGSettings() const { return m_fraTGSettings; }
    OrvexQuelo4::XTestGuideSettings* xtgTestGuideConfig() const { return m_xtgTestGuideConfig; }
    orvex::XHelpText* xhtHelpText() const { return m_xhtHelpText; }

    // The page state, for the page's owners and tests.
    bool initializing() const { return mfInitializing; }
    bool skipGridReload() const { return mfSkipGridReload; }
    int requestRow() const { return mvRequestRow; }
    int requestCol() const { return mlRequestCol; }
    int editRow() const { return mlEditRow; }
    int editCol() const { return mlEditCol; }

protected:
    // A child of a frame keeps the page's font, not the frame caption's (see its style sheet).
    static void keepPageFont(QWidget* child);
    XConfigPage(const Design& design, std::vector<Column> columns, QWidget* parent);

    // A column of the type's settings rows as the shared row rule has it: caption, limit, message
    // and replacement of a number field (the rule the configurations and the access object judge
    // stored rows by), the caption of a time field.
    static Column ruleColumn(int32_t testId, orvex::RowField field, const char* key, int width, CellKind kind,
                             QString defaultText = {});

    // The page's configuration, once bound.
    OrvexQuelo4::ConfigFrame* config() const { return m_config.get(); }
    template <class Config> Config* configAs() const { return dynamic_cast<Config*>(config()); }
    // Hands a typed value to the configuration's setter of its column; a column without one
    // keeps nothing.
    template <class Config>
    void storeByColumn(std::initializer_list<std::pair<int, void (Config::*)(int32_t)>> setters, int col,
                       int32_t value) {
        for (const auto& [column, set] : setters)
            if (column == col) (configAs<Config>()->*set)(value);
    }
    // A cell's text as a whole number.
    int32_t wholeNumberAt(int row, int col) const;
    // Takes the host's object as the page's configuration type; none when it is another.
    virtual std::shared_ptr<OrvexQuelo4::ConfigFrame> asConfig(const orvex::HostObjectPtr& inData) const = 0;
    // The configuration's single value of a number column, written while the user types.
    virtual void storeTyped(int col, int32_t value) = 0;
    // A further step after a rejected entry (the PCA pre-trigger time).
    virtual void afterRejected(int /*col*/) {}
    // The volume and flow the stop-time prefill divides, as whole numbers.
    virtual std::pair<int32_t, int32_t> prefillVolumeFlow(int row) const = 0;
    // A number column's default of an appended row when it depends on the configuration.
    virtual QString defaultOf(int col) const { return columns()[col - 1].defaultText; }
    // The page's own steps of Initialize; the shared ones surround them. Unless a page says
    // otherwise: the run flags, the trumpet curve (where the page has one) and the controls.
    virtual void initializeBound();
    // After the rows were filled, before the count is selected (the Occlusion unit comes after).
    virtual void afterInitialize() {}
    virtual void lockExtras(bool /*fLock*/) {}

    // Steps the pages put together in their own order.
    // The bound configuration's run flags into the module and the test-guide list; without a
    // configuration the page locks itself instead and answers false.
    bool bindRunFlags();
    void UpdateControls();
    void initializeTestGuide();
    void initializeTrumpetCurve();
    void setAllowFewerFromConfig();
    void selectChannelCount();
    // The row fill from GridDetails; the Occlusion row is its first field only.
    void fillRows();

    const Design& design() const { return m_design; }
    const std::vector<Column>& columns() const { return m_columns; }
    int checkCol() const { return m_checkCol; }
    int timeCol() const { return m_timeCol; }
    const char* where(const char* procedure) const;
    void sendEvent(const QString& name);
    static QString T(const QString& text);

    bool mfInitializing = false;
    bool mfSkipGridReload = false;

    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    // The columns' side of the grid (see ConfigPageGrid).
    ConfigPageGrid cells() const;
    void addColumns();
    void presentGrid();
    void setUpCombine();
    void fillChannelList();

    void cmbChannel_Click();
    void chkAllowFewerCha_Click();
    void testGuideChange();
    void trumpetCurveChange();

    void txtEdit_Change();
    void txtEdit_KeyPress(int& keyAscii);
    void txtEdit_LostFocus();
    void timeBox_ValueChanged();
    void vbalGridDetails_CancelEdit();
    void vbalGridDetails_ScrollChange();
    void hideEditors();
    void goTo(int row, int col);

    void openNumberEditor(int row, int col);
    void openTimeBox(int row, int col, bool prefill, bool lockout);
    QString prefillText(int row) const;
    int chosenCount() const;
    int savedRowCount() const;
    static void moveIfSized(QWidget* w, const QRect& r);

    Design m_design;
    std::vector<Column> m_columns;
    int m_checkCol = 0;
    int m_timeCol = 0;

    std::shared_ptr<OrvexQuelo4::ConfigFrame> m_config;
    std::shared_ptr<orvex::ICallBack> micbCallBack;
    bool mfLocked = false;
    bool mfEditRejected = false;
    int mvRequestRow = 0;
    int mlRequestCol = 0;
    int mlEditRow = 0;
    int mlEditCol = 0;
    // The cell the time box was opened on: its time goes there and nowhere else.
    int m_boxRow = 0;
    int m_boxCol = 0;
    bool m_goingToCell = false;

    QGroupBox* m_fraTestSettings = nullptr;
    QCheckBox* m_chkAllowFewerCha = nullptr;
    QLabel* m_lblTitle = nullptr;
    QComboBox* m_cmbChannel = nullptr;
    orvex::GridControl* m_grid = nullptr;
    EditorTextBox* m_edit = nullptr;
    XTimeBoxTimeReached* m_timeBox = nullptr;
    XText* m_xtCombine = nullptr;
    QGroupBox* m_fraTCSettings = nullptr;
    XTrumpetCurveSettings* m_xtcTCSettings = nullptr;
    QGroupBox* m_fraTGSettings = nullptr;
    OrvexQuelo4::XTestGuideSettings* m_xtgTestGuideConfig = nullptr;
    orvex::XHelpText* m_xhtHelpText = nullptr;
    QMetaObject::Connection m_focusConnection;
};
