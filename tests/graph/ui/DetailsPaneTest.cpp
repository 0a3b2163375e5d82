/*
 * Tests the collapsible details pane first inside a graph panel and then on its own. In the panel,
 * clicks on the header button switch the pane between its strip and its full width, and the tests
 * follow the effect on the settings panel and the plot. The later tests drive the pane through
 * properties and geometry, as a container would. Geometry is compared in twips, and many expected
 * values are computed from the pane's current width, so they must be read after the state change
 * they describe.
 */
#include "GraphTestSupport.h"

#include "graph/ui/XGraph.h"
#include "graph/ui/XGraphSettings.h"
#include "host/DetailsPane.h"
#include "platform/grid/Twips.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace twips = orvex::twips;

namespace {

constexpr int kPanelWidth = 11880;
constexpr int kPanelHeight = 5325;
// The plot starts right of the Y scale bar (60 + 300 twips) instead of at the 30-twip border, so
// that the value axis's texts stay clear of it.
constexpr int kScaleBarRoom = 360 - 30;

// Starts each test with a shown trumpet curve panel whose pane is still collapsed.
class TrumpetPanelWithPane : public ::testing::Test {
protected:
    void SetUp() override {
        twips::placeAndNotify(&panel,
                              QRect(twips::geometryOf(&panel).topLeft(), QSize(kPanelWidth, kPanelHeight)));
        panel.show();
        // Layout and clicks need a window that is really on screen; ASSERT ends the setup here if
        // it does not appear.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        panel.Initialize(egtTrumpetCurve, makeBuffer(100, spans(etu_dT, "10,20")), "");
        pane = qobject_cast<orvex::DetailsPane*>(panel.DetailsPane());
        ASSERT_NE(pane, nullptr) << "the host's details pane is registered with the graph library";
        // Read after Initialize, once the panel has been set up for its graph; the pane is
        // expected to begin right below the title.
        titleHeight = twips::geometryOf(panel.TitleLabel()).height();
    }

    // The pane sits against the panel's right edge, so its left side follows from its width. This
    // is worked out at each call: 11880 - 2535 = 9345 when open, and further right when collapsed.
    int paneLeft() const { return kPanelWidth - twips::geometryOf(pane).width(); }

    XGraph panel;
    orvex::DetailsPane* pane = nullptr;
    int titleHeight = 0;
};

TEST_F(TrumpetPanelWithPane, StartsCollapsedBesideThePlot) {
    EXPECT_EQ(pane->objectName(), "xpd");
    EXPECT_FALSE(pane->isHidden());
    EXPECT_FALSE(pane->Expanded());
    EXPECT_EQ(pane->Setting(), 0);
    EXPECT_TRUE(panel.SettingsPanel()->isHidden()) << "a collapsed pane hides the settings";
    EXPECT_EQ(twips::geometryOf(pane),
              QRect(paneLeft(), titleHeight, twips::geometryOf(pane).width(), kPanelHeight - titleHeight));
    EXPECT_EQ(twips::geometryOf(pane).width(), orvex::DetailsPane::kHeaderWidth)
        << "collapsed, only the strip takes room from the plot";
    // The plot gets what is left of the pane, less a border of 30 on each side and the scale bar's
    // room.
    EXPECT_EQ(twips::geometryOf(panel.Plot()).width(), paneLeft() - 2 * 30 - kScaleBarRoom);
}

TEST_F(TrumpetPanelWithPane, HeaderClicksExpandAndCollapse) {
    // Both spies must exist before the first click, as they count only signals sent after they
    // were made.
    QSignalSpy events(pane, &orvex::DetailsPane::ControlEvent);
    QSignalSpy change(&panel, &XGraph::Change);

    QTest::mouseClick(pane->headerButton(), Qt::LeftButton);
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events[0][0].toString(), "ExpandCollapse");
    EXPECT_TRUE(pane->Expanded());
    EXPECT_FALSE(panel.SettingsPanel()->isHidden());
    // Kept for the collapsed state below, where the content width must still be the one of the
    // open pane.
    const int contentWidth = pane->property("ContentWidth").toInt();
    const int contentHeight = pane->property("ContentHeight").toInt();
    EXPECT_EQ(contentHeight, kPanelHeight - titleHeight);
    EXPECT_EQ(twips::geometryOf(panel.SettingsPanel()),
              QRect(paneLeft() + 45, titleHeight + 15, contentWidth - 60, contentHeight - 30));
    // The settings stand inside the content area and leave the header button free.
    const QRect settings = panel.SettingsPanel()->geometry();
    // The button is a descendant of the pane, so its corner is mapped to panel coordinates before
    // it is compared with the settings, which are placed in the panel.
    const QRect button(pane->headerButton()->mapTo(&panel, QPoint(0, 0)), pane->headerButton()->size());
    EXPECT_TRUE(pane->geometry().contains(settings));
    EXPECT_FALSE(settings.intersects(button));
    EXPECT_EQ(twips::geometryOf(pane).width(), 2535) << "opens to the width it was given";
    // An open pane costs the plot a further gap of 120: 9345 - 120 - 60 - 330 = 8835.
    EXPECT_EQ(twips::geometryOf(panel.Plot()).width(), paneLeft() - 120 - 2 * 30 - kScaleBarRoom);
    EXPECT_EQ(change.count(), 0) << "expanding changes no graph setting";

    QTest::mouseClick(pane->headerButton(), Qt::LeftButton);
    EXPECT_EQ(events.count(), 2);
    EXPECT_FALSE(pane->Expanded());
    EXPECT_TRUE(panel.SettingsPanel()->isHidden());
    EXPECT_EQ(twips::geometryOf(pane).width(), orvex::DetailsPane::kHeaderWidth);
    EXPECT_EQ(pane->property("ContentWidth").toInt(), contentWidth);
    EXPECT_EQ(twips::geometryOf(panel.Plot()).width(),
              kPanelWidth - orvex::DetailsPane::kHeaderWidth - 2 * 30 - kScaleBarRoom);

    // Open again: the same width as before.
    QTest::mouseClick(pane->headerButton(), Qt::LeftButton);
    EXPECT_EQ(twips::geometryOf(pane).width(), 2535);
    EXPECT_EQ(twips::geometryOf(panel.SettingsPanel()),
              QRect(paneLeft() + 45, titleHeight + 15, contentWidth - 60, contentHeight - 30));
}

TEST_F(TrumpetPanelWithPane, FlowGraphHidesThePaneAndGivesThePlotItsRoom) {
    // Opened first, so that the return to the trumpet curve can show that the state outlived the
    // hiding.
    QTest::mouseClick(pane->headerButton(), Qt::LeftButton);
    panel.Initialize(egtFlowTime, makeBuffer(100), "29536::Flow vs Time");
    EXPECT_TRUE(pane->isHidden());
    EXPECT_TRUE(panel.SettingsPanel()->isHidden());
    // With no pane the whole panel width counts: 11880 - 60 - 330 = 11490.
    EXPECT_EQ(twips::geometryOf(panel.Plot()).width(), kPanelWidth - 2 * 30 - kScaleBarRoom);
    panel.Initialize(egtTrumpetCurve, makeBuffer(100, spans(etu_dT, "10")), "");
    EXPECT_FALSE(pane->isHidden());
    EXPECT_FALSE(panel.SettingsPanel()->isHidden()) << "the pane kept its expanded state";
}

// What a container relies on when it sets the pane up itself.
TEST(DetailsPaneControl, StateAndContentSize) {
    orvex::DetailsPane pane;
    QSignalSpy events(&pane, &orvex::DetailsPane::ControlEvent);
    // This pane is never shown, so it keeps the full width although it is collapsed. The content
    // is that width less the strip, and the full height.
    twips::placeAndNotify(&pane, QRect(9120, 960, 2535, 3255));
    EXPECT_EQ(pane.property("ContentWidth").toInt(), 2535 - orvex::DetailsPane::kHeaderWidth);
    EXPECT_EQ(pane.property("ContentHeight").toInt(), 3255);
    pane.setProperty("Setting", 2);
    EXPECT_EQ(pane.property("Setting").toInt(), 2);
    // The pane starts collapsed, so this sets the value it already has.
    pane.setProperty("Expanded", false);
    EXPECT_EQ(events.count(), 0) << "no change, no event";
    pane.setProperty("Expanded", true);
    EXPECT_TRUE(pane.property("Expanded").toBool());
    EXPECT_EQ(events.count(), 1);
}

// Shown and collapsed, the pane is its strip; the width given to it is the width it opens to,
// also when the container gives it while the pane is collapsed.
TEST(DetailsPaneControl, ShownCollapsedItIsOnlyItsStrip) {
    QWidget container;
    twips::placeAndNotify(&container, QRect(0, 0, 12000, 4500));
    auto* pane = new orvex::DetailsPane(&container);
    // Hidden explicitly, because otherwise container.show() would show the child as well and the
    // hidden case could not be checked.
    pane->hide();
    twips::placeAndNotify(pane, QRect(9120, 960, 2535, 3255));
    EXPECT_EQ(twips::geometryOf(pane).width(), 2535) << "hidden, it keeps what it was given";
    container.show();
    pane->show();
    EXPECT_EQ(twips::geometryOf(pane).width(), orvex::DetailsPane::kHeaderWidth);
    EXPECT_EQ(pane->ContentWidth(), 2535 - orvex::DetailsPane::kHeaderWidth);
    // The visible width stays at the strip, but 3000 replaces 2535 as the width to open to, as the
    // expansion below shows.
    twips::placeAndNotify(pane, QRect(9000, 960, 3000, 3255));
    EXPECT_EQ(twips::geometryOf(pane).width(), orvex::DetailsPane::kHeaderWidth);
    pane->setExpanded(true);
    EXPECT_EQ(twips::geometryOf(pane).width(), 3000);
    EXPECT_EQ(pane->ContentWidth(), 3000 - orvex::DetailsPane::kHeaderWidth);
}

} // namespace
