/*
 * Defines an editor page with five numbers, a lockout time and an optional stop time per channel
 * row. Typed numbers reach the configuration through storeTyped, while the two times are edited in
 * the time box and saved with the grid rows. The pre-trigger column is the special case: its
 * default comes from the configuration, and a rejected entry resets the configuration's value as
 * well.
 */
#include "plugin/editors/XConfigPCA.h"

#include "common/Guard.h"
#include "platform/color/OleColor.h"
#include "platform/grid/GridControl.h"
#include "plugin/config/CConfigPCA.h"

namespace {

const XConfigPage::Registration<XConfigPCA> kPcaRegistration("OrvexQuelo4.XConfigPCA");

XConfigPage::Design pcaDesign() {
    XConfigPage::Design d;
    d.object = "XConfigPCA";
    d.pageSize = QSize(12660, 5340);
    d.testSettingsCaption = QStringLiteral("20428::PCA test settings");
    d.fraTestSettings = QRect(120, 0, 9765, 4335);
    d.lblTitle = QRect(120, 840, 2415, 255);
    d.grid = QRect(120, 1320, 9525, 2895);
    d.txtEdit = QRect(5520, 720, 1030, 285);
    d.timeBox = QRect(5520, 240, 1095, 255);
    d.xtCombine = QRect(7440, 2160, 975, 255);
    d.fraTGSettings = QRect(9885, 0, 2655, 4335);
    d.xtgTestGuideConfig = QRect(120, 240, 2415, 3975);
    d.helpHeight = 975;
    d.autoStartDisable = true;
    // Columns 1 to 7 lie left of the combined caption, which covers the tick column 8 and the time
    // column 9.
    d.splitAfter = 7;
    d.pcaCombineWidth = true;
    d.hideEditOnCount = true;
    d.captionRule = XConfigPage::CaptionRule::AcceptsAnything;
    return d;
}

} // namespace

XConfigPCA::XConfigPCA(QWidget* parent)
    : XConfigPage(pcaDesign(),
                  {
                      {"0", {}, 0, 80, CellKind::RowHeader},
                      ruleColumn(400, orvex::RowField::LoadingDose, "1", 110, CellKind::Number, "1"),
                      ruleColumn(400, orvex::RowField::BasalRate, "2", 120, CellKind::Number, "10"),
                      ruleColumn(400, orvex::RowField::Lockout, "3", 120, CellKind::Lockout, "01:00"),
                      ruleColumn(400, orvex::RowField::TotalVolume, "4", 110, CellKind::Number, "10"),
                      ruleColumn(400, orvex::RowField::BolusVolume, "5", 105, CellKind::Number, "5"),
                      ruleColumn(400, orvex::RowField::PreTrigger, "6", 130, CellKind::Number),
                      {"7", {}, orvex::GridControl::HeaderAlignDefault, 80, CellKind::Check},
                      ruleColumn(400, orvex::RowField::StopTime, "8", 110, CellKind::Time),
                  },
                  parent) {
    vbalGridDetails()->setForeColor(orvex::ole::Black);
}

std::shared_ptr<OrvexQuelo4::ConfigFrame> XConfigPCA::asConfig(const orvex::HostObjectPtr& inData) const {
    return std::dynamic_pointer_cast<CConfigPCA>(inData);
}

// Column 4 has no entry because a Lockout cell opens the time box, whose changes go into the cell
// and are saved by SaveGridData.
void XConfigPCA::storeTyped(int col, int32_t value) {
    storeByColumn<CConfigPCA>({{2, &CConfigPCA::setLoadingDose},
                               {3, &CConfigPCA::setBasalFlowRate},
                               {5, &CConfigPCA::setTotalVloume},
                               {6, &CConfigPCA::setBolusVloume},
                               {7, &CConfigPCA::setPreTriggTime}},
                              col, value);
}

// txtEdit_LostFocus calls this once the replacement is in the cell. The editor is then reloaded
// with mfInitializing set, so the replacement does not pass through storeTyped; for column 7 this
// sets the configuration's own value to 300.
void XConfigPCA::afterRejected(int col) {
    if (col == 7)
        orvex::step(where("txtEdit_LostFocus"), [&] { configAs<CConfigPCA>()->setPreTriggTime(300); });
}

std::pair<int32_t, int32_t> XConfigPCA::prefillVolumeFlow(int row) const {
    // Total volume over basal rate: the default row gives 10 / 10 = 1 hour, 3600 seconds.
    return {wholeNumberAt(row, 5), wholeNumberAt(row, 3)};
}

QString XConfigPCA::defaultOf(int col) const {
    // The column table gives column 7 no default text, so a new row takes the configuration's
    // current pre-trigger time, or an empty text if reading it raises.
    if (col == 7)
        return orvex::guarded(
            where("LoadGridDetails"), [&] { return QString::number(configAs<CConfigPCA>()->PreTriggTime()); },
            QString());
    return XConfigPage::defaultOf(col);
}
