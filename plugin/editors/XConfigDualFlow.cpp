/*
 * Defines an editor page for tests that run two flows per channel, with two rates, two volumes and
 * an optional stop time in each grid row. The base page does the shared work and calls back here
 * to check the configuration's type, store a typed number and supply the volume and flow from
 * which a stop time is worked out. The pressure-unit menu stands apart from this path and touches
 * neither the grid nor the configuration.
 */
#include "plugin/editors/XConfigDualFlow.h"

#include "common/Guard.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"
#include "platform/grid/GridControl.h"
#include "plugin/config/CConfigDualFlow.h"

#include <QAction>
#include <QMenu>

namespace {

const XConfigPage::Registration<XConfigDualFlow> kDualFlowRegistration("OrvexQuelo4.XConfigDualFlow");

XConfigPage::Design dualFlowDesign() {
    XConfigPage::Design d;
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
    // Columns 1 to 5 lie left of the combined stop-time caption, which spans the tick column 6 and
    // the time column 7. A column added before the tick means raising this too.
    d.splitAfter = 5;
    d.hideEditOnCount = true;
    d.allowFewerFirst = true;
    d.boxTimeOnNumberRequest = true;
    return d;
}

} // namespace

XConfigDualFlow::XConfigDualFlow(QWidget* parent)
    : XConfigPage(dualFlowDesign(),
                  {
                      {"0", {}, 0, 80, CellKind::RowHeader},
                      ruleColumn(300, orvex::RowField::PrimaryRate, "1", 90, CellKind::Number, "10"),
                      ruleColumn(300, orvex::RowField::SecondaryRate, "2", 90, CellKind::Number, "50"),
                      ruleColumn(300, orvex::RowField::PrimaryVolume, "3", 90, CellKind::Number, "5"),
                      ruleColumn(300, orvex::RowField::SecondaryVolume, "4", 90, CellKind::Number, "15"),
                      {"5", {}, orvex::GridControl::HeaderAlignDefault, 80, CellKind::Check},
                      ruleColumn(300, orvex::RowField::StopTime, "6", 110, CellKind::Time),
                  },
                  parent) {
    m_menu = new QMenu(QStringLiteral("Pressure Unit Popup"), this);
    const QStringList units{QStringLiteral("mmHg"), QStringLiteral("kPa"), QStringLiteral("PSI")};
    for (int i = 0; i < units.size(); ++i) {
        QAction* a = m_menu->addAction(units[i]);
        a->setCheckable(true);
        // The check mark is the menu's own state: the action's toggling is left to the handler.
        connect(a, &QAction::triggered, this, [this, i] { mnuPressureUnit_Click(i); });
        m_units << a;
    }
}

std::shared_ptr<OrvexQuelo4::ConfigFrame>
XConfigDualFlow::asConfig(const orvex::HostObjectPtr& inData) const {
    return std::dynamic_pointer_cast<CConfigDualFlow>(inData);
}

// The keys are grid columns, counted from 1 with the row header first, so each is one above its
// index in the constructor's column table. Reordering that table means changing these and
// prefillVolumeFlow.
void XConfigDualFlow::storeTyped(int col, int32_t value) {
    storeByColumn<CConfigDualFlow>({{2, &CConfigDualFlow::setPrimaryFlowRate},
                                    {3, &CConfigDualFlow::setSecondaryFlowRate},
                                    {4, &CConfigDualFlow::setPrimaryVolume},
                                    {5, &CConfigDualFlow::setSecondaryVolume}},
                                   col, value);
}

std::pair<int32_t, int32_t> XConfigDualFlow::prefillVolumeFlow(int row) const {
    const orvex::GridControl* g = vbalGridDetails();
    using orvex::rt::leadingNumber;
    // With the default row the volumes give 5 + 15 = 20 and the flows 10 + 50 = 60, so prefillText
    // works with 20 / 60 of an hour, 1200 seconds.
    const double volume = leadingNumber(g->cellText(row, 4)) + leadingNumber(g->cellText(row, 5));
    const double flow = leadingNumber(g->cellText(row, 2)) + leadingNumber(g->cellText(row, 3));
    return {orvex::rt::toLong(volume), orvex::rt::toLong(flow)};
}

void XConfigDualFlow::lockExtras(bool fLock) {
    m_channelLocked = fLock;
}

// Qt has already toggled the picked action when this runs, so clearing the marks and setting one
// again keeps a second pick of the same unit checked. An index out of range raises after the
// clearing and leaves no unit checked.
void XConfigDualFlow::mnuPressureUnit_Click(int index) {
    orvex::guarded(where("mnuPressureUnit_Click"), [&] {
        for (QAction* a : m_units)
            a->setChecked(false);
        if (index < 0 || index >= m_units.size()) orvex::raise(orvex::err::SubscriptOutOfRange);
        m_units[index]->setChecked(true);
    });
}
