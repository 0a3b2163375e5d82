/*
 * Runs the test guide window: a content pane with live panel, result grid, graph and help page, a
 * strip left under it for the toolbar, and an alert and a full-screen view that lie over both. The
 * constructor makes the views of four test types; Initialize then attaches one test and shows the
 * views of its type. Toolbar clicks arrive in ProcessBtn and become run calls or signals, while
 * results go to the views that testId() selects. mfStopTest is true while a run is on, and
 * mlCurrentPage and mlCurrentChannel decide what the graph draws.
 */
#include "plugin/guide/FTestGuide.h"

#include "common/FPeriodicTimer.h"
#include "common/Guard.h"
#include "graph/ui/XGraph.h"
#include "host/HostEnvironment.h"
#include "host/HostPictures.h"
#include "host/IConfigData.h"
#include "host/ILimitData.h"
#include "host/IResultData.h"
#include "host/IStandards.h"
#include "host/ITestElement.h"
#include "host/ITestGuideSettings.h"
#include "host/ITestSetup.h"
#include "host/ResultStatus.h"
#include "host/TgButton.h"
#include "host/TgPage.h"
#include "host/TgStatusPanel.h"
#include "host/XTgContentPane.h"
#include "host/XTgToolbar.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"
#include "platform/grid/Twips.h"
#include "platform/messagebox/MessageBox.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/foundation/PluginWhere.h"
#include "plugin/foundation/XText.h"
#include "plugin/guide/FMenu.h"
#include "plugin/guide/GuideGraphPages.h"
#include "plugin/guide/GuidePictures.h"
#include "plugin/interfaces/GuideServices.h"
#include "plugin/interfaces/GuideViewFactory.h"
#include "plugin/guide/XHtmlHelp.h"
#include "plugin/interfaces/IFullscreenView.h"
#include "plugin/interfaces/ILivePanel.h"
#include "plugin/interfaces/IResultView.h"
#include "platform/grid/DesignFont.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScreen>

#define WHERE(procedure) PLUGIN_WHERE("FTestGuide", procedure)

namespace OrvexQuelo4 {

namespace rs = orvex::resultstatus;

namespace {

// Test types in the order of the window's view arrays, with their help files.
struct TestType {
    long id;
    const char* helpFile;
};
// The position in this table is the shared index of m_livePanels, m_resultViews and
// m_livePanelFoot, so a new type needs an entry here and room in all three arrays.
constexpr std::array<TestType, 4> kTestTypes = {
    {{100, "FlowHelp.htm"}, {200, "OcclHelp.htm"}, {300, "DualFlowHelp.htm"}, {400, "PCAHelp.htm"}}};

// Gives the array index of a test id, for example 2 for 300, or -1 for an id that is not in the
// table. Callers must test for -1 before they index, as the value is cast to size_t.
int typeIndex(long testId) {
    for (size_t i = 0; i < kTestTypes.size(); ++i)
        if (kTestTypes[i].id == testId) return static_cast<int>(i);
    return -1;
}

QString helpFileOf(long testId) {
    const int i = typeIndex(testId);
    return i < 0 ? QString() : QString::fromLatin1(kTestTypes[size_t(i)].helpFile);
}

// The buttons whose step the host takes, with the user action each hands it.
struct HostAction {
    int button;
    int action;
};
// ProcessBtn searches this list before its own switch, so a button entered here never reaches a
// case there.
constexpr HostAction kHostActions[] = {{orvex::XTgToolbar::Back, 1},
                                       {orvex::XTgToolbar::Next, 0},
                                       {orvex::XTgToolbar::Skip, 4},
                                       {orvex::XTgToolbar::NotApplicable, 3}};

} // namespace

FTestGuide::FTestGuide(QWidget* parent) : QDialog(parent) {
    setFont(orvex::designfont::standard()); // the forms' font, inherited by every control on it
    // A window of its own without a taskbar button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    // Closing only hides the dialog; the object and its views stay alive until the owner deletes
    // it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    orvex::twips::place(this, QRect(0, 0, kDesignWidth, kDesignHeight));

    m_contents = new orvex::XTgContentPane(this);
    m_contents->setObjectName(QStringLiteral("xcpContents"));
    m_toolbar = new orvex::XTgToolbar(this);
    m_toolbar->setObjectName(QStringLiteral("xtbToolbar"));

    const auto factory = guideViewFactory();
    for (size_t i = 0; i < kTestTypes.size(); ++i) {
        orvex::step(WHERE("Form_Load"), [&] {
            m_livePanels[i] = factory->createLivePanel(kTestTypes[i].id, m_contents);
            m_livePanels[i]->setVisible(false);
            // Measured once, straight after the panel is made, and used later by
            // keepLivePanelWhole for the window's minimum height. Controls that are added or moved
            // afterwards do not change it.
            m_livePanelFoot[i] = footOf(*m_livePanels[i]);
            // The panels' re-test requests become the window's own event, texts unchanged.
            connect(m_livePanels[i], &ILivePanel::RetestTheChannel, this, &FTestGuide::RetestTheChannel);
        });
        orvex::step(WHERE("Form_Load"), [&] {
            m_resultViews[i] = factory->createResultView(kTestTypes[i].id, m_contents);
            m_resultViews[i]->setVisible(false);
            // Copied for the lambda, which outlives this loop pass; it tells the shared handler
            // which type's grid was clicked.
            const long type = kTestTypes[i].id;
            connect(m_resultViews[i], &IResultView::MouseDown, this,
                    [this, type](int button, int, int, int) { resultGrid_MouseDown(type, button); });
        });
    }
    m_graph = new XGraph(m_contents);
    m_graph->setObjectName(QStringLiteral("xgrGraph"));
    m_graph->setBackColor(16244694);
    m_graph->setVisible(false);
    connect(m_graph, &XGraph::MouseDown, this, &FTestGuide::xgrGraph_MouseDown);
    m_help = new XHtmlHelp(m_contents);
    m_help->setObjectName(QStringLiteral("xhthHelp"));
    m_help->setVisible(false);
    orvex::step(WHERE("Form_Load"), [&] {
        m_fullscreen = factory->createFullscreenView(this);
        m_fullscreen->setVisible(false);
        connect(m_fullscreen, &IFullscreenView::ExitFullScreen, this, [this] { SetDisplayMode(2); });
    });
    // A child of the window and not of the pane, so it can lie over the pane's pages. The pane
    // therefore does not carry it along, and placeAlert has to move it.
    m_alert = new FlowRateAlert(this);
    // Takes the graph and the pane by reference, so both must exist before this line.
    m_graphPages = std::make_unique<GuideGraphPages>(*m_graph, *m_contents);

    m_resultTimer = new FPeriodicTimer(this);
    // Named, so that a host that drives the window can count its ticks.
    m_resultTimer->setObjectName(QStringLiteral("tmrResultTimer"));
    connect(m_resultTimer, &FPeriodicTimer::Timer, this, &FTestGuide::ResultTimerTick);
    m_lockoutTimer = new FPeriodicTimer(this);
    connect(m_lockoutTimer, &FPeriodicTimer::Timer, this, &FTestGuide::LockoutTimer);

    connect(m_toolbar, &orvex::XTgToolbar::ButtonClick, this, &FTestGuide::ProcessBtn);
    connect(m_toolbar, &orvex::XTgToolbar::Resize, this,
            [this] { orvex::guarded(WHERE("xtbToolbar_Resize"), [&] { layoutContents(); }); });
    connect(m_toolbar, &orvex::XTgToolbar::StandardSelectionChange, this,
            &FTestGuide::xtbToolbar_StandardSelectionChange);
    connect(m_contents, &orvex::XTgContentPane::RequestPage, this, &FTestGuide::xcpContents_RequestPage);
    connect(m_contents, &orvex::XTgContentPane::PaneNotify, this, [this](int, int, int, int) {
        // The alert keeps its place over the views; a failure reaches nobody but the trace.
        orvex::guarded(WHERE("xcpContents_PaneNotify"), [&] {
            if (m_alert->isVisible()) placeAlert();
        });
    });

    orvex::step(WHERE("Form_Load"), [&] { setWindowIcon(QIcon(orvex::HostPictures::Picture(101))); });
}

FTestGuide::~FTestGuide() {
    unload();
}

// Releases what the window holds, once: the destructor calls it too, and m_unloaded turns a second
// call into a no-op. Both timers stop first, so no tick arrives after the pane is terminated and
// the test is let go. The flag also makes closeEvent treat the window as one without a test.
void FTestGuide::unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    orvex::guarded(WHERE("Form_Unload"), [&] {
        m_resultTimer->StopTimer();
        m_lockoutTimer->StopTimer();
        m_contents->DetachWindow(this);
        m_contents->Terminate();
        miteTest.reset();
        mistSelected.reset();
        if (m_menu) delete m_menu.data();
    });
}

FMenu* FTestGuide::mfrmMenu() const {
    return m_menu.data();
}

long FTestGuide::testId() const {
    // 0 stands for no test. It is in no table entry, so livePanel and resultView then return null
    // and the forwarding methods do nothing.
    return miteTest ? miteTest->TestID() : 0;
}

ILivePanel* FTestGuide::livePanel(long id) const {
    const int i = typeIndex(id);
    return i < 0 ? nullptr : m_livePanels[size_t(i)].data();
}

IResultView* FTestGuide::resultView(long id) const {
    const int i = typeIndex(id);
    return i < 0 ? nullptr : m_resultViews[size_t(i)].data();
}

// Returns the test's result only if it is an IGuideResult of the same type as the test. A result
// that reports 300 while the test is 200 gives null, as do a missing test and a missing result, so
// callers need just one null check.
std::shared_ptr<IGuideResult> FTestGuide::typedResult() const {
    if (!miteTest) return nullptr;
    auto result = std::dynamic_pointer_cast<IGuideResult>(miteTest->Result());
    if (!result || result->ResultTestType() != miteTest->TestID()) return nullptr;
    return result;
}

// ------------------------------------------------------------------ life cycle

void FTestGuide::Initialize(const std::shared_ptr<orvex::ITestElement>& iteTest,
                            const std::shared_ptr<orvex::ITestSetup>& itsSetup) {
    const char* where = WHERE("Initialize");
    miteTest = iteTest;
    // Done before the null check, so the alert has its style even when no test is passed.
    orvex::step(where, [&] { m_alert->InitializeLabel(); });
    if (!iteTest) return;
    orvex::step(where, [&] {
        m_menu = new FMenu(this);
        m_menu->TestGuideObj(this);
        m_menu->setVisible(false);
    });
    orvex::step(where, [&] { FormatTGCaption(iteTest, QString()); });
    // All views are hidden first; initTestType then shows the one panel and grid that belong to
    // the test.
    orvex::step(where, [&] {
        for (auto& panel : m_livePanels)
            if (panel) panel->setVisible(false);
        for (auto& view : m_resultViews)
            if (view) view->setVisible(false);
        m_graph->setVisible(false);
    });
    orvex::step(where, [&] { initTestType(iteTest, itsSetup); });
    orvex::step(where, [&] { InitToolbar(iteTest, itsSetup); });
    // Must come before SetDisplayMode(2), which places the window at these bounds.
    orvex::step(where, [&] { mtNormalBounds = orvex::twips::geometryOf(this); });
    orvex::step(where, [&] { SetDisplayMode(2); });
}

void FTestGuide::initTestType(const std::shared_ptr<orvex::ITestElement>& iteTest,
                              const std::shared_ptr<orvex::ITestSetup>& itsSetup) {
    const char* where = WHERE("InitTestType");
    const long type = iteTest->TestID();
    ILivePanel* panel = livePanel(type);
    IResultView* grid = resultView(type);
    if (!panel || !grid) return; // another id shows nothing and has no pages
    // The occlusion set-up shows its grid before it fills it, the others after.
    if (type == 200) grid->setVisible(true);
    panel->setVisible(true);
    InitTGWizard(iteTest, itsSetup, grid, panel, helpFileOf(type));
    orvex::step(where, [&] { m_graphPages->add(type, WHERE("AddGraphPages")); });

    std::shared_ptr<IGuideConfig> config;
    orvex::step(where, [&] {
        config = std::dynamic_pointer_cast<IGuideConfig>(iteTest->Configuration());
        // A configuration written for another test type is dropped, and the whole block of
        // settings below is then skipped.
        if (!config || config->ConfigTestType() != type) config.reset();
    });
    if (config) {
        orvex::step(where, [&] {
            // The parts are joined without padding, so 1 hour and 5 minutes become "1:5:00".
            // TimeStringToSeconds converts that text, and the panel receives the number as text
            // again.
            const QString stop = QString::number(config->TimeReachedHour()) + QLatin1Char(':') +
                                 QString::number(config->TimeReachedMins()) + QStringLiteral(":00");
            panel->TimeRemaining(QString::number(MUtils::TimeStringToSeconds(stop)));
        });
        orvex::step(where, [&] { panel->TimeRemainingChk(config->TimeReachedChecked()); });
        orvex::step(where, [&] { panel->Initialize(MUtils::PressureEnumToString(config->PressureUnit())); });
        orvex::step(where, [&] { m_graph->setPressureUnit(MUtils::PressureEnumToString(config->PressureUnit())); });
        orvex::step(where, [&] { panel->ChannelSelected(config->GridDetails()); });
        orvex::step(where, [&] { panel->InitTimeIndicators(config->GridDetails()); });
    }
    orvex::step(where, [&] {
        panel->setVisible(true);
        panel->raise();
    });
    orvex::step(where, [&] { grid->Initialize(iteTest); });
    orvex::step(where, [&] { grid->ShowTestResult(iteTest->Result()); });
    grid->setVisible(true);
}

// Attaches the test to the pane before the pages are set, then the window, and ends with a layout
// pass so that the pane gets its size. The help page is set only when there is a file name and
// XHtmlHelp accepted it; otherwise the pane gets no help page from here.
void FTestGuide::InitTGWizard(const std::shared_ptr<orvex::ITestElement>& iteTest,
                              const std::shared_ptr<orvex::ITestSetup>& itsSetup, QWidget* resultGrid,
                              QWidget* livePanelControl, const QString& helpFile) {
    const char* where = WHERE("InitTGWizard");
    orvex::step(where, [&] { m_contents->AttachTest(iteTest, itsSetup); });
    orvex::step(where, [&] {
        m_contents->setResultPage(resultGrid);
        m_contents->setLivePage(livePanelControl);
    });
    orvex::step(where, [&] {
        if (!helpFile.isEmpty() && m_help->Initialize(helpFile)) m_contents->setHelpPage(m_help);
    });
    orvex::step(where, [&] { m_contents->AttachWindow(this); });
    orvex::step(where, [&] { formResize(); });
}

void FTestGuide::InitToolbar(const std::shared_ptr<orvex::ITestElement>& iteTest,
                             const std::shared_ptr<orvex::ITestSetup>& itsSetup) {
    const char* where = WHERE("InitToolbar");
    std::shared_ptr<IGuideConfig> config;
    long mask = 7;
    orvex::step(where, [&] {
        config = std::dynamic_pointer_cast<IGuideConfig>(iteTest->Configuration());
        if (config) {
            mask = 7;
            const auto settings = config->TestGuideConfig();
            // Leaves the step before the mask is assigned, so the 7 set above stays in force. With
            // settings, the mask is theirs plus 4: a ButtonMask of 3 gives 7.
            if (!settings) orvex::raise(orvex::err::ObjectRequired);
            mask = settings->ButtonMask() + 4;
        }
    });
    orvex::step(where, [&] { m_toolbar->InitButtons(mask, 3); });
    // Assigned again although Initialize has set it already, so that this method also works on its
    // own argument.
    miteTest = iteTest;
    const long type = iteTest->TestID();
    ILivePanel* panel = livePanel(type);
    // The panel gets values only from a configuration of its own type. The loading dose, bolus
    // volume and lockout time, like the trigger button, are for type 400 alone.
    if (panel && config && config->ConfigTestType() == type) {
        if (type == 400) {
            orvex::step(where, [&] {
                m_toolbar->AddButton(kPcaTriggerButton, QStringLiteral("PCA Trigger"));
                m_toolbar->Item(kPcaTriggerButton)->setEnabled(false);
            });
        }
        orvex::step(where, [&] { panel->ChannelSelected(config->GridDetails()); });
        if (type == 400) {
            orvex::step(where, [&] { panel->LoadingDose(QString::number(config->LoadingDose())); });
            orvex::step(where, [&] { panel->BolusVolume(QString::number(config->BolusVloume())); });
            orvex::step(where, [&] { panel->LockOutTime(QString::number(config->LockoutTiime())); });
        }
        orvex::step(where, [&] {
            // The stop time goes to the panel here only when the checked value is 1, whereas
            // initTestType passes it in either case.
            if (config->TimeReachedChecked() != 1) return;
            const QString stop = QString::number(config->TimeReachedHour()) + QLatin1Char(':') +
                                 QString::number(config->TimeReachedMins()) + QStringLiteral(":00");
            panel->TimeRemaining(QString::number(MUtils::TimeStringToSeconds(stop)));
        });
    }
    orvex::step(where, [&] {
        m_toolbar->AddButton(kFourChannelButton, MUtils::translated(QStringLiteral("29547::4-Channel View")));
        m_toolbar->Item(kFourChannelButton)->setEnabled(false);
    });
    // Comes after both AddButton steps, so the toolbar already has the window's extra buttons when
    // it meets the test.
    orvex::step(where, [&] { m_toolbar->AttachTest(iteTest, itsSetup); });
}

void FTestGuide::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    formResize();
}

// Lays out the contents and then looks for a pending automatic start. The two have separate
// guards, so a failed layout does not keep the run from starting. Called from resizeEvent,
// showEvent and InitTGWizard.
void FTestGuide::formResize() {
    orvex::guarded(WHERE("Form_Resize"), [&] { layoutContents(); });
    // The automatic start of an advanced run comes with the first layout after Initialize.
    orvex::guarded(WHERE("Form_Resize"), [&] {
        if (MDeclares::mlAutoStartStage == 2 && isVisible()) {
            // Cleared before the start, because StartTest can cause another layout, which would
            // otherwise find stage 2 again. Passing false means that StartTest takes neither of
            // its shortcut branches.
            MDeclares::mlAutoStartStage = 0;
            StartTest(false);
        }
    });
}

void FTestGuide::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    orvex::guarded(WHERE("Form_Activate"), [&] { m_toolbar->setFocus(); });
    // The first layout of the shown window: a window shown at the size it already had gets no
    // resize, so the automatic start is checked here as well.
    formResize();
}

int FTestGuide::footOf(const QWidget& panel) {
    // Hidden controls count: the Re-test button shows only once a channel stopped on an alarm.
    int foot = 0;
    for (const QWidget* control : panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        foot = std::max(foot, orvex::twips::geometryOf(control).bottom() + 1);
    return foot;
}

// Raises the window's minimum height until toolbar, button row and live panel fit; it never lowers
// it. Raising it can resize the window and so run the layout again from inside this call. The
// nested pass finds the minimum already reached and changes nothing, which ends the recursion. A
// maximized or full-screen window is left alone, as its size is not its own choice.
void FTestGuide::keepLivePanelWhole(int toolbarHeight) {
    const int i = typeIndex(testId());
    if (i < 0 || isMaximized() || isFullScreen()) return;
    const int need = toolbarHeight + orvex::XTgContentPane::kButtonRowHeight + m_livePanelFoot[size_t(i)];
    if (orvex::twips::toPixelsY(need) > minimumHeight()) setMinimumHeight(orvex::twips::toPixelsY(need));
}

void FTestGuide::layoutContents() {
    const int toolbarHeight = orvex::twips::geometryOf(m_toolbar).height();
    // May make the window taller: its size is read after.
    keepLivePanelWhole(toolbarHeight);
    const QRect inner = orvex::twips::fromPixels(rect());
    if (inner.height() < toolbarHeight) return; // the move fails and is skipped
    // The pane takes the full width and all the height above the toolbar: 6000 twips inside with a
    // toolbar of 900 leave 5100.
    orvex::twips::place(m_contents, QRect(0, 0, inner.width(), inner.height() - toolbarHeight));
}

void FTestGuide::closeEvent(QCloseEvent* event) {
    // Closing from the title bar leaves the window as its Next button does, so the element lets go
    // of its run and records the action; during a run it is the abort button's question instead,
    // which stops the run first (or keeps it, when the user declines).
    if (m_unloaded || !miteTest) {
        QDialog::closeEvent(event);
        return;
    }
    // Refused at first; only the last line of this method can still let the window close. When the
    // user declines the abort, mfStopTest is still true and the window stays open.
    event->ignore();
    orvex::guarded(WHERE("Form_QueryUnload"), [&] {
        if (mfStopTest)
            AbortTest();
        else
            emit UserAction(0);
    });
    // An element that handles the action hides the window; without one the window still goes.
    if (isVisible() && !mfStopTest) QDialog::closeEvent(event);
}

void FTestGuide::keyPressEvent(QKeyEvent* event) {
    // Esc is no way out of a test: only the toolbar and the title bar leave the window.
    if (event->key() == Qt::Key_Escape) {
        // Passing the key on would let QDialog reject the dialog, which closes it without
        // closeEvent's handling of a run.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ------------------------------------------------------------------ run members

void FTestGuide::StartTest(bool fAccel) {
    const char* where = WHERE("StartTest");
    // The accelerator works as a toggle: during a run it stops it, and on a judged result it moves
    // on with the same action as the Next button, unless mfAgainRun is set. A plain click does
    // neither; it is ignored during a run and otherwise starts a new one, even over a judged
    // result.
    if (fAccel && mfStopTest) {
        StopTest();
        return;
    }
    long status = rs::kNotJudged;
    orvex::step(where, [&] {
        if (miteTest && miteTest->Result()) status = miteTest->Result()->Status();
    });
    if (fAccel && status != rs::kNotJudged && !mfAgainRun) {
        emit UserAction(0);
        return;
    }
    if (mfStopTest) return;
    orvex::step(where, [&] { m_toolbar->SetRunState(1); });
    orvex::step(where, [&] { m_toolbar->SetRunIndicator(QString(), true, true); });
    orvex::step(where, [&] { m_toolbar->StatusPanel()->setResult(rs::kNotJudged); });

    const long type = testId();
    IResultView* grid = resultView(type);
    if (typeIndex(type) >= 0)
        orvex::step(where, [&] {
            if (grid) grid->ClearValues();
        });
    // The grid and the graph pages are emptied before the current page is requested, so the
    // request draws the new run and not the curves of the last one.
    m_graphPages->reset(type, where);
    orvex::step(where, [&] { requestCurrentPage(); });
    // Set before the signal, so that a slot which stops the test or closes the window at once
    // already finds a run in progress.
    mfStopTest = true;
    emit StartTestEvent();
}

// Asks for the stop through StopTestEvent and then looks at mfStopTest, which must have been
// cleared by then for the stop to count. If it is still set, the run goes on and the toolbar keeps
// its running state.
void FTestGuide::StopTest() {
    orvex::step(WHERE("StopTest"), [&] { emit StopTestEvent(); });
    orvex::step(WHERE("StopTest"), [&] { ComboSelected(); });
    if (mfStopTest) return;
    orvex::step(WHERE("StopTest"), [&] { ResetControls(); });
    mfStopTest = false;
}

void FTestGuide::ResetControls() {
    const char* where = WHERE("ResetControls");
    orvex::step(where, [&] { m_toolbar->SetRunIndicator(QString(), false, false); });
    long status = rs::kNotJudged;
    orvex::step(where, [&] {
        if (miteTest && miteTest->Result()) status = miteTest->Result()->Status();
    });
    orvex::step(where, [&] {
        // Run state 2 is for a result that has been judged, 0 for one that has not. A missing test
        // or result counts as not judged.
        m_toolbar->SetRunState(status != rs::kNotJudged ? 2 : 0);
        m_toolbar->StatusPanel()->setResult(status);
    });
}

// Asks first, then stops a run if there is one, and reports action 2 only when no run is left.
// Without an answer from the dialog, confirmed stays false and nothing happens.
void FTestGuide::AbortTest() {
    bool confirmed = false;
    orvex::step(WHERE("AbortTest"), [&] { confirmed = orvex::HostEnvironment::ConfirmAbort(); });
    if (!confirmed) return;
    if (mfStopTest) {
        // mfAbortStop is true just while StopTest runs, so code reached from there can tell an
        // abort from a plain stop. The rollback restores the old value on every way out of the
        // block.
        const QScopedValueRollback aborting(mfAbortStop, true);
        StopTest();
    }
    // The stop did not take effect, so the element is not told of an abort and the result timer
    // keeps going.
    if (mfStopTest) return;
    m_resultTimer->StopTimer();
    emit UserAction(2);
}

void FTestGuide::ResetResults() {
    const char* where = WHERE("ResetResults");
    // Starts as No, so that old values are kept unless the user has really answered Yes.
    int answer = orvex::msgbox::No;
    orvex::step(where, [&] {
        answer = orvex::msgbox::show(
            MUtils::translated(QStringLiteral("20223::Are you sure you want to reset previous values?")),
            orvex::msgbox::YesNo, MUtils::translated(QStringLiteral("20952::Orvex Quelo-4 Plus Plug-In")));
    });
    if (answer != orvex::msgbox::Yes) return;
    // Qt keeps override cursors on a stack, so each set needs its restore. An early return placed
    // between the two would leave the wait cursor on the whole application.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    orvex::step(where, [&] { m_toolbar->Item(orvex::XTgToolbar::Reset)->setEnabled(false); });
    orvex::step(where, [&] { emit Reset(); });
    QApplication::restoreOverrideCursor();
}

void FTestGuide::StartPCATrigger() {
    emit PCATrigger();
}

void FTestGuide::StatusBarText(const QString& sText) {
    orvex::guarded(WHERE("StatusBarText"), [&] { m_toolbar->StatusPanel()->setText(sText); });
}

// Shows the state before a run whatever the result says, unlike ResetControls, which reads the
// status.
void FTestGuide::resetStatusbar() {
    orvex::guarded(WHERE("resetStatusbar"), [&] {
        m_toolbar->SetRunState(0);
        m_toolbar->StatusPanel()->setResult(rs::kNotJudged);
    });
}

void FTestGuide::FormatTGCaption(const std::shared_ptr<orvex::ITestElement>& iteTest, const QString& sText) {
    orvex::guarded(WHERE("FormatTGCaption"), [&] {
        QString text = orvex::HostEnvironment::TestTitle(iteTest);
        if (text.isEmpty()) text = QStringLiteral("TEST GUIDE");
        // A title of "Flow" with the text "Run" becomes "Flow [Run]"; without a text the brackets
        // are left out.
        if (!sText.isEmpty()) text += QStringLiteral(" [") + sText + QLatin1Char(']');
        setWindowTitle(text);
    });
}

void FTestGuide::StartTimer(int32_t lInterval) {
    orvex::guarded(WHERE("StartTimer"), [&] { m_resultTimer->StartTimer(lInterval); });
}

void FTestGuide::StopTimer() {
    orvex::guarded(WHERE("StopTimer"), [&] {
        m_resultTimer->StopTimer();
        // The full-screen view has a timer of its own, which has to stop along with the window's.
        // The lockout timer is not touched here.
        if (m_fullscreen) m_fullscreen->DisableTimer();
    });
}

void FTestGuide::CtlCaptionChange() {
    emit CaptionChange();
}

void FTestGuide::ContentsTabSelection() {
    orvex::guarded(WHERE("ContentsTabSelection"), [&] {
        // Only pages from index 4 upwards are requested again; a change on a lower page needs no
        // redraw from here.
        if (mlCurrentPage >= 4) requestCurrentPage();
    });
}

// ------------------------------------------------------------------ toolbar

void FTestGuide::ProcessBtn(orvex::TgButton* button, bool fAccel) {
    orvex::guarded(WHERE("ProcessBtn"), [&] {
        if (!button) return;
        for (const HostAction& hand : kHostActions) {
            if (button->ID() != hand.button) continue;
            emit UserAction(hand.action);
            return;
        }
        switch (button->ID()) {
        case orvex::XTgToolbar::Abort:
            // Abort has no effect in full-screen mode (mode 1).
            if (mlDisplayMode != 1) AbortTest();
            break;
        case orvex::XTgToolbar::Stop:
            StopTest();
            break;
        case orvex::XTgToolbar::Start:
            // Marks a run that came from the button. The automatic start in formResize calls
            // StartTest directly and leaves this flag as it is.
            mfStartClicked = true;
            StartTest(fAccel);
            break;
        case orvex::XTgToolbar::Reset:
            ResetResults();
            break;
        case kPcaTriggerButton:
            StartPCATrigger();
            break;
        case kFourChannelButton:
            SetDisplayMode(1);
            break;
        default:
            break;
        }
    });
}

void FTestGuide::xtbToolbar_StandardSelectionChange() {
    const char* where = WHERE("xtbToolbar_StandardSelectionChange");
    orvex::TgSelectedStandard selected;
    orvex::step(where, [&] { selected = m_toolbar->SelectedStandard(); });
    IResultView* grid = resultView(testId());
    // A grid exists only for a known test id, so past this line miteTest is set and is used below
    // without a check.
    if (!grid) return;
    orvex::step(where, [&] {
        grid->SelectStandard(selected.AlphaName, selected.CompleteName, selected.CalculateLimits);
    });
    std::shared_ptr<IGuideResult> result;
    orvex::step(where, [&] { result = typedResult(); });
    orvex::step(where, [&] {
        // Cleared before the search, so a selection that is not found, or a test without limits,
        // leaves null and not the previous standard. The value is also what the graph pages get at
        // the next page request.
        mistSelected.reset();
        const auto limits = miteTest->Limits();
        const auto standards = limits ? limits->Standards() : nullptr;
        if (standards) mistSelected = standards->Find(0, selected.AlphaName, selected.CompleteName);
    });
    orvex::step(where, [&] {
        if (result && mistSelected) result->UpdateFlowCurveLimit(mistSelected);
    });
}

// ------------------------------------------------------------------ pages and display modes

void FTestGuide::requestCurrentPage() {
    QWidget* none = nullptr;
    xcpContents_RequestPage(mlCurrentPage, none);
}

// Records the page index before anything can fail, so a page opened without a result is the one
// drawn once a later call finds a result. The page argument is changed only when the graph pages
// have drawn the index; otherwise the caller keeps what it passed in.
void FTestGuide::xcpContents_RequestPage(int index, QWidget*& page) {
    const char* where = WHERE("xcpContents_RequestPage");
    mlCurrentPage = index;
    // Channel 0 means that none has been chosen yet, and channel 1 is drawn instead.
    // mlCurrentChannel itself stays 0.
    const int32_t channel = mlCurrentChannel == 0 ? 1 : mlCurrentChannel;
    std::shared_ptr<IGuideResult> result;
    orvex::step(where, [&] { result = typedResult(); });
    if (!result) return;
    if (m_graphPages->show(testId(), index, channel, *result, mistSelected, where)) page = m_graph;
}

void FTestGuide::SetDisplayMode(int32_t mode) {
    const char* where = WHERE("SetDisplayMode");
    if (mode == mlDisplayMode) return;
    if (mode == 1) {
        // Full screen needs the run's channels. Returning before mlDisplayMode changes keeps the
        // window in its present mode, so the button can be used again later.
        if (!mcolTestChannels) return;
        mlDisplayMode = 1;
        // Has to be read before the window grows, since mode 2 puts the window back to these
        // bounds.
        orvex::step(where, [&] { mtNormalBounds = orvex::twips::geometryOf(this); });
        // Full screen is a window state here, not a change of the window's flags: changing those
        // would hide the window, and hiding it ends its modal show.
        orvex::step(where, [&] { setWindowTitle(QString()); });
        orvex::step(where, [&] {
            m_fullscreen->raise();
            m_fullscreen->setVisible(true);
        });
        orvex::step(where, [&] {
            const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
            setWindowState(Qt::WindowFullScreen);
            if (screen) setGeometry(screen->geometry());
        });
        orvex::step(where, [&] {
            // Sized from the window after it has been given the screen's geometry; done earlier,
            // the view would take the old, smaller size.
            orvex::twips::place(m_fullscreen, orvex::twips::fromPixels(QRect(QPoint(0, 0), size())));
            m_fullscreen->setVisible(true);
        });
        orvex::step(where, [&] {
            m_fullscreen->Initialize(miteTest, this, false, mcolTestChannels, MUtils::mcolGraphTypes);
        });
        // Over everything in the window, the toolbar and the alert included.
        orvex::step(where, [&] { m_fullscreen->MeHwnd()->raise(); });
        orvex::step(where, [&] { m_fullscreen->setFocus(); });
        return;
    }
    if (mode == 2) {
        mlDisplayMode = 2;
        // Brings the graph up to date while the full-screen view still covers it.
        orvex::step(where, [&] { requestCurrentPage(); });
        orvex::step(where, [&] { setWindowState(Qt::WindowNoState); });
        orvex::step(where, [&] { setWindowTitle(orvex::HostEnvironment::TestTitle(miteTest)); });
        // Comes after the window state is back to normal, so that the saved bounds apply to an
        // ordinary window. The full-screen view is hidden last, when the window has its old place
        // again.
        orvex::step(where, [&] { orvex::twips::place(this, mtNormalBounds); });
        orvex::step(where, [&] { m_fullscreen->setVisible(false); });
    }
}

// ------------------------------------------------------------------ forwarding

void FTestGuide::InitTimeIndicators(const TextCollectionPtr& collection) {
    orvex::guarded(WHERE("InitTimeIndicators"), [&] {
        // With no test, or one of another type, livePanel returns null and the call is dropped.
        // The other forwarding methods below rely on the same check.
        if (ILivePanel* panel = livePanel(testId())) panel->InitTimeIndicators(collection);
    });
}

void FTestGuide::DisplayIntermediateResults(const std::shared_ptr<CQuelo4Result>& result,
                                            const QString& sText, const TextCollectionPtr&) {
    orvex::guarded(WHERE("DisplayIntermediateResults"), [&] {
        const long type = testId();
        ILivePanel* panel = livePanel(type);
        if (!panel) return;
        // Only the panel of type 200 is given the text as well. The third parameter is not used
        // for any type.
        if (type == 200)
            panel->DisplayResults(result, sText);
        else
            panel->DisplayResults(result);
    });
}

void FTestGuide::DisplayResults(const std::shared_ptr<orvex::IResultData>& result) {
    orvex::guarded(WHERE("DisplayResults"), [&] {
        if (IResultView* grid = resultView(testId())) grid->ShowTestResult(result);
    });
}

void FTestGuide::DisplayRemainTime(int32_t lChannel, int32_t lSeconds) {
    orvex::guarded(WHERE("DisplayRemainTime"), [&] {
        if (ILivePanel* panel = livePanel(testId())) panel->DisplayRemTime(lChannel, lSeconds);
    });
}

void FTestGuide::ComboSelected() {
    orvex::guarded(WHERE("ComboSelected"), [&] {
        if (ILivePanel* panel = livePanel(testId())) panel->SelectedComboCtl();
    });
}

void FTestGuide::ChannelSelected() {
    orvex::guarded(WHERE("ChannelSelected"), [&] {
        // An empty collection is not passed on, so the panel keeps the channels it has.
        if (!mcolTestChannels || mcolTestChannels->Count() == 0) return;
        if (ILivePanel* panel = livePanel(testId())) panel->ChannelSelected(mcolTestChannels);
    });
}

// Failures reach the caller (the result object traces them).
void FTestGuide::UpdateResultItem(const QString& sKey, const QString& sCaption) {
    if (IResultView* grid = resultView(testId())) grid->UpdateItem(sKey, sCaption);
}

void FTestGuide::RemoveResultItem(const QString& sKey) {
    // Goes to the type 400 grid whatever test is attached. The constructor makes the grids of all
    // types, so it can be there even when another test is shown.
    if (IResultView* grid = resultView(400)) grid->RemoveItems(sKey);
}

void FTestGuide::ShowFlowRateAlert(const QString& sChannels) {
    if (sChannels.isEmpty()) {
        m_alert->setVisible(false);
        return;
    }
    m_alert->setChannels(sChannels);
    // Placed after the text is set and before it is shown, so it does not appear at its old
    // position first.
    placeAlert();
    m_alert->setVisible(true);
    m_alert->raise();
}

// Finds the point under which the alert goes, in twips of the window. In full screen that is half
// the view's width, 7500 for a width of 15000; otherwise it comes from the pane's page area. With
// neither a full-screen view nor a grid, both values stay 0.
void FTestGuide::placeAlert() {
    double x = 0;
    double y = 0;
    if (m_fullscreen && m_fullscreen->isVisible()) {
        const QRect view = orvex::twips::geometryOf(m_fullscreen);
        x = view.width() / 2.0;
        y = view.top() / 2.0;
    } else if (resultView(testId())) {
        // The grid's place is the pane's page area, where the pane shows every page control, also
        // while another page hides the grid; the pane sits at the window's top left.
        const QRect g = m_contents->pageArea().translated(orvex::twips::geometryOf(m_contents).topLeft());
        x = (g.left() + g.width()) / 2.0;
        y = g.top();
    }
    m_alert->placeBelow(x, y);
}

// ------------------------------------------------------------------ menus

void FTestGuide::xgrGraph_MouseDown(int button, int, int, int) {
    const char* where = WHERE("xgrGraph_MouseDown");
    if (button != 2 || !m_menu) return;
    orvex::step(where, [&] { EmptyMenu(); });
    if (!MUtils::mcolSelectedSNs || !mcolTestChannels || mcolTestChannels->Count() == 0) return;
    for (int i = 1; i <= mcolTestChannels->Count(); ++i) {
        orvex::step(where, [&] {
            const QString entry = mcolTestChannels->Item(i);
            // An entry has the form name%number: "Pump A%2" gives the name "Pump A" and the number
            // "2". Without a percent sign the whole entry is the name and the number is empty.
            const int percent = entry.indexOf(QLatin1Char('%'));
            const QString name = percent < 0 ? entry : entry.left(percent);
            const QString number = percent < 0 ? QString() : entry.mid(percent + 1);
            QAction* item = m_menu->loadItem(i);
            item->setText(name);
            item->setVisible(true);
            item->setData(number);
            item->setCheckable(true);
            item->setChecked(orvex::rt::leadingNumber(number) == mlCurrentChannel);
        });
    }
    // The placeholder is hidden only now that the channel items are loaded.
    orvex::step(where, [&] { m_menu->mnuChannelMenu(0)->setVisible(false); });
    orvex::step(where, [&] {
        // Item 0 does not count, so the menu opens from two channels upwards; with a single one
        // there is nothing to choose.
        if (m_menu->highestIndex() > 1) m_menu->mnuChannel()->popup(QCursor::pos());
    });
}

void FTestGuide::EmptyMenu() {
    if (!m_menu) return;
    m_menu->mnuChannelMenu(0)->setVisible(true);
    // Read once, because unloadItem shortens the list as it goes. An index past the new end simply
    // gives null from mnuChannelMenu, so the loop can run to the old limit.
    const int highest = m_menu->highestIndex();
    for (int i = 1; i <= highest; ++i) {
        QAction* item = m_menu->mnuChannelMenu(i);
        if (item && item->text() != QStringLiteral("-")) m_menu->unloadItem(i);
    }
}

void FTestGuide::ChannelMenu(int index) {
    const char* where = WHERE("ChannelMenu");
    if (!m_menu) return;
    orvex::step(where, [&] { ComboSelected(); });
    for (int i = 1; i <= m_menu->highestIndex(); ++i) {
        orvex::step(where, [&] {
            if (QAction* item = m_menu->mnuChannelMenu(i)) {
                // The actions are not in an exclusive group, so every other item has to be
                // unchecked here by hand.
                item->setCheckable(true);
                item->setChecked(i == index);
            }
        });
    }
    orvex::step(where, [&] {
        QAction* chosen = m_menu->mnuChannelMenu(index);
        // Raised before the assignment, so an index without an item leaves the current channel as
        // it was.
        if (!chosen) orvex::raise(orvex::err::SubscriptOutOfRange);
        mlCurrentChannel = static_cast<int32_t>(orvex::rt::leadingNumber(chosen->data().toString()));
    });
    // An item without a usable number gives no channel to draw, so neither the redraw nor
    // CaptionChange follows.
    if (mlCurrentChannel == 0) return;
    orvex::step(where, [&] { requestCurrentPage(); });
    orvex::step(where, [&] { emit CaptionChange(); });
}

void FTestGuide::resultGrid_MouseDown(long type, int button) {
    // The PCA grid's clicks have no handler.
    if (type == 400 || button != 2) return;
    orvex::guarded(WHERE("xrvResult_MouseDown"), [&] { m_toolbar->ShowToolbarMenu(); });
}

} // namespace OrvexQuelo4

// The trace name macro is this file's own: sources compiled in one batch each define theirs.
#undef WHERE
