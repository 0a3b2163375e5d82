/*
 * Defines an editor page with a single number per channel row and one pressure unit for the whole
 * test, without tick or stop-time columns. The base page handles the grid and the number editor;
 * this class adds the unit list, which takes its selection from the configuration when the page is
 * initialised and writes a pick straight back, then notifies the host. The list index is one below
 * the stored unit.
 */
#include "plugin/editors/XConfigOcclusion.h"

#include "common/Guard.h"
#include "platform/automation/RuntimeError.h"
#include "platform/grid/Twips.h"
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/guide/XTestGuideSettings.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

namespace {

const XConfigPage::Registration<XConfigOcclusion> kOcclusionRegistration("OrvexQuelo4.XConfigOcclusion");

XConfigPage::Design occlusionDesign() {
    XConfigPage::Design d;
    d.object = "XConfigOcclusion";
    d.pageSize = QSize(11685, 5310);
    d.testSettingsCaption = QStringLiteral("20425::Occlusion test settings");
    d.fraTestSettings = QRect(120, 0, 7695, 4335);
    d.lblTitle = QRect(120, 870, 1815, 255);
    d.txtEdit = QRect(5160, 720, 675, 285);
    d.grid = QRect(120, 1320, 7335, 2895);
    d.xtCombine = QRect(2520, 2160, 975, 255);
    d.timeBox = QRect(4200, 240, 1095, 255);
    d.fraTGSettings = QRect(7920, 0, 2655, 1575);
    d.xtgTestGuideConfig = QRect(120, 240, 2415, 1215);
    d.helpHeight = 975;
    d.timeBoxOnPage = true;
    d.autoStartDisable = true;
    // With neither a tick nor a time column there is nothing for the combined caption to span, so
    // the base hides it and skips its resizing.
    d.usesCombine = false;
    d.hideEditOnCount = true;
    d.hasEnterStep = false;
    // Makes the base write each change of the text to the cell last requested and send a Change
    // event after storing it.
    d.changeOnTyping = true;
    d.captionRule = XConfigPage::CaptionRule::AcceptsAnything;
    d.hasLostFocusHandler = false;
    d.allowFewerFirst = true;
    return d;
}

} // namespace

XConfigOcclusion::XConfigOcclusion(QWidget* parent)
    : XConfigPage(occlusionDesign(),
                  {
                      {"0", {}, 0, 80, CellKind::RowHeader},
                      ruleColumn(200, orvex::RowField::Rate, "1", 110, CellKind::Number, "100"),
                  },
                  parent) {
    auto* unitLabel = new QLabel(QStringLiteral("00000::Pressure Measure Unit:"), fraTestSettings());
    keepPageFont(unitLabel);
    orvex::twips::place(unitLabel, QRect(5040, 870, 1815, 255));
    m_cmbPressureUnit = new QComboBox(fraTestSettings());
    keepPageFont(m_cmbPressureUnit);
    m_cmbPressureUnit->addItems({QStringLiteral("mmHg"), QStringLiteral("kPa"), QStringLiteral("psi")});
    // Adding items to an empty list makes Qt select the first one; this clears it again. It comes
    // before the connect, so neither step reaches cmbPressureUnit_Click.
    m_cmbPressureUnit->setCurrentIndex(-1);
    orvex::twips::place(m_cmbPressureUnit, QRect(6840, 840, 1095, 315));
    connect(m_cmbPressureUnit, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) cmbPressureUnit_Click();
    });
}

std::shared_ptr<OrvexQuelo4::ConfigFrame>
XConfigOcclusion::asConfig(const orvex::HostObjectPtr& inData) const {
    return std::dynamic_pointer_cast<CConfigOcclusion>(inData);
}

void XConfigOcclusion::storeTyped(int /*col*/, int32_t value) {
    // The page's one number column.
    configAs<CConfigOcclusion>()->setFlowRate(value);
}

void XConfigOcclusion::initializeBound() {
    // Each step is traced on its own and the next one still runs.
    const char* w = where("ICustomControl_Initialize");
    // Raised inside a step, so a missing configuration is traced for each step that needs it while
    // the later ones still get their turn.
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
        const int32_t unit = configAs<CConfigOcclusion>()->PressureUnit();
        if (unit == 0) return; // no selection, silently
        if (unit < 1 || unit > 3) orvex::raise(orvex::err::InvalidProcedureCall);
        // Units 1 to 3 map to indexes 0 to 2, so a stored 2 selects kPa. The signal this raises
        // ends at the mfInitializing test in cmbPressureUnit_Click, so loading neither rewrites
        // the unit nor sends UnitChanged.
        m_cmbPressureUnit->setCurrentIndex(unit - 1);
    });
}

void XConfigOcclusion::cmbPressureUnit_Click() {
    if (mfInitializing) return;
    orvex::guarded(where("cmbPressureUnit_Click"), [&] {
        if (!config()) orvex::raise(orvex::err::ObjectRequired);
        configAs<CConfigOcclusion>()->SetPressureUnit(m_cmbPressureUnit->currentIndex() + 1);
        sendEvent(QStringLiteral("UnitChanged"));
    });
}

void XConfigOcclusion::lockExtras(bool fLock) {
    // A locked page offers no unit: a pick would rewrite the test's unit and convert its limits.
    m_cmbPressureUnit->setEnabled(!fLock);
}
