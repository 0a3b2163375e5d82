/*
 * Builds four editor pages, for flow, dual flow, PCA and occlusion tests, as variations on one
 * shared XConfigPage. Each page hands its base a layout record and a list of column descriptions,
 * then overrides hooks that tie grid columns to its own config type. asConfig narrows the host's
 * object to that type, initializeBound fills the page from the config or locks the page when there
 * is none, and storeTyped writes numbers back. The pages share one auto-advance flag in MDeclares,
 * so the page last initialised with a config decides its value.
 */
#include "plugin/editors/XConfigPages.h"

#include "common/Guard.h"
#include "platform/automation/ClassFactory.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"
#include "platform/grid/GridControl.h"
#include "platform/color/OleColor.h"
#include "platform/grid/Twips.h"
#include "plugin/config/CConfigDualFlow.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/guide/XTestGuideSettings.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>

namespace {

// These registrations are namespace-scope objects, so they run during static initialisation,
// before a page can be asked for by name. The new widget belongs to the parent it is given; with a
// null parent the caller has to delete it.
const orvex::ClassRegistration flowPage("OrvexQuelo4.XConfigFlow",
                                        orvex::ClassFactory::ControlCreator([](QWidget* parent) -> QWidget* {
                                            return new XConfigFlow(parent);
                                        }));
const orvex::ClassRegistration
    dualFlowPage("OrvexQuelo4.XConfigDualFlow",
                 orvex::ClassFactory::ControlCreator([](QWidget* parent) -> QWidget* {
                     return new XConfigDualFlow(parent);
                 }));
const orvex::ClassRegistration pcaPage("OrvexQuelo4.XConfigPCA",
                                       orvex::ClassFactory::ControlCreator([](QWidget* parent) -> QWidget* {
                                           return new XConfigPCA(parent);
                                       }));
const orvex::ClassRegistration
    occlusionPage("OrvexQuelo4.XConfigOcclusion",
                  orvex::ClassFactory::ControlCreator([](QWidget* parent) -> QWidget* {
                      return new XConfigOcclusion(parent);
                  }));

// Used by the flow-rate columns of all four pages. The text names the same bound as the 2001 and
// 2000 beside it in those column entries, so the three have to change together.
const QString kChannel2000 = QStringLiteral("29500::Please enter a number between 0 to 2000");

// Reads the number at the start of a cell's text, so a prefill works from what the grid shows and
// not from what the config holds.
int32_t wholeNumberOf(const orvex::GridControl* grid, int row, int col) {
    return orvex::rt::toLong(orvex::rt::leadingNumber(grid->cellText(row, col)));
}

// ------------------------------------------------------------------ designs

XConfigPage::Design flowDesign() {
    // The other three designs start as copies of this one and replace only what differs. A value
    // changed here also reaches each page that does not set that field itself.
    XConfigPage::Design d{};
    d.object = "XConfigFlow";
    d.pageSize = QSize(13395, 5505);
    d.testSettingsCaption = QStringLiteral("20416::Flow test settings");
    // Rectangles are x, y, width, height. This frame ends at 120 + 10455 = 10575, and the settings
    // frames to its right start at 10680, so widening it by more than 105 would run into them.
    d.fraTestSettings = QRect(120, 0, 10455, 4335);
    d.chkAllowFewerCha = QRect(120, 240, 3790, 600);
    d.lblTitle = QRect(120, 840, 1815, 255);
    d.cmbChannel = QRect(3720, 840, 1095, 315);
    d.grid = QRect(120, 1320, 10215, 2895);
    d.txtEdit = QRect(5520, 720, 1030, 285);
    d.timeBox = QRect(5520, 240, 1095, 255);
    d.xtCombine = QRect(7440, 2160, 975, 255);
    d.fraTCSettings = QRect(10680, 0, 2655, 2175);
    d.xtcTCSettings = QRect(120, 360, 2415, 1695);
    d.fraTGSettings = QRect(10680, 2280, 2655, 2175);
    d.xtgTestGuideConfig = QRect(120, 240, 2415, 1815);
    d.helpHeight = 1095;
    d.timeBoxOnPage = false;
    d.autoStartDisable = false;
    d.usesCombine = true;
    // This is the grid column of the last number entry, counting the row header as column 1: total
    // volume is 3 here, secondary volume is 5 on Dual Flow and pre-trigger time is 7 on PCA.
    // Adding a number column means moving this value too.
    d.splitAfter = 3;
    d.pcaCombineWidth = false;
    d.hideEditOnCount = false;
    d.hasEnterStep = true;
    d.changeOnTyping = false;
    d.captionRule = XConfigPage::CaptionRule::LiftsUpperBound;
    d.hasLostFocusHandler = true;
    d.allowFewerFirst = false;
    d.boxTimeOnNumberRequest = false;
    return d;
}

XConfigPage::Design dualFlowDesign() {
    // Fields not set below keep Flow's values, such as helpHeight 1095 and hasEnterStep true.
    XConfigPage::Design d = flowDesign();
    d.object = "XConfigDualFlow";
    d.pageSize = QSize(13515, 5460);
    d.testSettingsCaption = QStringLiteral("20400::Dual Flow rate test settings");
    d.fraTestSettings = QRect(120, 0, 9135, 4335);
    d.lblTitle = QRect(-480, 840, 1695, 255);
    d.txtEdit = QRect(4080, 360, 1030, 285);
    d.grid = QRect(120, 1320, 8895, 2895);
    d.timeBox = QRect(6600, 600, 1080, 295);
    d.xtCombine = QRect(6600, 2280, 975, 255);
    d.fraTCSettings = QRect(9360, 0, 2655, 2415);
    d.xtcTCSettings = QRect(120, 360, 2415, 1935);
    d.fraTGSettings = QRect(9360, 2520, 2655, 1815);
    d.xtgTestGuideConfig = QRect(120, 240, 2415, 1455);
    d.timeBoxOnPage = true;
    d.splitAfter = 5;
    d.hideEditOnCount = true;
    d.allowFewerFirst = true;
    d.boxTimeOnNumberRequest = true;
    return d;
}

XConfigPage::Design pcaDesign() {
    XConfigPage::Design d = flowDesign();
    d.object = "XConfigPCA";
    d.pageSize = QSize(12660, 5340);
    d.testSettingsCaption = QStringLiteral("20428::PCA test settings");
    d.fraTestSettings = QRect(120, 0, 9765, 4335);
    d.lblTitle = QRect(120, 840, 2415, 255);
    d.grid = QRect(120, 1320, 9525, 2895);
    // Empty rectangles match a page without a trumpet curve: its initializeBound() does not call
    // initializeTrumpetCurve() either. The test-guide frame starts at the top instead and is as
    // high as the test frame, 4335.
    d.fraTCSettings = QRect();
    d.xtcTCSettings = QRect();
    d.fraTGSettings = QRect(9885, 0, 2655, 4335);
    d.xtgTestGuideConfig = QRect(120, 240, 2415, 3975);
    d.helpHeight = 975;
    d.autoStartDisable = true;
    d.splitAfter = 7;
    d.pcaCombineWidth = true;
    d.hideEditOnCount = true;
    d.captionRule = XConfigPage::CaptionRule::AcceptsAnything;
    return d;
}

XConfigPage::Design occlusionDesign() {
    XConfigPage::Design d = flowDesign();
    d.object = "XConfigOcclusion";
    d.pageSize = QSize(11685, 5310);
    d.testSettingsCaption = QStringLiteral("20425::Occlusion test settings");
    d.fraTestSettings = QRect(120, 0, 7695, 4335);
    d.lblTitle = QRect(120, 870, 1815, 255);
    d.txtEdit = QRect(5160, 720, 675, 285);
    d.grid = QRect(120, 1320, 7335, 2895);
    d.xtCombine = QRect(2520, 2160, 975, 255);
    d.timeBox = QRect(4200, 240, 1095, 255);
    d.fraTCSettings = QRect();
    d.xtcTCSettings = QRect();
    d.fraTGSettings = QRect(7920, 0, 2655, 1575);
    d.xtgTestGuideConfig = QRect(120, 240, 2415, 1215);
    d.helpHeight = 975;
    d.timeBoxOnPage = true;
    d.autoStartDisable = true;
    d.usesCombine = false;
    d.hideEditOnCount = true;
    d.hasEnterStep = false;
    // With the Enter step and the lost-focus handler both turned off for this page, the change is
    // reported while the user types. The three flags belong together.
    d.changeOnTyping = true;
    d.captionRule = XConfigPage::CaptionRule::AcceptsAnything;
    d.hasLostFocusHandler = false;
    d.allowFewerFirst = true;
    return d;
}

} // namespace

// ------------------------------------------------------------------ Flow

XConfigFlow::XConfigFlow(QWidget* parent)
    : XConfigPage(
          flowDesign(),
          {
              {"0", {}, 0, 80, CellKind::RowHeader},
              {"1", "20417::Flow rate[ml/h]", 2, 110, CellKind::Number, "500", 2001, kChannel2000, 2000},
              {"2", "20435::Total volume[ml]", 2, 110, CellKind::Number, "20", 10001,
               "29501::Please enter a number between 0 to 10000", 10000},
              {"3", {}, orvex::GridControl::HeaderAlignDefault, 80, CellKind::Check},
              {"4", "29560::time reached[hh:mm]", 2, 110, CellKind::Time},
          },
          parent) {}

// Yields null when the object is null or of another config type, so a page cannot be bound to a
// different test's settings. On success the result shares ownership with inData.
std::shared_ptr<OrvexQuelo4::ConfigFrame> XConfigFlow::asConfig(const orvex::HostObjectPtr& inData) const {
    return std::dynamic_pointer_cast<CConfigFlow>(inData);
}

// Null while no config is bound. The setters reached through it need a bound config, which is why
// initializeBound() locks the page when there is none.
CConfigFlow* XConfigFlow::flow() const {
    return dynamic_cast<CConfigFlow*>(config());
}

// Column numbers count the row header as 1, so the entry keyed "1" in the constructor is column 2.
// Other columns are ignored here.
void XConfigFlow::storeTyped(int col, int32_t value) {
    if (col == 2) flow()->setFlowRate(value);
    if (col == 3) flow()->setTotalVolume(value);
}

// The pair is volume first, then flow, the reverse of the column order. With the default texts
// "500" and "20" the result is {20, 500}.
std::pair<int32_t, int32_t> XConfigFlow::prefillVolumeFlow(int row) const {
    return {wholeNumberOf(vbalGridDetails(), row, 3), wholeNumberOf(vbalGridDetails(), row, 2)};
}

// Without a config the page is only locked; the shared flag and the test guide keep what they had.
void XConfigFlow::initializeBound() {
    if (!config()) {
        SetLocked(true);
        return;
    }
    // This flag lives outside the page and is shared with the other editors, while the two set on
    // the test guide belong to this page's own control.
    OrvexQuelo4::MDeclares::mfRunAutoAdvance = config()->AutoAdvance();
    xtgTestGuideConfig()->mfAutoStart = config()->AutoStart();
    xtgTestGuideConfig()->mfAutoAdvance = config()->AutoAdvance();
    initializeTestGuide();
    initializeTrumpetCurve();
    UpdateControls();
}

// ------------------------------------------------------------------ Dual Flow

XConfigDualFlow::XConfigDualFlow(QWidget* parent)
    : XConfigPage(
          dualFlowDesign(),
          {
              {"0", {}, 0, 80, CellKind::RowHeader},
              {"1", "20401::Pri. Flow[ml/h]", 2, 90, CellKind::Number, "10", 2001, kChannel2000, 2000},
              {"2", "20409::Sec. Flow[ml/h]", 2, 90, CellKind::Number, "50", 2001, kChannel2000, 2000},
              {"3", "20408::Pri. Vol.[ml]", 2, 90, CellKind::Number, "5", 201,
               "29506::Please enter a number between 0 to 200", 200},
              {"4", "20410::Sec. Vol.[ml]", 2, 90, CellKind::Number, "15", 201,
               "29506::Please enter a number between 0 to 200", 200},
              {"5", {}, orvex::GridControl::HeaderAlignDefault, 80, CellKind::Check},
              {"6", "29560::time reached[hh:mm]", 2, 110, CellKind::Time},
          },
          parent) {
    m_menu = new QMenu(QStringLiteral("Pressure Unit Popup"), this);
    const QStringList units{QStringLiteral("mmHg"), QStringLiteral("kPa"), QStringLiteral("PSI")};
    for (int i = 0; i < units.size(); ++i) {
        QAction* a = m_menu->addAction(units[i]);
        a->setCheckable(true);
        // The check mark is the menu's own state: the action's toggling is left to the handler.
        connect(a, &QAction::triggered, this, [this, i] { mnuPressureUnit_Click(i); });
        // The position in this list has to equal the i captured above, because the handler finds
        // the action by it: kPa is added second and is index 1.
        m_units << a;
    }
}

std::shared_ptr<OrvexQuelo4::ConfigFrame>
XConfigDualFlow::asConfig(const orvex::HostObjectPtr& inData) const {
    return std::dynamic_pointer_cast<CConfigDualFlow>(inData);
}

CConfigDualFlow* XConfigDualFlow::dual() const {
    return dynamic_cast<CConfigDualFlow*>(config());
}

// Both flow rates come before both volumes, so primary and secondary alternate: 2 and 3 are flows,
// 4 and 5 are volumes. The check and time columns fall through to the default.
void XConfigDualFlow::storeTyped(int col, int32_t value) {
    switch (col) {
    case 2:
        dual()->setPrimaryFlowRate(value);
        break;
    case 3:
        dual()->setSecondaryFlowRate(value);
        break;
    case 4:
        dual()->setPrimaryVolume(value);
        break;
    case 5:
        dual()->setSecondaryVolume(value);
        break;
    default:
        break;
    }
}

// Treats the two phases as one: volumes are added together, and so are flows. With the defaults, 5
// + 15 ml and 10 + 50 ml/h give {20, 60}. The sums are made as doubles and converted once, so
// fractions are not lost separately in each cell.
std::pair<int32_t, int32_t> XConfigDualFlow::prefillVolumeFlow(int row) const {
    const orvex::GridControl* g = vbalGridDetails();
    using orvex::rt::leadingNumber;
    const double volume = leadingNumber(g->cellText(row, 4)) + leadingNumber(g->cellText(row, 5));
    const double flow = leadingNumber(g->cellText(row, 2)) + leadingNumber(g->cellText(row, 3));
    return {orvex::rt::toLong(volume), orvex::rt::toLong(flow)};
}

// Differs from Flow in that it does not call initializeTestGuide(); the trumpet curve is still set
// up before UpdateControls().
void XConfigDualFlow::initializeBound() {
    if (!config()) {
        SetLocked(true);
        return;
    }
    OrvexQuelo4::MDeclares::mfRunAutoAdvance = config()->AutoAdvance();
    xtgTestGuideConfig()->mfAutoAdvance = config()->AutoAdvance();
    xtgTestGuideConfig()->mfAutoStart = config()->AutoStart();
    initializeTrumpetCurve();
    UpdateControls();
}

// Only records the state, which channelListLocked() then reports. No widget is enabled or disabled
// here.
void XConfigDualFlow::lockExtras(bool fLock) {
    m_channelLocked = fLock;
}

// Qt toggles a checkable action before it emits triggered, so picking the marked unit again would
// unmark it. Clearing all marks and then setting the chosen one keeps exactly one unit marked for
// a valid index. setChecked() does not emit triggered, so the handler does not call itself.
void XConfigDualFlow::mnuPressureUnit_Click(int index) {
    orvex::guarded(where("mnuPressureUnit_Click"), [&] {
        for (QAction* a : m_units)
            a->setChecked(false);
        // The marks are already cleared at this point, so an index such as 3 raises the error and
        // leaves no unit marked.
        if (index < 0 || index >= m_units.size()) orvex::raise(orvex::err::SubscriptOutOfRange);
        m_units[index]->setChecked(true);
    });
}

// ------------------------------------------------------------------ PCA

XConfigPCA::XConfigPCA(QWidget* parent)
    : XConfigPage(
          pcaDesign(),
          {
              {"0", {}, 0, 80, CellKind::RowHeader},
              {"1", "20429::Loading dose[ml]", 2, 110, CellKind::Number, "1", 51,
               "29529::Please enter a number between 0 to 50", 50},
              {"2", "20430::Basal flow rate[ml/h]", 2, 120, CellKind::Number, "10", 2001, kChannel2000, 2000},
              {"3", "20431::Lockout time[mm:ss]", 2, 120, CellKind::Lockout, "01:00"},
              {"4", "20432::Total volume[ml]", 2, 110, CellKind::Number, "10", 51,
               "29529::Please enter a number between 0 to 50", 50},
              {"5", "20433::Bolus volume[ml]", 2, 105, CellKind::Number, "5", 10001,
               "29501::Please enter a number between 0 to 10000", 10000},
              {"6",
               "29532::PCA pre trigg time[sec]",
               2,
               130,
               CellKind::Number,
               {},
               301,
               "29533::Please enter a number between 0 to 300",
               300},
              {"7", {}, orvex::GridControl::HeaderAlignDefault, 80, CellKind::Check},
              {"8", "29560::time reached[hh:mm]", 2, 110, CellKind::Time},
          },
          parent) {
    vbalGridDetails()->setForeColor(orvex::ole::Black);
}

std::shared_ptr<OrvexQuelo4::ConfigFrame> XConfigPCA::asConfig(const orvex::HostObjectPtr& inData) const {
    return std::dynamic_pointer_cast<CConfigPCA>(inData);
}

CConfigPCA* XConfigPCA::pca() const {
    return dynamic_cast<CConfigPCA*>(config());
}

// Column 4 is missing on purpose of the grid: it holds the lockout time, an mm:ss text and not a
// plain number, so it does not pass through this switch.
void XConfigPCA::storeTyped(int col, int32_t value) {
    switch (col) {
    case 2:
        pca()->setLoadingDose(value);
        break;
    case 3:
        pca()->setBasalFlowRate(value);
        break;
    case 5:
        pca()->setTotalVloume(value);
        break;
    case 6:
        pca()->setBolusVloume(value);
        break;
    case 7:
        pca()->setPreTriggTime(value);
        break;
    default:
        break;
    }
}

// Only the pre-trigger column writes to the config after a rejected entry. It stores 300, the
// upper bound given in that column's entry, so that number has to stay the same in both places.
void XConfigPCA::afterRejected(int col) {
    if (col == 7) orvex::step(where("txtEdit_LostFocus"), [&] { pca()->setPreTriggTime(300); });
}

// Uses total volume from column 5 and basal rate from column 3; loading dose and bolus volume do
// not count. The defaults give {10, 10}.
std::pair<int32_t, int32_t> XConfigPCA::prefillVolumeFlow(int row) const {
    return {wholeNumberOf(vbalGridDetails(), row, 5), wholeNumberOf(vbalGridDetails(), row, 3)};
}

// The pre-trigger column has an empty default in the constructor because its value comes from the
// config: a stored 30 becomes "30". An empty string is the fallback passed to guarded(). The
// remaining columns use their fixed defaults.
QString XConfigPCA::defaultOf(int col) const {
    if (col == 7)
        return orvex::guarded(
            where("LoadGridDetails"), [&] { return QString::number(pca()->PreTriggTime()); }, QString());
    return XConfigPage::defaultOf(col);
}

// Sets up neither the test guide through initializeTestGuide() nor a trumpet curve, which this
// page's layout has no room for.
void XConfigPCA::initializeBound() {
    if (!config()) {
        SetLocked(true);
        return;
    }
    OrvexQuelo4::MDeclares::mfRunAutoAdvance = config()->AutoAdvance();
    xtgTestGuideConfig()->mfAutoAdvance = config()->AutoAdvance();
    xtgTestGuideConfig()->mfAutoStart = config()->AutoStart();
    UpdateControls();
}

// ------------------------------------------------------------------ Occlusion

XConfigOcclusion::XConfigOcclusion(QWidget* parent)
    : XConfigPage(
          occlusionDesign(),
          {
              {"0", {}, 0, 80, CellKind::RowHeader},
              {"1", "20417::Flow rate[ml/h]", 2, 110, CellKind::Number, "100", 2001, kChannel2000, 2000},
          },
          parent) {
    auto* unitLabel = new QLabel(QStringLiteral("00000::Pressure Measure Unit:"), fraTestSettings());
    keepPageFont(unitLabel);
    orvex::twips::place(unitLabel, QRect(5040, 870, 1815, 255));
    m_cmbPressureUnit = new QComboBox(fraTestSettings());
    keepPageFont(m_cmbPressureUnit);
    m_cmbPressureUnit->addItems({QStringLiteral("mmHg"), QStringLiteral("kPa"), QStringLiteral("psi")});
    // Adding items to an empty combo box selects the first one, so the selection is cleared again.
    // This has to come before the connect below, or construction itself would reach the handler.
    m_cmbPressureUnit->setCurrentIndex(-1);
    orvex::twips::place(m_cmbPressureUnit, QRect(6840, 840, 1095, 315));
    // This signal also fires for changes made by code, not just by the user. The test on index
    // keeps a cleared selection, -1, from being stored as a unit.
    connect(m_cmbPressureUnit, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) cmbPressureUnit_Click();
    });
}

std::shared_ptr<OrvexQuelo4::ConfigFrame>
XConfigOcclusion::asConfig(const orvex::HostObjectPtr& inData) const {
    return std::dynamic_pointer_cast<CConfigOcclusion>(inData);
}

CConfigOcclusion* XConfigOcclusion::occlusion() const {
    return dynamic_cast<CConfigOcclusion*>(config());
}

// The column is not looked at because flow rate is the only number column in this grid.
void XConfigOcclusion::storeTyped(int /*col*/, int32_t value) {
    occlusion()->setFlowRate(value);
}

// Split into separate steps, each of which checks the config for itself before using it, since the
// lambdas dereference it.
void XConfigOcclusion::initializeBound() {
    const char* w = where("ICustomControl_Initialize");
    auto need = [this] {
        if (!config()) orvex::raise(orvex::err::ObjectRequired);
    };
    orvex::step(w, [&] {
        need();
        OrvexQuelo4::MDeclares::mfRunAutoAdvance = config()->AutoAdvance();
    });
    orvex::step(w, [&] {
        need();
        xtgTestGuideConfig()->mfAutoAdvance = config()->AutoAdvance();
        xtgTestGuideConfig()->mfAutoStart = config()->AutoStart();
    });
    if (!config())
        SetLocked(true);
    else
        UpdateControls();
    orvex::step(w, [&] {
        need();
        const int32_t unit = occlusion()->PressureUnit();
        // The config counts units from 1 and the combo box from 0, so 2 selects index 1, kPa. Zero
        // means no unit and leaves the combo box as it is; other values outside 1 to 3 raise an
        // error.
        if (unit == 0) return; // no selection, silently
        if (unit < 1 || unit > 3) orvex::raise(orvex::err::InvalidProcedureCall);
        m_cmbPressureUnit->setCurrentIndex(unit - 1);
    });
}

void XConfigOcclusion::cmbPressureUnit_Click() {
    // Selecting the stored unit from code also lands here. While mfInitializing is set, the return
    // keeps that from writing the unit back and sending the host a UnitChanged event.
    if (mfInitializing) return;
    orvex::guarded(where("cmbPressureUnit_Click"), [&] {
        if (!config()) orvex::raise(orvex::err::ObjectRequired);
        // Reverses the mapping in initializeBound(): index 0, mmHg, is stored as 1. The config is
        // updated before the event goes out, so a listener that reads the unit gets the new one.
        occlusion()->SetPressureUnit(m_cmbPressureUnit->currentIndex() + 1);
        sendEvent(QStringLiteral("UnitChanged"));
    });
}

void XConfigOcclusion::lockExtras(bool fLock) {
    // A locked page offers no unit: a pick would rewrite the test's unit and convert its limits.
    m_cmbPressureUnit->setEnabled(!fLock);
}
