#pragma once

#include "common/LiveRecordFields.h"
#include "common/SettingsRow.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/interfaces/ILivePanel.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace OrvexQuelo4 {

// What the four live panels share: the channel combo, the stopped status, the elapsed and
// remaining-time rows, the Re-test button, the pressure and flow labels of the panels that show
// them and the frames around the values, with the members that fill them. Each panel adds its own value
// labels and says, through its design and the hooks below, how a record and the empty string look on it,
// which settings-row fields hold its stop-at-time and how it follows its width.
//
// Every member traps its own errors and goes on, so a malformed record or a missing collection
// entry never reaches the window or the test element. Places are twips; colours OLE values.
class XTempResultsFrame : public ILivePanel {
    Q_OBJECT
public:
    // Where a panel puts the frame's controls (twips) and what it writes on them.
    struct FrameDesign {
        const char* className;
        QSize size;
        QRect label3;
        QRect combo;
        QRect lbl1;
        QRect elapsed;
        QRect lbl2;
        QString lbl2Caption;
        QRect remaining;
        QRect status;
        QRect restart;
        // The test type (100, 200, 300, 400): where its records and settings rows hold their
        // fields. A type whose rows hold a stop-at-time switch works out the remaining time.
        int32_t testType;
    };

    // ILivePanel
    void Initialize(const QString& sPressureUnit) override;
    void TimeRemaining(const QString& sTimeRem) override;
    void TimeRemainingChk(int32_t miTimeRemchk) override;
    void ChannelSelected(const TextCollectionPtr& mGrid) override;
    void InitTimeIndicators(const TextCollectionPtr& mGridTime) override;
    void DisplayResults(const std::shared_ptr<CQuelo4Result>& cqr) override;
    void DisplayRemTime(int32_t lChValue, int32_t lRemainTime) override;
    void SelectedComboCtl() override;
    void ClearValues() override;

    // The last complete record of a channel's live data string, with the channel's remaining
    // time; the empty string shows the panel's zeros.
    void UpdateTheScreen(const QString& sValue);
    // What the panel shows of the chosen channel while the run's access object has no record of
    // it and it waits for its pump or was lost: "no reading" for its values, in place of zeros
    // that read as a pump at rest.
    static constexpr const char* kNoReading = "no reading";
    // How a test channel stands in the run's access object (none, or a channel it does not
    // hold: Measures). WaitsForPump: armed with no record yet, also once stopped. Every view of
    // a channel's live values asks it.
    enum class ChannelState { Measures, WaitsForPump, Lost };
    static ChannelState channelState(int32_t testChannel);
    // Shows the Re-test button while the shown channel has a channel-info entry.
    void UpdateComboRestart();
    // The elapsed time on view; nothing in the system asks for it.
    QString TotalTestTime() const;
    // The frame drawn around a value, by its design index; none where the panel has none.
    QFrame* shpValueFrame(int index) const;

    // Controls, by their design names.
    QComboBox* lblChnnelSelected() const { return m_combo; }
    QLabel* lblTimeElapsed() const { return m_elapsed; }
    QLabel* lblTimeRemaining() const { return m_remaining; }
    QLabel* lblTimeRemainingCaption() const { return m_lbl2; }
    QLabel* lblTestStoppedStatus() const { return m_status; }
    QPushButton* cmdRestart() const { return m_restart; }
    // The kept values.
    const QString& msPressureUnit() const { return m_pressureUnit; }
    int32_t mlTimeRemaining() const { return m_timeRemaining; }

    // The fields of the last complete record of a live data string of the test type: the element
    // before the last one after splitting at ";" (the string ends with ";"). No ";" gives no
    // fields.
    static orvex::LiveRecordFields lastRecordFields(int32_t testType, const QString& sValue);
    // A pressure field in mmHg (whole number; the minus sign on either side) in the unit: "mmHg"
    // unchanged, "kPa" and "psi" converted. None for another unit or a field that is no number.
    static std::optional<double> convertPressure(const QString& field, const QString& unit);
    // "0.00", a blank and the unit.
    static QString pressureText(double value, const QString& unit);
    // "# ##0.00" and " ml/h"; none for a field that is no number.
    static std::optional<QString> flowText(const QString& field);

protected:
    XTempResultsFrame(const FrameDesign& design, QWidget* parent);

    // --- what each panel decides ---
    // UpdateTheScreen of the empty string, besides the pressure, flows and times at zero.
    virtual void showEmpty() {}
    // A record's fields on the panel's own labels; false ends UpdateTheScreen before the
    // remaining time.
    virtual bool showRecord(const orvex::LiveRecordFields& fields) = 0;
    // The panel's own labels as ClearValues leaves them, besides the pressure, flows and times.
    virtual void clearOwnLabels() {}
    // The panel's own controls at a width (twips); by default they stay as they are.
    virtual void fitToWidth(int widthTwips) { (void)widthTwips; }
    // The selection handling's step on the settings row (the remaining-time row; the PCA panel
    // also its settings labels).
    virtual void showSettingsOnChoice();
    // The entry ChannelSelected selects: the first.
    virtual int entryToSelect() const { return 0; }
    // Between telling the window the channel and asking for its caption.
    virtual void channelChosen() {}

    void resizeEvent(QResizeEvent* event) override;

    // --- shared steps ---
    // The pressure label, where the panel has one, shows the unit alone (Initialize, ClearValues).
    void showUnitAlone();
    // "00:00:00" as the elapsed and the remaining time.
    void zeroTimes();
    // A record's elapsed time (field 4), when it has one.
    void showElapsed(const orvex::LiveRecordFields& fields);
    // A record's back pressure (mmHg) in the configured unit; a field that is no number leaves
    // the label as it is.
    void showBackPressure(const QString& field);
    // The combo's selection change, as when the user picks an entry.
    void lblChnnelSelected_Click();
    // The red status line: "Channel lost" for a lost channel, "Test stopped" for a stopped one,
    // "Waits for its pump" for one still armed.
    void updateStoppedStatus();
    // How the shown channel stands in the run's access object (see channelState).
    ChannelState shownChannelState() const;
    // The chosen channel's live data string on the panel: a channel with no record that waits or
    // was lost shows "no reading" for its values.
    void showChannelData(const QString& sValue);
    void showNoReading();
    void showRemainingRow(bool show);
    // The remaining-time row from the kept stop-at-time flag and seconds.
    void decideRowAtOpening();
    // The settings row of the shown channel; none without the collection, a row without fields
    // without a row at that position.
    std::optional<orvex::SettingsRow> shownSettingsRow() const;
    // Whether the panel's test type has a stop time in its rows, so a remaining time to show.
    bool worksOutRemainingTime() const {
        return orvex::SettingsRow::position(m_design.testType, orvex::RowField::StopAtTime) >= 0;
    }
    // The combo text, and the number it starts with.
    QString comboText() const;
    int32_t comboNumber() const;
    // "OrvexQuelo4.<panel>.<procedure>" for the trace.
    const char* where(const char* procedure) const;

    // Translates the captions; each panel calls it once its controls are made.
    void translateCaptions();

    // Design helpers.
    QLabel* makeLabel(const char* name, const QString& text, const QRect& place, double points,
                      uint32_t colour, bool centred = false, bool border = false);
    QFrame* makeShape(const char* name, const QRect& place);
    // The frame "shpValueFrame(index)" around a value.
    QFrame* makeValueFrame(int index, const QRect& place);
    // A flow value: the unit alone until a record comes, "0.00 ml/h" for the empty string.
    QLabel* makeFlowLabel(const char* name, const QRect& place);
    // One value of a panel: its caption, the frame around it (by design index and top; the value
    // frames all stand in the value column) and the label that shows it, or a flow label, with
    // the member that keeps that label.
    struct ValueRow {
        const char* captionName;
        const char* caption;
        QRect captionPlace;
        int frame;
        int frameTop;
        const char* valueName;
        QRect valuePlace;
        QLabel** value;
        bool flow = false;
    };
    // The rows' captions, frames and value labels, made row by row.
    void makeValueRows(std::initializer_list<ValueRow> rows);
    static void setBordered(QLabel* label, bool border);
    // The value frames of the indexes shown or hidden; the time labels with or without border.
    void showValueFrames(std::initializer_list<int> indexes, bool show);
    void borderTimes(bool border);

    // True when a text reads as the number 1, as the settings rows write their switches.
    static bool isOne(const orvex::SettingsRow& row, orvex::RowField f);

    const FrameDesign m_design;
    QLabel* m_label3 = nullptr;
    QComboBox* m_combo = nullptr;
    QLabel* m_lbl1 = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_lbl2 = nullptr;
    QLabel* m_remaining = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_restart = nullptr;
    // Made by the panels that show a pressure.
    QLabel* m_pressure = nullptr;

    TextCollectionPtr mcolChannelList;
    TextCollectionPtr mcolGridTime;
    QString m_pressureUnit;
    int32_t m_timeRemaining = 0;
    std::optional<int32_t> mvTimeRemainingChk;
    MUtils::TextCollectionPtr mcolChannelData;
    MUtils::FlagCollectionPtr mcolChannelStopped;

private:
    void cmdRestart_Click();
    void UserControl_Resize();

    std::array<QFrame*, 7> m_valueFrames{};
    // The red line says that the channel on view waits for its pump (until its first record).
    bool m_waitShown = false;
    std::vector<QLabel*> m_flowLabels;
};

} // namespace OrvexQuelo4
