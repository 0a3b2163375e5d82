#pragma once

#include "plugin/guide/GuideViewFactory.h"

#include <QWidget>
#include <memory>

namespace OrvexQuelo4 {

class ILivePanel;

// Puts the four live panels into the test guide window's view factory: the window gets
// XTempResultsFlow, XTempResultsOccl, XTempResultsDualFlow and XTempResultsPCA for the test types
// 100 to 400, and the result grids and four-pane view from the factory that was in place before.
// Another view library installs itself the same way, over the factory it finds.
class LivePanelFactory : public IGuideViewFactory {
public:
    explicit LivePanelFactory(std::shared_ptr<IGuideViewFactory> others);

    ILivePanel* createLivePanel(long testId, QWidget* parent) override;
    IResultView* createResultView(long testId, QWidget* parent) override;
    IFullscreenView* createFullscreenView(QWidget* parent) override;

    // The panel of a test type, made by its ProgID; null for another type.
    static ILivePanel* createPanel(long testId, QWidget* parent);

private:
    std::shared_ptr<IGuideViewFactory> m_others;
};

// Installs the live panels over the factory in place, unless they are installed already. The
// plug-in does it when it loads; a test that put another factory in place calls it again.
void installLivePanels();

} // namespace OrvexQuelo4
