#pragma once

#include "plugin/guide/GuideViewFactory.h"

#include <memory>

namespace OrvexQuelo4 {

// Puts the four result grids into the test guide window's view factory: XResultFlow,
// XResultOcclusion, XResultDualFlow and XResultPCA for the test types 100 to 400; the live
// panels and the four-pane view come from the factory that was in place before.
class ResultViewFactory : public IGuideViewFactory {
public:
    explicit ResultViewFactory(std::shared_ptr<IGuideViewFactory> others);

    ILivePanel* createLivePanel(long testId, QWidget* parent) override;
    IResultView* createResultView(long testId, QWidget* parent) override;
    IFullscreenView* createFullscreenView(QWidget* parent) override;

    // The grid of a test type; null for another type.
    static IResultView* createGrid(long testId, QWidget* parent);

private:
    std::shared_ptr<IGuideViewFactory> m_others;
};

// Installs the result grids over the factory in place, unless they are installed already. The
// plug-in does it when it loads; a test that put another factory in place calls it again.
void installResultViews();

} // namespace OrvexQuelo4
