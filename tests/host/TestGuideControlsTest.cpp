/*
 * Drives the toolbar, content pane, progress bar and help strip of a test guide window as a user
 * and a plug-in would, and checks what they show, enable and signal. The toolbar and pane tests
 * share a fixture that shows a real window holding a toolbar; the pane tests build on it with a
 * pane above the toolbar and labels standing in for page controls. Positions are compared in
 * twips, so the scale is pinned before a window is laid out and dropped afterwards. Clicks and
 * keys go through QTest, and the signals they raise are collected in lists and compared in order.
 */
#include "host/BaseTestElement.h"
#include "host/ILimitData.h"
#include "host/Standard.h"
#include "host/Standards.h"
#include "host/TgButton.h"
#include "host/TgStatusPanel.h"
#include "host/XHelpText.h"
#include "host/XTgContentPane.h"
#include "host/XTgProgressBar.h"
#include "host/XTgToolbar.h"
#include "platform/automation/RuntimeError.h"
#include "platform/grid/Twips.h"
#include "tests/host/HostStubs.h"
#include "tests/platform/RuntimeErrorOf.h"
#include "tests/support/Screenshot.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <set>

using namespace orvex;

namespace {

void screenshot(QWidget& widget, const QString& name) {
    orvex::test::screenshot(widget, "host", name);
}

// The limits of a test with two standards, as the toolbar's selector reads them.
using TwoStandards = orvex::test::TwoStandardsLimits;

// The test guide window as the plug-in lays it out: 9285 x 5925 twips, toolbar at the bottom.
class GuideWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The scale is shared state and must be set before the first conversion. With 15 twips to
        // a pixel the sizes used here divide without remainder, so a trip to pixels and back is
        // exact: 9285 x 5925 twips is 619 x 395 pixels, and the 630 of the toolbar is 42.
        twips::setPerPixelForTest(15);
        window.resize(twips::toPixelsX(9285), twips::toPixelsY(5925));
        // Made before the window is shown, so it appears along with it; a child added to a window
        // already on screen stays hidden until its own show().
        toolbar = new XTgToolbar(&window);
        window.show();
        // On a window already shown, a later resize() sends its resize event at once, which lets
        // the tests read the new geometry in the next statement.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { twips::setPerPixelForTest(0); }

    // Asks isHidden() rather than isVisible(), so the answer depends on the button's own state and
    // not on whether the window is on screen. Item() is called for masked-off ids too: a standard
    // button that is not shown still exists. Added buttons such as 1000 are outside the list and
    // do not appear in the result.
    std::set<int> shownButtons() const {
        std::set<int> ids;
        for (int id : {101, 102, 103, 201, 202, 301, 302, 902})
            if (!toolbar->Item(id)->isHidden()) ids.insert(id);
        return ids;
    }
    // Takes no account of visibility, so a hidden button that is enabled is in the set. Tests that
    // compare the full set therefore call InitButtons with mask 7 first, which shows the optional
    // buttons as well.
    std::set<int> enabledButtons() const {
        std::set<int> ids;
        for (int id : {101, 102, 103, 201, 202, 301, 302, 902})
            if (toolbar->Item(id)->isEnabled()) ids.insert(id);
        return ids;
    }
    // Needed before keys are sent to the window, because Qt matches window shortcuts only in the
    // active window. The ASSERT leaves this helper, not the test that called it.
    void activate() {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget window;
    // Owned by the window as its Qt child and deleted with it; the fixture must not delete it.
    XTgToolbar* toolbar = nullptr;
};

using Toolbar = GuideWindow;

TEST_F(Toolbar, DocksAt630TwipsAlongTheBottomAndFollowsTheWindow) {
    // No call asks for docking: the toolbar takes the window's full width on its own. Its top is
    // at 5925 - 630 = 5295 twips, which is pixel 353.
    EXPECT_EQ(twips::geometryOf(toolbar), QRect(0, 5925 - 630, 9285, 630));
    QSignalSpy resized(toolbar, &XTgToolbar::Resize);
    window.resize(twips::toPixelsX(12000), twips::toPixelsY(7500));
    EXPECT_EQ(twips::geometryOf(toolbar), QRect(0, 7500 - 630, 12000, 630));
    EXPECT_EQ(toolbar->height() * 15, 630);
    // At least one, since the number of resize events a layout takes is not fixed.
    EXPECT_GE(resized.count(), 1);
}

TEST_F(Toolbar, TheMaskShowsSkipNaAndResetAndTheStyleCaptionsAndTheSelector) {
    // These stay shown whatever the mask. Mask bit 1 adds 301, bit 2 adds 302 and bit 4 adds 902;
    // style bit 1 puts captions under the icons and style bit 2 shows the standard selector.
    const std::set<int> always{101, 102, 103, 201, 202};
    struct Case {
        long mask;
        int style;
        std::set<int> extra;
    };
    // The cases run on one toolbar, so each also checks that InitButtons undoes the one before:
    // going from {4, 3} to {3, 1} must hide 902 and the selector again. Mask 11 is 8 + 2 + 1 and
    // gives 301 and 302; its style 2 shows the selector but leaves the buttons as icons only.
    const Case cases[] = {
        {0, 0, {}},         {1, 3, {301}},           {2, 3, {302}},       {4, 3, {902}},
        {3, 1, {301, 302}}, {7, 3, {301, 302, 902}}, {11, 2, {301, 302}}, // bit 8 shows nothing
    };
    for (const Case& c : cases) {
        toolbar->InitButtons(c.mask, c.style);
        std::set<int> expected = always;
        expected.insert(c.extra.begin(), c.extra.end());
        EXPECT_EQ(shownButtons(), expected) << "mask " << c.mask;
        EXPECT_EQ(toolbar->standardSelector()->isVisibleTo(toolbar), (c.style & 2) != 0)
            << "style " << c.style;
        EXPECT_EQ(toolbar->Item(202)->toolButtonStyle(),
                  (c.style & 1) ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
        // InitButtons leaves the toolbar idle, state 0.
        EXPECT_EQ(toolbar->RunState(), 0);
    }
}

TEST_F(Toolbar, EachRunStateEnablesItsStandardButtonsAndLeavesAddedButtonsAlone) {
    toolbar->InitButtons(7, 3);
    TgButton* trigger = toolbar->AddButton(1000, "PCA Trigger");
    TgButton* fourChannel = toolbar->AddButton(1001, "4-Channel View");
    fourChannel->setEnabled(false);
    // Each set is complete: a standard id that is missing from it must be disabled. While running
    // (1) just 201 and 101 are left; state 2 swaps 201 for the others; idle (0) is state 2 without
    // 103. The two added buttons begin with opposite settings, so a state change that touched
    // either of them would show.
    const std::pair<long, std::set<int>> states[] = {
        {1, {201, 101}},
        {2, {202, 101, 102, 103, 301, 302, 902}},
        {0, {202, 101, 102, 301, 302, 902}},
    };
    for (const auto& [state, enabled] : states) {
        toolbar->SetRunState(state);
        EXPECT_EQ(enabledButtons(), enabled) << "state " << state;
        EXPECT_TRUE(trigger->isEnabled());
        EXPECT_FALSE(fourChannel->isEnabled());
    }
    // What a test element switches stays until the next state.
    toolbar->Item(902)->setEnabled(false);
    EXPECT_FALSE(toolbar->Item(902)->isEnabled());
}

TEST_F(Toolbar, AddedButtonsFollowTheStandardOnesAndUnknownOrTakenIdsFail) {
    toolbar->InitButtons(4, 3);
    TgButton* trigger = toolbar->AddButton(1000, "PCA Trigger");
    TgButton* view = toolbar->AddButton(1001, "4-Channel View");
    EXPECT_EQ(toolbar->Item(1000), trigger);
    EXPECT_EQ(view->ID(), 1001);
    EXPECT_EQ(view->Caption(), "4-Channel View");
    // Qt lays out lazily, on a posted event. Without this call the x positions read below could be
    // those from before the buttons were added.
    toolbar->layout()->activate();
    EXPECT_GT(view->x(), trigger->x());
    EXPECT_GT(trigger->x(), toolbar->Item(101)->x());
    // The id must be new among the added and the standard buttons alike, so 202 is refused just as
    // a second 1001 is. Asking Item() for an unknown id is an error too; hasButton() is the way to
    // ask without one.
    EXPECT_EQ(runtimeErrorOf([&] { toolbar->AddButton(1001, "again"); }), err::DuplicateKey);
    EXPECT_EQ(runtimeErrorOf([&] { toolbar->AddButton(202, "Start"); }), err::DuplicateKey);
    EXPECT_EQ(runtimeErrorOf([&] { toolbar->Item(999); }), err::InvalidProcedureCall);
    // A new set-up drops the added buttons.
    toolbar->InitButtons(4, 3);
    EXPECT_FALSE(toolbar->hasButton(1000));
}

TEST_F(Toolbar, AClickGivesFalseAndTheAcceleratorGivesStartWithTrueInEveryRunState) {
    toolbar->InitButtons(7, 3);
    activate();
    // The flag tells the two sources apart: false for a click on the button, true for the
    // accelerator key.
    QList<std::pair<int, bool>> clicks;
    QObject::connect(toolbar, &XTgToolbar::ButtonClick, [&](TgButton* button, bool accel) {
        clicks.append({button->ID(), accel});
    });
    QTest::mouseClick(toolbar->Item(202), Qt::LeftButton);
    QTest::mouseClick(toolbar->Item(201), Qt::LeftButton); // disabled while idle: no click
    QTest::mouseClick(toolbar->Item(301), Qt::LeftButton);
    EXPECT_EQ(clicks, (QList<std::pair<int, bool>>{{202, false}, {301, false}}));
    clicks.clear();
    // F5 reports button 202 even in state 1, where that button is disabled. The toolbar does not
    // filter the key by run state, so whoever receives ButtonClick has to decide whether a start
    // makes sense then.
    for (long state : {0, 1, 2}) {
        toolbar->SetRunState(state);
        QTest::keyClick(&window, Qt::Key_F5);
    }
    EXPECT_EQ(clicks, (QList<std::pair<int, bool>>{{202, true}, {202, true}, {202, true}}));
}

TEST_F(Toolbar, TheRunIndicatorAndTheStatusPanelShowWhatTheWindowSets) {
    toolbar->InitButtons(4, 3);
    // The arguments are the text, whether the indicator shows, and whether it moves. Showing and
    // moving are separate: "Ch 2" stands still but visible.
    toolbar->SetRunIndicator("", true, true);
    EXPECT_TRUE(toolbar->runIndicator()->isVisibleTo(toolbar));
    EXPECT_TRUE(toolbar->runIndicator()->Animate());
    toolbar->SetRunIndicator("Ch 2", true, false);
    EXPECT_EQ(toolbar->runIndicatorText(), "Ch 2");
    EXPECT_FALSE(toolbar->runIndicator()->Animate());
    toolbar->SetRunIndicator("", false, false);
    EXPECT_FALSE(toolbar->runIndicator()->isVisibleTo(toolbar));
    EXPECT_FALSE(toolbar->runIndicator()->Animate());

    TgStatusPanel* status = toolbar->StatusPanel();
    status->setText("Channel 1 running");
    EXPECT_EQ(status->Text(), "Channel 1 running");
    // Values without a text of their own, 0 and 7 here, give an empty text, yet Result() still
    // returns the number that was set.
    const std::pair<long, const char*> results[] = {{1, "Passed"},     {2, "Failed"}, {3, "Aborted"},
                                                    {4, "Not judged"}, {0, ""},       {7, ""}};
    for (const auto& [result, text] : results) {
        status->setResult(result);
        EXPECT_EQ(status->Result(), result);
        EXPECT_EQ(status->resultText(), text);
    }
}

TEST_F(Toolbar, TheSelectorOffersTheTestsStandardsAndOnlyTheUsersChoiceRaisesTheEvent) {
    toolbar->InitButtons(4, 3);
    auto element = std::make_shared<BaseTestElement>();
    auto limits = std::make_shared<TwoStandards>();
    element->SetLimits(limits);
    QSignalSpy changed(toolbar, &XTgToolbar::StandardSelectionChange);
    // Filling the selector leaves no entry current, so nothing counts as chosen and no event is
    // raised.
    toolbar->AttachTest(element, nullptr);
    QComboBox* selector = toolbar->standardSelector();
    ASSERT_EQ(selector->count(), 2);
    EXPECT_EQ(selector->itemText(1), "AAMI");
    EXPECT_TRUE(toolbar->SelectedStandard().AlphaName.isEmpty()); // none chosen yet
    EXPECT_EQ(changed.count(), 0);

    selector->setFocus();
    // With no entry current, the Down key goes to the first one. That is why the choice below is
    // ISO and not AAMI, which is entry 1.
    QTest::keyClick(selector, Qt::Key_Down);
    ASSERT_EQ(changed.count(), 1);
    TgSelectedStandard chosen = toolbar->SelectedStandard();
    EXPECT_EQ(chosen.AlphaName, "ISO");
    EXPECT_EQ(chosen.CompleteName, "IEC 60601-2-24");
    EXPECT_TRUE(chosen.CalculateLimits);
    toolbar->setCalculateLimits(false);
    EXPECT_FALSE(toolbar->SelectedStandard().CalculateLimits);

    // The toolbar holds the test weakly: it does not keep the test element alive.
    std::weak_ptr<BaseTestElement> held = element;
    element.reset();
    EXPECT_TRUE(held.expired());
    // No test, or a test without limits: an empty selector.
    toolbar->AttachTest(nullptr, nullptr);
    EXPECT_EQ(selector->count(), 0);
    // Still the one event from the key press: emptying the selector drops the choice without
    // raising another.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(Toolbar, ItsMenuOffersTheShownButtonsAndAChoiceIsAClick) {
    toolbar->InitButtons(4, 3);
    toolbar->AddButton(1001, "4-Channel View")->setEnabled(false);
    // State 1 disables Start and enables Stop, so the menu can be checked for taking over the
    // buttons' enabled state as well as their captions.
    toolbar->SetRunState(1);
    QList<std::pair<int, bool>> clicks;
    QObject::connect(toolbar, &XTgToolbar::ButtonClick, [&](TgButton* button, bool accel) {
        clicks.append({button->ID(), accel});
    });
    // Has to return while the menu is still open, or the lines below could not look at it.
    toolbar->ShowToolbarMenu();
    QMenu* menu = toolbar->toolbarMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    QStringList texts;
    QAction* stop = nullptr;
    for (QAction* action : menu->actions()) {
        texts << action->text();
        if (action->text() == "Stop") stop = action;
        if (action->text() == "Start" || action->text() == "4-Channel View") {
            EXPECT_FALSE(action->isEnabled());
        }
    }
    // Mask 4 shows 902 but not 301 and 302, so those two have no entry. The added button comes
    // last, as it does on the toolbar.
    EXPECT_EQ(texts, (QStringList{"Start", "Stop", "Reset", "Back", "Next", "Abort", "4-Channel View"}));
    ASSERT_NE(stop, nullptr);
    stop->trigger();
    EXPECT_EQ(clicks, (QList<std::pair<int, bool>>{{201, false}}));
    // An open popup takes mouse and keyboard input, so it is closed before the test ends.
    menu->close();
}

// A status is read, not hovered: while a run goes (indicator shown) the PCA window's buttons
// leave the panel too little room for "Test in progress, ...", so the panel takes a line of its
// own across the toolbar, which grows for it; without the text the toolbar is as designed again.
TEST_F(Toolbar, ALongStatusShowsWholeOnALineOfItsOwn) {
    // Mask 7, style 3, the selector, two added buttons and the indicator together use up the
    // width, which is what forces the status onto a second line.
    toolbar->InitButtons(7, 3);
    auto element = std::make_shared<BaseTestElement>();
    element->SetLimits(std::make_shared<TwoStandards>());
    toolbar->AttachTest(element, nullptr);
    toolbar->AddButton(1000, "PCA Trigger");
    toolbar->AddButton(1001, "4-Channel View");
    toolbar->SetRunState(1);
    toolbar->SetRunIndicator("", true, true);
    const QString text = "Test in progress, press stop to discontinue";
    toolbar->StatusPanel()->setText(text);
    // The new text reaches the toolbar's height through posted layout events, which have to be
    // handled before the geometry is read.
    QApplication::processEvents();
    const auto* label = toolbar->StatusPanel()->findChild<QLabel*>("statusText");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), text);
    EXPECT_GT(twips::geometryOf(toolbar).height(), 630);
    // QRect::bottom() is top + height - 1, hence the -1. The toolbar grows upwards, and its lower
    // edge stays on the window's.
    EXPECT_EQ(twips::geometryOf(toolbar).bottom(), 5925 - 1);
    screenshot(window, "toolbar-running-long-status");

    toolbar->StatusPanel()->setText("");
    QApplication::processEvents();
    EXPECT_EQ(twips::geometryOf(toolbar), QRect(0, 5925 - 630, 9285, 630));
}

// Only pictures are taken here, of the idle, running and judged toolbar in turn; there are no
// expectations.
TEST_F(Toolbar, Screenshots) {
    toolbar->InitButtons(7, 3);
    auto element = std::make_shared<BaseTestElement>();
    element->SetLimits(std::make_shared<TwoStandards>());
    toolbar->AttachTest(element, nullptr);
    toolbar->AddButton(1000, "PCA Trigger")->setEnabled(false);
    toolbar->AddButton(1001, "4-Channel View")->setEnabled(false);
    screenshot(*toolbar, "toolbar-idle");
    toolbar->SetRunState(1);
    toolbar->SetRunIndicator("", true, true);
    toolbar->StatusPanel()->setText("Test running");
    screenshot(*toolbar, "toolbar-running");
    toolbar->SetRunIndicator("", false, false);
    toolbar->SetRunState(2);
    toolbar->StatusPanel()->setText("");
    toolbar->StatusPanel()->setResult(1);
    screenshot(*toolbar, "toolbar-judged");
}

// A page control that says which page it is.
QLabel* pageControl(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    // A plain label paints no background of its own, so what lies beneath it would show through in
    // the pictures.
    label->setAutoFillBackground(true);
    return label;
}

// The flow graph page's picture: a chart on the red that the mask makes transparent.
QPixmap graphPicture(bool selected) {
    QPixmap picture(32, 34);
    picture.fill(QColor(255, 0, 0));
    QPainter p(&picture);
    // Leaves a red margin of 3 pixels at the sides and 4 above and below, which the mask clears.
    // The tests rely on it: pixel (0, 0) lies in the margin and (10, 10) inside the panel.
    p.fillRect(3, 4, 26, 26, selected ? Qt::white : QColor(214, 223, 247));
    p.setPen(QPen(Qt::darkBlue, 2));
    p.drawPolyline(QPolygon({QPoint(5, 25), QPoint(12, 12), QPoint(18, 20), QPoint(27, 8)}));
    return picture;
}

class ContentPane : public GuideWindow {
protected:
    void SetUp() override {
        GuideWindow::SetUp();
        pane = new XTgContentPane(&window);
        // Fills the window above the toolbar: 5925 - 630 = 5295 twips, or 353 pixels.
        twips::place(pane, QRect(0, 0, 9285, 5925 - 630));
        // The controls start as children of the window and, being made after it was shown, stay
        // hidden until the pane shows them.
        live = pageControl("live panel", &window);
        result = pageControl("result grid", &window);
        help = pageControl("help page", &window);
        graph = pageControl("graph", &window);
        // The page argument is a reference through which the handler answers, so it must run
        // during the emit, as this direct connection does. For the pane's own pages, and for
        // noGraphPage, it is left as it came.
        QObject::connect(pane, &XTgContentPane::RequestPage, [this](int index, QWidget*& page) {
            requests << index;
            if (index >= XTgContentPane::FirstAddedPage && index != noGraphPage) page = graph;
        });
        pane->show();
    }
    void setUpPages() {
        pane->setLivePage(live);
        pane->setResultPage(result);
        pane->setHelpPage(help);
        TgPage page;
        page.Picture = graphPicture(false);
        page.SelectedPicture = graphPicture(true);
        // Colours are numbers with red in the lowest byte, so 255 is pure red, the picture's
        // margin. BackColor is 247 * 65536 + 223 * 256 + 214, the same colour as the panel of the
        // unselected picture.
        page.MaskColor = 255;
        page.BackColor = 16244694;
        page.ToolTipText = "Display flow graph";
        // The pane's own pages are 0, 1 and 2, index 3 stays free, and added pages count on from
        // 4. The same TgPage is changed and passed again, so its values must be taken during the
        // call: button 5 is later expected to keep its own tool tip.
        EXPECT_EQ(pane->AddPage(page), 4);
        page.ToolTipText = "Display average flow graph";
        EXPECT_EQ(pane->AddPage(page), 5);
        page.ToolTipText = "Display trumpet curve";
        EXPECT_EQ(pane->AddPage(page), 6);
    }
    void click(int index) {
        QAbstractButton* button = pane->pageButton(index);
        // Ends this helper only; the calling test goes on to its own checks.
        ASSERT_NE(button, nullptr) << index;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    XTgContentPane* pane = nullptr;
    QLabel* live = nullptr;
    QLabel* result = nullptr;
    QLabel* help = nullptr;
    QLabel* graph = nullptr;
    QList<int> requests;
    int noGraphPage = -1;
};

TEST_F(ContentPane, OwnPagesHaveButtonsWhenSetAndAddedPagesFollowFromFour) {
    setUpPages();
    for (int index : {0, 1, 2, 4, 5, 6}) {
        ASSERT_NE(pane->pageButton(index), nullptr) << index;
        EXPECT_TRUE(pane->pageButton(index)->isVisibleTo(pane)) << index;
    }
    // The gap at 3 and the index past the last page give null, not an error.
    EXPECT_EQ(pane->pageButton(3), nullptr);
    EXPECT_EQ(pane->pageButton(7), nullptr);
    EXPECT_EQ(pane->pageButton(5)->toolTip(), "Display average flow graph");
    // The mask colour is transparent in the button's picture.
    const QImage picture = pane->pageButton(4)->icon().pixmap(QSize(32, 34)).toImage();
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(picture.pixelColor(10, 10).alpha(), 255);
    // The page controls wait hidden in the page area.
    EXPECT_FALSE(live->isVisible());
    EXPECT_FALSE(result->isVisible());
    pane->setHelpPage(nullptr);
    EXPECT_EQ(pane->pageButton(2), nullptr);
}

TEST_F(ContentPane, AttachingTheWindowShowsTheFirstPageAndEachChoiceAsksTheWindow) {
    setUpPages();
    pane->AttachWindow(&window);
    // RequestPage is raised for the pane's own pages too, not just for added ones. The handler
    // leaves page 0 unanswered, and the pane shows the live control it was given.
    EXPECT_EQ(requests, QList<int>{0});
    EXPECT_EQ(pane->shownControl(), live);
    EXPECT_TRUE(live->isVisible());
    // The shown control now sits in a page area inside the pane, below a strip of 540 twips (36
    // pixels) at the top, and fills that area completely.
    EXPECT_EQ(live->parentWidget()->geometry(),
              live->parentWidget()->parentWidget()->rect().adjusted(0, twips::toPixelsY(540), 0, 0));
    EXPECT_EQ(live->geometry(), live->parentWidget()->rect());

    click(4);
    click(5); // the graph pages share one control
    click(1);
    EXPECT_EQ(requests, (QList<int>{0, 4, 5, 1}));
    EXPECT_EQ(pane->currentPage(), 1);
    EXPECT_TRUE(result->isVisible());
    EXPECT_FALSE(graph->isVisible());
    EXPECT_FALSE(live->isVisible());
    EXPECT_TRUE(pane->pageButton(1)->isChecked());

    // A page whose request brings no control shows nothing.
    noGraphPage = 6;
    click(6);
    EXPECT_EQ(pane->shownControl(), nullptr);
    EXPECT_FALSE(result->isVisible());
}

TEST_F(ContentPane, PageKeysOfTheWindowStepThroughThePagesUntilDetached) {
    setUpPages();
    pane->AttachWindow(&window);
    activate();
    // The keys go to the window, not to the pane. Three steps down lead from 0 to 1, 2 and 4,
    // passing over the free index 3, and one step up leads back to 2.
    QTest::keyClick(&window, Qt::Key_PageDown, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_PageDown, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_PageDown, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(requests, (QList<int>{0, 1, 2, 4, 2}));
    pane->DetachWindow(&window);
    QTest::keyClick(&window, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(requests.size(), 5);
}

TEST_F(ContentPane, ItNotifiesThePageAreaInTwipsOnLayoutAndPageChange) {
    setUpPages();
    QList<QList<int>> notes;
    QObject::connect(pane, &XTgContentPane::PaneNotify, [&](int l, int t, int w, int h) {
        notes.append({l, t, w, h});
    });
    // Placed again after connecting, because the pane's first layout was done in SetUp, before
    // anyone listened. 4500 twips less the strip of 540 leaves 3960, so the graph gets 600 x 264
    // pixels.
    twips::place(pane, QRect(0, 0, 9000, 4500));
    ASSERT_FALSE(notes.isEmpty());
    EXPECT_EQ(notes.last(), (QList<int>{0, 540, 9000, 4500 - 540}));
    pane->AttachWindow(&window);
    click(4);
    EXPECT_EQ(notes.last(), (QList<int>{0, 540, 9000, 4500 - 540}));
    EXPECT_EQ(graph->size(), twips::toPixels(QRect(0, 0, 9000, 4500 - 540)).size());
}

TEST_F(ContentPane, TerminateLetsGoOfPagesWindowAndTestButNotOfTheWindowsControls) {
    setUpPages();
    auto element = std::make_shared<BaseTestElement>();
    pane->AttachTest(element, nullptr);
    pane->AttachWindow(&window);
    click(4);
    // Afterwards the pane must behave as if nothing had been attached: no current page, no page
    // buttons, no hold on the element and no reaction to the window's page keys, so the requests
    // stay at the two made before.
    pane->Terminate();
    EXPECT_EQ(pane->currentPage(), -1);
    EXPECT_EQ(pane->shownControl(), nullptr);
    EXPECT_FALSE(graph->isVisible());
    for (int index : {0, 1, 2, 4, 5, 6})
        EXPECT_EQ(pane->pageButton(index), nullptr) << index;
    std::weak_ptr<BaseTestElement> held = element;
    element.reset();
    EXPECT_TRUE(held.expired());
    activate();
    QTest::keyClick(&window, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(requests, (QList<int>{0, 4}));
    // The controls are the window's: the pane did not delete them.
    QPointer<QLabel> stillThere = live;
    QApplication::processEvents();
    EXPECT_TRUE(stillThere);
}

TEST_F(ContentPane, Screenshot) {
    setUpPages();
    auto* toolbarBelow = toolbar;
    toolbarBelow->InitButtons(4, 3);
    toolbarBelow->AddButton(1001, "4-Channel View")->setEnabled(false);
    pane->AttachWindow(&window);
    click(4);
    screenshot(window, "content-pane-graph-page");
}

TEST(ProgressBar, TheSwitchRunsAndStopsTheAnimation) {
    XTgProgressBar bar;
    EXPECT_FALSE(bar.Animate());
    bar.setAnimate(true);
    EXPECT_TRUE(bar.Animate());
    EXPECT_EQ(bar.maximum(), 0); // a busy bar
    // Animate() is the switch; animationRunning() also needs the bar to be on screen.
    EXPECT_FALSE(bar.animationRunning()) << "not shown: nothing to animate";
    bar.setAnimate(false);
    // A range of 0 to 1 with value 0 turns the busy bar back into an ordinary empty one.
    EXPECT_EQ(bar.maximum(), 1);
    EXPECT_EQ(bar.value(), 0);
}

// The busy animation moves at its own few frames a second and only while the bar is shown; the
// style's animation, which repaints at the display's frame rate, never starts.
TEST(ProgressBar, TheBusyAnimationRunsAtItsOwnPaceOnlyWhileShown) {
    QWidget window;
    auto* bar = new XTgProgressBar(&window);
    bar->setGeometry(0, 0, 60, 16);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bar->setAnimate(true);
    EXPECT_TRUE(bar->animationRunning());
    const QImage first = bar->grab().toImage();
    // Returns as soon as the frame is reached; the 20 seconds are just an upper limit for a slow
    // machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->frame() >= 3; }, 20000));
    EXPECT_NE(bar->grab().toImage(), first) << "the block moved";
    EXPECT_TRUE(bar->findChildren<QAbstractAnimation*>().isEmpty()) << "the style animates nothing";

    // Hiding stops the frames but leaves the switch on, so showing the window again resumes them
    // without another setAnimate(true).
    window.hide();
    EXPECT_FALSE(bar->animationRunning());
    window.show();
    EXPECT_TRUE(bar->animationRunning());
    // A minimized window keeps its widgets visible but off the screen: nothing to draw.
    window.showMinimized();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->animationRunning());
    window.showNormal();
    EXPECT_TRUE(bar->animationRunning());
    bar->setAnimate(false);
    EXPECT_FALSE(bar->animationRunning());
    EXPECT_EQ(bar->frame(), 0);
}

// Every frame of a pass is drawn from the style's own groove and block; the block overlaps its
// place of the frame before (so it reads as one block moving), enters on the left and leaves on
// the right; a new look is taken up.
TEST(ProgressBar, TheBlockStepsByLessThanItsWidthAcrossTheGroove) {
    QWidget window;
    auto* bar = new XTgProgressBar(&window);
    bar->setGeometry(0, 0, 201, 17);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bar->setAnimate(true);
    EXPECT_TRUE(bar->blockRect(0).isEmpty()) << "outside on the left";
    EXPECT_TRUE(bar->blockRect(XTgProgressBar::kFrames - 1).isEmpty()) << "gone on the right";
    // Frame 0 and the last frame are empty, so the pairs compared run from 1 and 2 up to kFrames -
    // 3 and kFrames - 2, the last frame with a block.
    for (int f = 1; f + 2 < XTgProgressBar::kFrames; ++f) {
        EXPECT_TRUE(bar->blockRect(f).intersects(bar->blockRect(f + 1))) << f;
        EXPECT_GT(bar->blockRect(f + 1).right(), bar->blockRect(f).right()) << f;
    }
    const QImage before = bar->grab().toImage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->frame() >= 2; }, 20000));
    const QImage moving = bar->grab().toImage();
    EXPECT_NE(moving, before) << "the block entered";
    // No events are handled between the two grabs, so no timer tick can move the block there; the
    // difference has to come from the new palette.
    bar->setPalette(QPalette(Qt::darkRed));
    EXPECT_NE(bar->grab().toImage(), moving);
}

TEST(HelpText, BreaksLinesAtBackslashNAndDocksAtTheBottomOfItsPage) {
    // There is no fixture here, so the test sets the scale itself and drops it in its last line.
    twips::setPerPixelForTest(15);
    QWidget page;
    page.resize(twips::toPixelsX(10575), twips::toPixelsY(6315));
    auto* strip = new XHelpText(&page);
    twips::place(strip, QRect(0, 4410, 13395, 1095));
    strip->setText(
        "Trumpet Curve Time spans will be available.\\nUnit settings will be used as default values."
        "\nPCA pre trigg time is set for the PCA test.");
    // One break is written as a backslash and an n, the other is a real newline; both count in the
    // shown text, while Text() gives back what was set.
    EXPECT_EQ(strip->shownText().count('\n'), 2);
    EXPECT_TRUE(strip->Text().contains("\\n"));
    strip->setAlign(XHelpText::AlignBottom);
    // Docking keeps the height of 1095 but replaces the left, top and width: 13395 becomes the
    // page's 10575. It takes effect at once, before the page is shown.
    EXPECT_EQ(twips::geometryOf(strip), QRect(0, 6315 - 1095, 10575, 1095));
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.resize(twips::toPixelsX(12000), twips::toPixelsY(7500));
    EXPECT_EQ(twips::geometryOf(strip), QRect(0, 7500 - 1095, 12000, 1095));
    screenshot(page, "help-strip");
    twips::setPerPixelForTest(0);
}

} // namespace
