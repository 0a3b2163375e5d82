/*
 * Carries what the live result panels share: it builds their controls, follows the channel chosen
 * in the combo and turns that channel's stored record batch into label texts. The combo's text is
 * the key into the collections of channel data, stop flags and channel info, and its leading
 * number picks the settings row. Results arrive through DisplayResults, while a choice, made by
 * the user or by code, runs lblChnnelSelected_Click, which renews status, times, values and the
 * re-test button. Derived panels add their value rows in their constructors and supply showRecord
 * and fitToWidth.
 */
#include "plugin/live/XTempResultsFrame.h"

#include "common/Guard.h"
#include "host/HostTranslator.h"
#include "platform/automation/Runtime.h"
#include "platform/color/OleColor.h"
#include "platform/grid/Twips.h"
#include "plugin/foundation/ITestGuide.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"
#include "platform/grid/DesignFont.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <mutex>
#include <string>
#include <unordered_set>

namespace OrvexQuelo4 {

namespace rt = orvex::rt;

namespace {

// OLE colour order: the lowest byte is red, then green, then blue. So 0x000000FF is pure red, and
// 0x00FFFF80 has full blue and green with half red.
constexpr uint32_t kDarkGrey = 0x00404040;
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kLightCyan = 0x00FFFF80;
constexpr uint32_t kRed = 0x000000FF;

QFont arialBold(double points) {
    QFont f = orvex::designfont::font(QStringLiteral("Arial"), points);
    f.setBold(true);
    return f;
}

// WindowText colours a label's text as well as the line of a plain box frame, so this serves
// labels and shapes alike.
void setTextColour(QWidget* w, uint32_t ole) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, orvex::ole::toColor(ole));
    w->setPalette(p);
}

} // namespace

// Builds only the controls common to the panels. Value rows and the translation of captions are
// left to the derived constructor, because the row table points at members of the derived class.
XTempResultsFrame::XTempResultsFrame(const FrameDesign& design, QWidget* parent)
    : ILivePanel(parent), m_design(design) {
    setFont(orvex::designfont::standard()); // the forms' font, inherited by every control on it
    setObjectName(QString::fromLatin1(design.className));
    QPalette p = palette();
    p.setColor(QPalette::Window, orvex::ole::toColor(kDarkGrey));
    setPalette(p);
    setAutoFillBackground(true);
    orvex::twips::place(this, QRect(QPoint(0, 0), design.size));

    m_label3 = makeLabel("Label3", QStringLiteral("20105::Channel #"), design.label3, 9.75, kWhite);

    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("lblChnnelSelected"));
    m_combo->setEditable(false);
    m_combo->setFont(arialBold(9.75));
    QPalette cp = m_combo->palette();
    for (auto role : {QPalette::Base, QPalette::Button, QPalette::Window})
        cp.setColor(role, orvex::ole::toColor(kDarkGrey));
    for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        cp.setColor(role, orvex::ole::toColor(kWhite));
    m_combo->setPalette(cp);
    orvex::twips::place(m_combo, design.combo);
    // A user's pick runs the selection handling even when it is the entry already shown; code
    // that selects an entry calls the handling itself (ChannelSelected).
    connect(m_combo, &QComboBox::activated, this, [this](int) { lblChnnelSelected_Click(); });

    m_lbl1 = makeLabel("lbl1(3)", QStringLiteral("20216::Time elapsed"), design.lbl1, 9.75, kLightCyan);
    m_elapsed = makeLabel("lblTimeElapsed", QStringLiteral("00:00:00"), design.elapsed, 14.25, kLightCyan,
                          true, true);
    m_lbl2 = makeLabel("lbl2(6)", design.lbl2Caption, design.lbl2, 9.75, kLightCyan);
    m_remaining = makeLabel("lblTimeRemaining", QStringLiteral("00:00:00"), design.remaining, 14.25,
                            kLightCyan, true, true);
    m_status = makeLabel("lblTestStoppedStatus", QString(), design.status, 12, kRed, true);

    m_restart = new QPushButton(QStringLiteral("&Re-test"), this);
    m_restart->setObjectName(QStringLiteral("cmdRestart"));
    orvex::twips::place(m_restart, design.restart);
    m_restart->setVisible(false);
    connect(m_restart, &QPushButton::clicked, this, [this] { cmdRestart_Click(); });
}

const char* XTempResultsFrame::where(const char* procedure) const {
    // The guard keeps the pointer it is given, so each name is made once and kept.
    static std::mutex lock;
    // A set of this kind does not move its strings when it grows, so a pointer handed out earlier
    // stays valid. The mutex covers the insertion, as the set is shared by the panels. A name
    // reads like "OrvexQuelo4.XTempResultsFlow.ClearValues".
    static std::unordered_set<std::string> names;
    const std::lock_guard<std::mutex> hold(lock);
    return names.insert(std::string("OrvexQuelo4.") + m_design.className + "." + procedure).first->c_str();
}

QLabel* XTempResultsFrame::makeLabel(const char* name, const QString& text, const QRect& place, double points,
                                     uint32_t colour, bool centred, bool border) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(arialBold(points));
    label->setAutoFillBackground(false);
    setTextColour(label, colour);
    label->setAlignment(centred ? (Qt::AlignHCenter | Qt::AlignTop) : (Qt::AlignLeft | Qt::AlignTop));
    // Centred labels hold short values and stay on one line; left-aligned captions may wrap within
    // their place.
    label->setWordWrap(!centred);
    setBordered(label, border);
    orvex::twips::place(label, place);
    return label;
}

QFrame* XTempResultsFrame::makeShape(const char* name, const QRect& place) {
    auto* shape = new QFrame(this);
    shape->setObjectName(QString::fromLatin1(name));
    shape->setFrameShape(QFrame::Box);
    shape->setFrameShadow(QFrame::Plain);
    shape->setLineWidth(1);
    setTextColour(shape, orvex::ole::Black);
    shape->setAutoFillBackground(false);
    orvex::twips::place(shape, place);
    // A frame lies under the value it frames.
    shape->lower();
    return shape;
}

QFrame* XTempResultsFrame::makeValueFrame(int index, const QRect& place) {
    const std::string name = "shpValueFrame(" + std::to_string(index) + ")";
    QFrame* shape = makeShape(name.c_str(), place);
    // The index must lie within m_valueFrames, as at() throws otherwise. It is the design's index,
    // not the order of making: the panels make frame 2 first.
    m_valueFrames.at(size_t(index)) = shape;
    return shape;
}

QLabel* XTempResultsFrame::makeFlowLabel(const char* name, const QRect& place) {
    QLabel* label = makeLabel(name, QStringLiteral("ml/h"), place, 12, kWhite, true);
    // Being in this list is what lets ClearValues, showNoReading and UpdateTheScreen reset a flow
    // label without knowing the panel. A flow label made with makeLabel alone would keep its old
    // value there.
    m_flowLabels.push_back(label);
    return label;
}

// Each row gives a caption, a frame in the fixed value column and a value label whose pointer is
// stored through row.value. Call it from the derived constructor's body: the "= nullptr"
// initializers of derived members run after the base constructor and would wipe pointers stored
// earlier.
void XTempResultsFrame::makeValueRows(std::initializer_list<ValueRow> rows) {
    for (const ValueRow& row : rows) {
        makeLabel(row.captionName, QString::fromLatin1(row.caption), row.captionPlace, 9.75, kWhite);
        makeValueFrame(row.frame, QRect(2160, row.frameTop, 2100, 390));
        *row.value = row.flow ? makeFlowLabel(row.valueName, row.valuePlace)
                              : makeLabel(row.valueName, QString(), row.valuePlace, 12, kWhite, true);
    }
}

QFrame* XTempResultsFrame::shpValueFrame(int index) const {
    return index >= 0 && size_t(index) < m_valueFrames.size() ? m_valueFrames[size_t(index)] : nullptr;
}

// The frame pointers are used unchecked, so pass only indexes whose frames the panel has made.
void XTempResultsFrame::showValueFrames(std::initializer_list<int> indexes, bool show) {
    for (int i : indexes)
        m_valueFrames.at(size_t(i))->setVisible(show);
}

void XTempResultsFrame::borderTimes(bool border) {
    setBordered(m_elapsed, border);
    setBordered(m_remaining, border);
}

void XTempResultsFrame::resizeEvent(QResizeEvent* event) {
    ILivePanel::resizeEvent(event);
    UserControl_Resize();
}

void XTempResultsFrame::UserControl_Resize() {
    // The width is turned from pixels into twips first, since the panels compare it with design
    // places.
    orvex::guarded(where("UserControl_Resize"), [&] { fitToWidth(orvex::twips::fromPixelsX(width())); });
}

void XTempResultsFrame::setBordered(QLabel* label, bool border) {
    label->setFrameShape(border ? QFrame::Box : QFrame::NoFrame);
    label->setFrameShadow(QFrame::Plain);
    label->setLineWidth(1);
}

// Works on the controls the panel has at this moment, so it comes last in a derived constructor; a
// caption added later would keep its number prefix, as in "20105::Channel #".
void XTempResultsFrame::translateCaptions() {
    orvex::step(where("UserControl_Initialize"),
                [&] { orvex::HostTranslator::TranslateControls(MUtils::moduleKey(), this); });
}

// ------------------------------------------------------------------ helpers

QString XTempResultsFrame::TotalTestTime() const {
    return m_elapsed->text();
}

void XTempResultsFrame::showUnitAlone() {
    if (m_pressure) m_pressure->setText(m_pressureUnit);
}

void XTempResultsFrame::zeroTimes() {
    m_remaining->setText(QStringLiteral("00:00:00"));
    m_elapsed->setText(QStringLiteral("00:00:00"));
}

QString XTempResultsFrame::comboText() const {
    return m_combo->currentText();
}

int32_t XTempResultsFrame::comboNumber() const {
    return rt::toLong(rt::leadingNumber(comboText()));
}

// A missing field or a text that is no number counts as switched off, so settings rows that are
// too short do no harm here.
bool XTempResultsFrame::isOne(const orvex::SettingsRow& row, orvex::RowField f) {
    if (!row.has(f)) return false;
    const QString text = row.field(f);
    return rt::isNumeric(text) && rt::parseNumber(text) == 1.0;
}

// Picks the last finished record; text behind the last ";" is ignored, and a batch without ";"
// gives no fields. For "a;b;" the end is 3, the search back from 2 finds 1, so the start is 2 and
// the record is "b".
orvex::LiveRecordFields XTempResultsFrame::lastRecordFields(int32_t testType, const QString& sValue) {
    // The record before the last ";", found from the end: the batch is not split, since a long
    // PCA run's every record carries the list of all its boluses.
    const qsizetype end = sValue.lastIndexOf(u';');
    if (end < 0) return orvex::LiveRecordFields(testType, QStringList());
    // With end at 0 a search from end - 1 would start at -1, which Qt takes as the last character,
    // and would find the same ";" again. Start 0 instead leads to the empty-record case below.
    const qsizetype start = end == 0 ? 0 : sValue.lastIndexOf(u';', end - 1) + 1;
    // An empty record has no fields at all, not one empty field.
    if (start == end) return orvex::LiveRecordFields(testType, QStringList());
    return orvex::LiveRecordFields(testType, sValue.sliced(start, end - start));
}

// Gives nothing for a text that is no number or for a unit other than the three names, which are
// case-sensitive; showBackPressure then leaves the label as it was. For "15-" in psi the sign is
// cut off, 15 becomes -15, and -15 * 0.0193367868 is about -0.29.
std::optional<double> XTempResultsFrame::convertPressure(const QString& fieldText, const QString& unit) {
    // The analyzer writes a negative pressure with its sign behind the digits ("15-"); a sign in
    // front is read as well.
    QString t = fieldText.trimmed();
    bool negative = false;
    if (t.endsWith(u'-')) {
        negative = true;
        t.chop(1);
    }
    if (!rt::isNumeric(t)) return std::nullopt;
    double mmHg = rt::parseNumber(t);
    if (negative) mmHg = -mmHg;
    if (unit == QLatin1String("psi")) return mmHg * 0.0193367868;
    if (unit == QLatin1String("kPa")) return mmHg * 0.1333224;
    if (unit == QLatin1String("mmHg")) return mmHg;
    return std::nullopt;
}

QString XTempResultsFrame::pressureText(double value, const QString& unit) {
    return rt::format(value, QStringLiteral("0.00")) + u' ' + unit;
}

void XTempResultsFrame::showElapsed(const orvex::LiveRecordFields& fields) {
    const QString elapsed = fields.field(orvex::RecordField::Elapsed);
    // An empty field keeps the time shown before instead of blanking the label.
    if (!elapsed.isEmpty()) m_elapsed->setText(elapsed);
}

void XTempResultsFrame::showBackPressure(const QString& field) {
    if (const auto p = convertPressure(field, m_pressureUnit))
        m_pressure->setText(pressureText(*p, m_pressureUnit));
}

// Gives nothing for a text that is no number, so a caller can keep the earlier value.
std::optional<QString> XTempResultsFrame::flowText(const QString& fieldText) {
    if (!rt::isNumeric(fieldText)) return std::nullopt;
    return rt::format(rt::parseNumber(fieldText), QStringLiteral("# ##0.00")) + QStringLiteral(" ml/h");
}

// Has three outcomes. No settings collection gives nullopt, and callers leave the remaining time
// alone. A combo number outside 1 to Count gives an empty row, which reads as "no stop time".
// Otherwise the row at that number is returned; the collection counts from 1.
std::optional<orvex::SettingsRow> XTempResultsFrame::shownSettingsRow() const {
    if (!mcolGridTime) return std::nullopt;
    const double n = rt::leadingNumber(comboText());
    if (n < 1 || n > mcolGridTime->Count()) return orvex::SettingsRow();
    return orvex::SettingsRow(m_design.testType, mcolGridTime->Item(static_cast<int>(n)));
}

void XTempResultsFrame::showRemainingRow(bool show) {
    m_remaining->setVisible(show);
    m_lbl2->setVisible(show);
}

// ------------------------------------------------------------------ members

void XTempResultsFrame::Initialize(const QString& sPressureUnit) {
    orvex::guarded(where("Initialize"), [&] {
        m_pressureUnit = sPressureUnit;
        showUnitAlone();
        // Uses the values kept by TimeRemainingChk and TimeRemaining, so those calls must come
        // before Initialize to have a say in whether the row shows.
        decideRowAtOpening();
    });
}

void XTempResultsFrame::decideRowAtOpening() {
    // A switch that was never set counts as 0 and hides the row. With the switch at 1 the seconds
    // decide: above zero shows it, zero hides it. Another switch value or negative seconds leave
    // the row as it is.
    const int32_t check = mvTimeRemainingChk.value_or(0);
    if (check == 1 && m_timeRemaining > 0)
        showRemainingRow(true);
    else if (check == 1 && m_timeRemaining == 0)
        showRemainingRow(false);
    else if (check == 0)
        showRemainingRow(false);
}

void XTempResultsFrame::TimeRemaining(const QString& sTimeRem) {
    orvex::guarded(where("TimeRemaining"), [&] {
        const int32_t seconds = rt::toLong(rt::leadingNumber(sTimeRem));
        m_remaining->setText(MUtils::SecondsToTimeString(seconds));
        m_timeRemaining = seconds;
    });
}

void XTempResultsFrame::TimeRemainingChk(int32_t miTimeRemchk) {
    mvTimeRemainingChk = miTimeRemchk;
}

// Refills the combo and selects the entry entryToSelect names. The first item decides how the
// whole list is read: with a "%" in it, the second "%" part of each item becomes the entry, so
// "a%3%b" gives "3", and items without "%" are left out. Otherwise the entries are the numbers 1
// to Count.
void XTempResultsFrame::ChannelSelected(const TextCollectionPtr& mGrid) {
    orvex::guarded(where("ChannelSelected"), [&] {
        mcolChannelList = mGrid;
        {
            // Emptying the list is no choice of the user's.
            const QSignalBlocker quiet(m_combo);
            m_combo->clear();
        }
        if (mGrid && mGrid->Count() > 0) {
            const QSignalBlocker quiet(m_combo);
            if (mGrid->Item(1).contains(u'%')) {
                for (const QString& item : *mGrid) {
                    const QStringList parts = item.split(u'%');
                    if (parts.size() > 1) m_combo->addItem(parts.at(1));
                }
            } else {
                for (int i = 1; i <= mGrid->Count(); ++i)
                    m_combo->addItem(QString::number(i));
            }
            // Adding to an empty combo makes Qt select the first entry. This undoes that, so
            // nothing is selected unless entryToSelect gives a valid index.
            m_combo->setCurrentIndex(-1);
        }
        // Asked only after the list is filled. An index outside the list, as for an empty one,
        // ends here without running the selection handling.
        const int index = entryToSelect();
        if (index < 0 || index >= m_combo->count()) return;
        {
            const QSignalBlocker quiet(m_combo);
            m_combo->setCurrentIndex(index);
        }
        // Code that selects an entry runs the selection handling, as the user's pick does.
        lblChnnelSelected_Click();
    });
}

// Stores the settings rows that shownSettingsRow reads. ChannelSelected belongs after this call:
// its selection handling shows the stop time from these rows, and zeroTimes would wipe a time
// shown earlier.
void XTempResultsFrame::InitTimeIndicators(const TextCollectionPtr& mGridTime) {
    orvex::guarded(where("InitTimeIndicators"), [&] {
        mcolGridTime = mGridTime;
        zeroTimes();
    });
}

// The result object only has to exist; the values come from the collections refreshed here. The
// outcome of showRecord is not used, and the remaining time is not worked out on this path, unlike
// in UpdateTheScreen.
void XTempResultsFrame::DisplayResults(const std::shared_ptr<CQuelo4Result>& cqr) {
    orvex::guarded(where("DisplayResults"), [&] {
        if (!cqr) return;
        MUtils::UpdateTheCollection(mcolChannelData, mcolChannelStopped, false);
        const QString key = comboText();
        if (!mcolChannelData || !mcolChannelData->Contains(key)) return;
        const QString value = mcolChannelData->Item(key);
        if (value.isEmpty()) {
            // No record of the channel yet: a channel that waits or was lost says so.
            if (shownChannelState() != ChannelState::Measures) {
                // Replaces values left over from an earlier channel or run. A measuring channel
                // without a record skips this and keeps its labels.
                showNoReading();
                updateStoppedStatus();
            }
            return;
        }
        // The channel's first record ends its wait: the red line said so until now.
        if (m_waitShown) updateStoppedStatus();
        showRecord(lastRecordFields(m_design.testType, value));
    });
}

XTempResultsFrame::ChannelState XTempResultsFrame::shownChannelState() const {
    return channelState(comboNumber());
}

// Without the VTI object, with a number below 1 or with a channel it does not give, the answer is
// Measures, so the panel shows ordinary values. The communication status is asked first: a channel
// that is both lost and waiting counts as lost.
XTempResultsFrame::ChannelState XTempResultsFrame::channelState(int32_t n) {
    const auto vti = MUtils::GlobalVTIObj();
    if (!vti || n < 1) return ChannelState::Measures;
    const auto run = vti->Channel(QString::number(n), true);
    if (!run) return ChannelState::Measures;
    if (run->CommStatus() != 0) return ChannelState::Lost;
    // Its first record ends the wait: a channel stopped while it waited still has none.
    if (run->WaitingForPump()) return ChannelState::WaitsForPump;
    return ChannelState::Measures;
}

// An empty batch has two readings: for a lost or waiting channel the no-reading text is shown, for
// a measuring one UpdateTheScreen shows zeros.
void XTempResultsFrame::showChannelData(const QString& sValue) {
    if (sValue.isEmpty() && shownChannelState() != ChannelState::Measures)
        showNoReading();
    else
        UpdateTheScreen(sValue);
}

void XTempResultsFrame::showNoReading() {
    const QString text = QString::fromLatin1(kNoReading);
    if (m_pressure) m_pressure->setText(text);
    for (QLabel* flow : m_flowLabels)
        flow->setText(text);
    zeroTimes();
}

// Shows a whole batch for the chosen channel. Empty text resets the values to zero; otherwise the
// last record is shown, and the remaining time follows only if showRecord agrees, the panel works
// it out itself and the channel's settings row has its stop-at-time switch at 1.
void XTempResultsFrame::UpdateTheScreen(const QString& sValue) {
    orvex::guarded(where("UpdateTheScreen"), [&] {
        if (sValue.isEmpty()) {
            if (m_pressure) m_pressure->setText(pressureText(0, m_pressureUnit));
            for (QLabel* flow : m_flowLabels)
                flow->setText(*flowText(QStringLiteral("0")));
            showEmpty();
            zeroTimes();
            return;
        }
        const orvex::LiveRecordFields fields = lastRecordFields(m_design.testType, sValue);
        if (!showRecord(fields)) return;
        if (!worksOutRemainingTime()) return;
        const auto row = shownSettingsRow();
        if (!row || !isOne(*row, orvex::RowField::StopAtTime)) return;
        // Without a record (or its elapsed time) the channel counts as at its end.
        int64_t remaining = 0;
        // Stop time less elapsed time, in 64 bits: a stop at 3600 seconds with 2700 elapsed leaves
        // 900. Once elapsed time passes the stop time the difference is negative and is held at
        // zero below.
        if (row->has(orvex::RowField::StopTime) && fields.has(orvex::RecordField::Elapsed))
            remaining = int64_t(MUtils::TimeStringToSeconds(row->field(orvex::RowField::StopTime))) -
                        MUtils::TimeStringToSeconds(fields.field(orvex::RecordField::Elapsed));
        if (remaining < 1) remaining = 0;
        m_remaining->setText(MUtils::SecondsToTimeString(remaining));
    });
}

// Two special values: a remaining time of -1 leaves the label alone, and a channel of -1 refreshes
// the stored data and stop flags. A time for a channel other than the shown one is ignored. The
// flags are renewed before updateStoppedStatus, which reads them.
void XTempResultsFrame::DisplayRemTime(int32_t lChValue, int32_t lRemainTime) {
    orvex::guarded(where("DisplayRemTime"), [&] {
        bool refresh = false;
        if (comboNumber() == lChValue && lRemainTime != -1) {
            m_remaining->setText(MUtils::SecondsToTimeString(lRemainTime));
            refresh = true;
        }
        if (lChValue == -1) {
            refresh = true;
            MUtils::UpdateTheCollection(mcolChannelData, mcolChannelStopped, false);
        }
        if (refresh) updateStoppedStatus();
    });
}

void XTempResultsFrame::SelectedComboCtl() {
    orvex::guarded(where("SelectedComboCtl"), [&] {
        // Refreshed first, so that the selection handling below shows the latest record and stop
        // flag.
        MUtils::UpdateTheCollection(mcolChannelData, mcolChannelStopped, false);
        lblChnnelSelected_Click();
    });
}

void XTempResultsFrame::ClearValues() {
    orvex::guarded(where("ClearValues"), [&] {
        showUnitAlone();
        for (QLabel* flow : m_flowLabels)
            flow->setText(QStringLiteral("ml/h"));
        clearOwnLabels();
        zeroTimes();
        m_status->clear();
        m_combo->setEnabled(true);
        m_status->clear();
        mcolChannelStopped.reset();
        mcolChannelData.reset();
        // Runs after both collections are dropped: with no stop flags there is no "Test stopped"
        // line, and with no data the labels keep their bare units. The remaining time may change
        // from zero to the stop time of the settings row.
        lblChnnelSelected_Click();
    });
}

// Builds the red line from the stop flag and the channel state. "Channel lost" replaces a stopped
// text, while "Waits for its pump" appears only if the channel is not stopped.
void XTempResultsFrame::updateStoppedStatus() {
    QString text;
    // A channel the stop flags do not list is not part of the run: it shows as stopped.
    if (mcolChannelStopped) {
        const QString key = comboText();
        if (!mcolChannelStopped->Contains(key) || mcolChannelStopped->Item(key))
            text = MUtils::translated(QStringLiteral("29559::Test stopped"));
    }
    // A lost channel measures nothing more, stopped or not; an armed one waits for its pump.
    switch (shownChannelState()) {
    case ChannelState::Lost:
        text = QStringLiteral("Channel lost");
        break;
    case ChannelState::WaitsForPump:
        if (text.isEmpty()) text = QStringLiteral("Waits for its pump");
        break;
    case ChannelState::Measures:
        break;
    }
    // Follows the text shown, not the state: a waiting channel that reads as stopped leaves this
    // false. DisplayResults uses it to renew the line when the first record arrives.
    m_waitShown = text == QLatin1String("Waits for its pump");
    m_status->setText(text);
}

// Shows the full stop time as the starting value, or hides the row when the channel has no stop
// time of at least one second. Without a settings collection the row stays as it was.
void XTempResultsFrame::showSettingsOnChoice() {
    if (!worksOutRemainingTime()) return;
    const auto row = shownSettingsRow();
    if (!row) return;
    int32_t seconds = 0;
    if (isOne(*row, orvex::RowField::StopAtTime) && row->has(orvex::RowField::StopTime))
        seconds = MUtils::TimeStringToSeconds(row->field(orvex::RowField::StopTime));
    if (seconds >= 1) {
        m_remaining->setText(MUtils::SecondsToTimeString(seconds));
        showRemainingRow(true);
    } else {
        showRemainingRow(false);
    }
}

void XTempResultsFrame::lblChnnelSelected_Click() {
    const char* at = where("lblChnnelSelected_Click");
    // The window learns the channel number before channelChosen runs and before it is told to
    // change its caption, so both can rely on the new number.
    orvex::step(at, [&] {
        if (ITestGuide* window = MUtils::GlobalTGObj()) window->setCurrentChannel(comboNumber());
    });
    orvex::step(at, [&] { channelChosen(); });
    orvex::step(at, [&] {
        if (ITestGuide* window = MUtils::GlobalTGObj()) window->CtlCaptionChange();
    });
    orvex::step(at, [&] { updateStoppedStatus(); });
    orvex::step(at, [&] { showSettingsOnChoice(); });
    // Comes after showSettingsOnChoice on purpose: that step puts in the full stop time, and a
    // stored record then replaces it with what is really left.
    orvex::step(at, [&] {
        const QString key = comboText();
        if (mcolChannelData && mcolChannelData->Contains(key)) showChannelData(mcolChannelData->Item(key));
    });
    orvex::step(at, [&] { UpdateComboRestart(); });
}

void XTempResultsFrame::UpdateComboRestart() {
    orvex::guarded(where("UpdateComboRestart"), [&] {
        // Hidden first, so the early return below leaves no button behind from the channel chosen
        // before.
        m_restart->setVisible(false);
        const auto info = MUtils::mcolChannelInfo;
        const QString key = comboText();
        // isHidden is true only for a label that was itself hidden; a panel not yet on the screen
        // does not hold the button back.
        if (!info || !info->Contains(key) || info->Item(key).isEmpty() || m_status->isHidden()) return;
        const int inner = orvex::twips::fromPixelsX(width());
        QRect status = orvex::twips::geometryOf(m_status);
        const QRect button = orvex::twips::geometryOf(m_restart);
        status.setWidth(inner - button.width());
        orvex::twips::place(m_status, status);
        // The button ends at the panel's right edge: in a panel 4320 twips wide, a button of 1215
        // starts at 3105. Its top is that of the status label.
        orvex::twips::place(m_restart, QRect(status.width(), status.top(), button.width(), button.height()));
        m_restart->setVisible(true);
    });
}

void XTempResultsFrame::cmdRestart_Click() {
    // The handlers of the event (window, test element) run inside the click; whatever fails in
    // them is traced here rather than thrown into the event loop.
    orvex::guarded(where("cmdRestart_Click"), [&] {
        const auto info = MUtils::mcolChannelInfo;
        const QString key = comboText();
        if (!info || !info->Contains(key)) return;
        // Data and key are copied before the signal, so a handler that changes the channel info or
        // the combo does not alter what is passed on.
        const QString data = info->Item(key);
        emit RetestTheChannel(data, key);
    });
}

} // namespace OrvexQuelo4
