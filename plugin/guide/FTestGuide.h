#pragma once

#include "platform/automation/Collection.h"
#include "plugin/foundation/ITestGuide.h"
#include "plugin/guide/FlowRateAlert.h"
#include "plugin/interfaces/IFullscreenView.h"
#include "plugin/interfaces/ILivePanel.h"
#include "plugin/interfaces/IResultView.h"

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <array>
#include <cstdint>
#include <memory>

class CDynamicArray;
class CQuelo4Result;
class FPeriodicTimer;
class XGraph;

namespace orvex {
class IResultData;
class IStandard;
class ITestElement;
class ITestSetup;
class TgButton;
class XTgContentPane;
class XTgToolbar;
} // namespace orvex

namespace OrvexQuelo4 {

class FMenu;
class GuideGraphPages;
class IGuideResult;
class XHtmlHelp;

// The modal window in which every test runs. It never talks to the analyzer: it turns the
// toolbar's commands and its own timers into events that its test element handles (raised
// synchronously: the handlers have run when the raising member goes on), and offers the members
// through which the element drives the toolbar, the timers, the caption, the pages and the run
// flags. Result objects and views reach it through MUtils::GlobalTGObj.
//
// The child views (a live panel and a result grid per test type, the four-pane view) come from
// the view factory (GuideViewFactory.h). Places and sizes are twips.
//
// Where an event and a member share a name (StartTest, StopTest), the signal carries "Event".
class FTestGuide : public QDialog, public ITestGuide {
    Q_OBJECT
public:
    // Toolbar buttons the plug-in adds.
    static constexpr int kPcaTriggerButton = 1000;
    static constexpr int kFourChannelButton = 1001;
    // The window as designed, twips.
    static constexpr int kDesignWidth = 9285;
    static constexpr int kDesignHeight = 5925;

    explicit FTestGuide(QWidget* parent = nullptr);
    ~FTestGuide() override;

    // ITestGuide
    QWidget* guideWindow() override { return this; }
    void UpdateResultItem(const QString& sKey, const QString& sCaption) override;
    void RemoveResultItem(const QString& sKey) override;
    std::shared_ptr<orvex::IStandard> ToolBarSelStd() const override { return mistSelected; }

    // Prepares the window for the element's test type; ends in the normal display mode.
    void Initialize(const std::shared_ptr<orvex::ITestElement>& iteTest,
                    const std::shared_ptr<orvex::ITestSetup>& itsSetup);

    // Run members.
    void StartTest(bool fAccel);
    void StopTest();
    void AbortTest();
    // True while the stop that an abort begins with runs: it keeps nothing of the run, so the
    // element need not hold it back for a collection pass.
    bool StopEndsInAbort() const { return mfAbortStop; }
    void ResetResults();
    void StartPCATrigger();
    void SetStopTestFlag(bool fStopTest) { mfStopTest = fStopTest; }
    bool stopTestFlag() const { return mfStopTest; }
    bool SetAgainRunFlag() const { return mfAgainRun; }
    void setSetAgainRunFlag(bool fStartTest) { mfAgainRun = fStartTest; }
    void setStartClicked(bool fStartClicked) { mfStartClicked = fStartClicked; }
    bool startClicked() const { return mfStartClicked; }
    void ResetControls();
    void resetStatusbar();
    void StatusBarText(const QString& sText);
    void FormatTGCaption(const std::shared_ptr<orvex::ITestElement>& iteTest, const QString& sText);
    void StartTimer(int32_t lInterval);
    void StopTimer();
    void CtlCaptionChange() override;
    void ContentsTabSelection();

    int32_t CurrentChannel() const { return mlCurrentChannel; }
    void setCurrentChannel(int32_t channel) override { mlCurrentChannel = channel; }
    using TextCollectionPtr = std::shared_ptr<orvex::Collection<QString>>;
    TextCollectionPtr TestChannels() const override { return mcolTestChannels; }
    void setTestChannels(const TextCollectionPtr& channels) { mcolTestChannels = channels; }

    // Forwarding to the views of the element's test type.
    void InitTimeIndicators(const TextCollectionPtr& collection);
    void DisplayIntermediateResults(const std::shared_ptr<CQuelo4Result>& result, const QString& sText,
                                    const TextCollectionPtr& collection = {});
    void DisplayResults(const std::shared_ptr<orvex::IResultData>& result);
    void DisplayRemainTime(int32_t lChannel, int32_t lSeconds);
    void ComboSelected();
    void ChannelSelected();
    // The alert about instantaneous flow rates above 1000 ml/h: "1,3," names channels 1 and 3;
    // empty hides it.
    void ShowFlowRateAlert(const QString& sChannels);

    // Display modes: 1 the four-pane view over the whole screen, 2 the normal window.
    void SetDisplayMode(int32_t mode);
    int32_t displayMode() const { return mlDisplayMode; }

    // The channel menu's choice of item `index`.
    void ChannelMenu(int index);

    // Page requests of the content pane (and the window's own, with an empty page).
    void xcpContents_RequestPage(int index, QWidget*& page);
    int32_t currentPage() const { return mlCurrentPage; }

    // Controls, for the test elements (buttons by id, the lock-out timer) and for tests.
    orvex::XTgToolbar* xtbToolbar() const { return m_toolbar; }
    orvex::XTgContentPane* xcpContents() const { return m_contents; }
    XGraph* xgrGraph() const { return m_graph; }
    XHtmlHelp* xhthHelp() const { return m_help; }
    XText* xtAlert() const { return m_alert; }
    IFullscreenView* xfvFullscreen() const { return m_fullscreen; }
    FMenu* mfrmMenu() const;
    FPeriodicTimer* tmrResultTimer() const { return m_resultTimer; }
    FPeriodicTimer* tmrLockoutTime() const { return m_lockoutTimer; }
    // The live panel and result grid of a test type (100, 200, 300, 400), else null.
    ILivePanel* livePanel(long testId) const;
    IResultView* resultView(long testId) const;
    QRect normalBounds() const { return mtNormalBounds; }

signals:
    void UserAction(int iAction);
    void StartTestEvent();
    void StopTestEvent();
    void ResultTimerTick();
    void LockoutTimer();
    void Reset();
    void PCATrigger();
    void CaptionChange();
    void ChangeTheResult();
    void RetestTheChannel(const QString& sData, const QString& sKey);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TypeViews;
    long testId() const;
    void initTestType(const std::shared_ptr<orvex::ITestElement>& iteTest,
                      const std::shared_ptr<orvex::ITestSetup>& itsSetup);
    void InitToolbar(const std::shared_ptr<orvex::ITestElement>& iteTest,
                     const std::shared_ptr<orvex::ITestSetup>& itsSetup);
    void InitTGWizard(const std::shared_ptr<orvex::ITestElement>& iteTest,
                      const std::shared_ptr<orvex::ITestSetup>& itsSetup, QWidget* resultGrid,
                      QWidget* livePanel, const QString& helpFile);
    void ProcessBtn(orvex::TgButton* button, bool fAccel);
    void xtbToolbar_StandardSelectionChange();
    void xgrGraph_MouseDown(int button, int shift, int x, int y);
    void resultGrid_MouseDown(long type, int button);
    void EmptyMenu();
    void requestCurrentPage();
    void layoutContents();
    // The window is never lower than the live panel of its test type needs below the toolbar
    // (the toolbar grows by a line when its status does not fit beside the buttons, as the PCA
    // toolbar's with its trigger button while a test runs): the panel's foot, where its stopped
    // status and Re-test button are, stays in view. A window the user made taller keeps its size.
    void keepLivePanelWhole(int toolbarHeight);
    // The lowest edge of a live panel's controls as designed (twips), hidden ones too.
    static int footOf(const QWidget& panel);
    void formResize();
    void placeAlert();
    std::shared_ptr<IGuideResult> typedResult() const;
    void unload();

    orvex::XTgToolbar* m_toolbar;
    orvex::XTgContentPane* m_contents;
    std::array<QPointer<ILivePanel>, 4> m_livePanels;
    std::array<int, 4> m_livePanelFoot{};
    std::array<QPointer<IResultView>, 4> m_resultViews;
    XGraph* m_graph;
    XHtmlHelp* m_help;
    QPointer<IFullscreenView> m_fullscreen;
    FlowRateAlert* m_alert;
    FPeriodicTimer* m_resultTimer;
    FPeriodicTimer* m_lockoutTimer;
    std::unique_ptr<GuideGraphPages> m_graphPages;

    std::shared_ptr<orvex::ITestElement> miteTest;
    std::shared_ptr<orvex::IStandard> mistSelected;
    bool mfStopTest = false;
    bool mfAbortStop = false;
    bool mfAgainRun = false;
    bool mfStartClicked = false;
    int32_t mlCurrentPage = 0;
    int32_t mlDisplayMode = 0;
    QRect mtNormalBounds;
    QPointer<FMenu> m_menu;
    int32_t mlCurrentChannel = 0;
    TextCollectionPtr mcolTestChannels;
    bool m_unloaded = false;
};

} // namespace OrvexQuelo4
