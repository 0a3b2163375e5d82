/*
 * Holds the one view factory that the program shares and falls back to inert views while none is
 * set. guideViewFactory and setGuideViewFactory both work on the slot inside installed(); the
 * placeholder classes override every pure virtual of their interfaces with an empty body, so
 * callers need no null check for a missing factory.
 */
#include "plugin/interfaces/GuideViewFactory.h"

#include "plugin/interfaces/IFullscreenView.h"
#include "plugin/interfaces/ILivePanel.h"
#include "plugin/interfaces/IResultView.h"

namespace OrvexQuelo4 {
namespace {

class PlaceholderLivePanel : public ILivePanel {
public:
    using ILivePanel::ILivePanel;
    void Initialize(const QString&) override {}
    void TimeRemaining(const QString&) override {}
    void TimeRemainingChk(int32_t) override {}
    void ChannelSelected(const TextCollectionPtr&) override {}
    void InitTimeIndicators(const TextCollectionPtr&) override {}
    void DisplayResults(const std::shared_ptr<CQuelo4Result>&) override {}
    void DisplayRemTime(int32_t, int32_t) override {}
    void SelectedComboCtl() override {}
    void ClearValues() override {}
};

class PlaceholderResultView : public IResultView {
public:
    using IResultView::IResultView;
    void Initialize(const std::shared_ptr<orvex::ITestElement>&) override {}
    void ShowTestResult(const std::shared_ptr<orvex::IResultData>&) override {}
    void ClearItems() override {}
    void ClearValues() override {}
    void SelectStandard(const QString&, const QString&, bool) override {}
    void UpdateItem(const QString&, const QString&) override {}
};

class PlaceholderFullscreenView : public IFullscreenView {
public:
    using IFullscreenView::IFullscreenView;
    void Initialize(const std::shared_ptr<orvex::ITestElement>&, FTestGuide*, bool, const TextCollectionPtr&,
                    const TextCollectionPtr&) override {}
    void DisableTimer() override {}
};

class PlaceholderFactory : public IGuideViewFactory {
public:
    // The test type is ignored: 100 and 400 get the same inert panel. The parent, when given, owns
    // it as usual in Qt.
    ILivePanel* createLivePanel(long, QWidget* parent) override { return new PlaceholderLivePanel(parent); }
    IResultView* createResultView(long, QWidget* parent) override {
        return new PlaceholderResultView(parent);
    }
    IFullscreenView* createFullscreenView(QWidget* parent) override {
        return new PlaceholderFullscreenView(parent);
    }
};

// A function-local static is built on first use, so factories that install themselves during
// static initialisation find the slot ready, whichever source file is initialised first.
std::shared_ptr<IGuideViewFactory>& installed() {
    static std::shared_ptr<IGuideViewFactory> factory;
    return factory;
}

} // namespace

std::shared_ptr<IGuideViewFactory> guideViewFactory() {
    // One placeholder factory serves all calls. A layer installed while the slot is empty receives
    // it as the factory below, so it ends up at the bottom of the stack.
    static const auto placeholders = std::make_shared<PlaceholderFactory>();
    return installed() ? installed() : placeholders;
}

void setGuideViewFactory(std::shared_ptr<IGuideViewFactory> factory) {
    installed() = std::move(factory);
}

} // namespace OrvexQuelo4
