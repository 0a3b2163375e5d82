/*
 * Defines an editor page with one rate, one volume and an optional stop time per channel row, on
 * top of the shared page that opens the editors and saves the grid. The base calls back here to
 * accept the configuration, to store a number typed in column 2 or 3 and to get the figures behind
 * a prefilled stop time.
 */
#include "plugin/editors/XConfigFlow.h"

#include "platform/grid/GridControl.h"
#include "plugin/config/CConfigFlow.h"

namespace {

const XConfigPage::Registration<XConfigFlow> kFlowRegistration("OrvexQuelo4.XConfigFlow");

XConfigPage::Design flowDesign() {
    XConfigPage::Design d;
    d.object = "XConfigFlow";
    d.pageSize = QSize(13395, 5505);
    d.testSettingsCaption = QStringLiteral("20416::Flow test settings");
    d.fraTestSettings = QRect(120, 0, 10455, 4335);
    d.lblTitle = QRect(120, 840, 1815, 255);
    d.grid = QRect(120, 1320, 10215, 2895);
    d.txtEdit = QRect(5520, 720, 1030, 285);
    d.timeBox = QRect(5520, 240, 1095, 255);
    d.xtCombine = QRect(7440, 2160, 975, 255);
    d.fraTCSettings = QRect(10680, 0, 2655, 2175);
    d.xtcTCSettings = QRect(120, 360, 2415, 1695);
    d.fraTGSettings = QRect(10680, 2280, 2655, 2175);
    d.xtgTestGuideConfig = QRect(120, 240, 2415, 1815);
    return d;
}

} // namespace

XConfigFlow::XConfigFlow(QWidget* parent)
    : XConfigPage(flowDesign(),
                  {
                      {"0", {}, 0, 80, CellKind::RowHeader},
                      ruleColumn(100, orvex::RowField::Rate, "1", 110, CellKind::Number, "500"),
                      ruleColumn(100, orvex::RowField::TotalVolume, "2", 110, CellKind::Number, "20"),
                      {"3", {}, orvex::GridControl::HeaderAlignDefault, 80, CellKind::Check},
                      ruleColumn(100, orvex::RowField::StopTime, "4", 110, CellKind::Time),
                  },
                  parent) {}

std::shared_ptr<OrvexQuelo4::ConfigFrame> XConfigFlow::asConfig(const orvex::HostObjectPtr& inData) const {
    return std::dynamic_pointer_cast<CConfigFlow>(inData);
}

void XConfigFlow::storeTyped(int col, int32_t value) {
    storeByColumn<CConfigFlow>({{2, &CConfigFlow::setFlowRate}, {3, &CConfigFlow::setTotalVolume}}, col,
                               value);
}

// Volume comes first and flow second, the reverse of the column order. The default row gives 20 /
// 500 = 0.04 hours, so the stop time is worked out from 144 seconds.
std::pair<int32_t, int32_t> XConfigFlow::prefillVolumeFlow(int row) const {
    return {wholeNumberAt(row, 3), wholeNumberAt(row, 2)};
}

// Runs inside Initialize while mfInitializing is set, so Change signals from the two settings
// controls are not passed to the host. Without a configuration, bindRunFlags locks the page and
// nothing is filled.
void XConfigFlow::initializeBound() {
    if (!bindRunFlags()) return;
    // The test-guide list is set up here and once more with the controls.
    initializeTestGuide();
    initializeTrumpetCurve();
    UpdateControls();
}
