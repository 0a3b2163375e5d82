#pragma once

#include "plugin/interfaces/LayeredViewFactory.h"

namespace OrvexQuelo4 {

// Puts the four result grids into the test guide window's view factory: XResultFlow,
// XResultOcclusion, XResultDualFlow and XResultPCA for the test types 100 to 400; the live
// panels and the four-pane view come from the factory that was in place before.
class ResultViewFactory : public LayeredViewFactory {
public:
    using LayeredViewFactory::LayeredViewFactory;

    IResultView* createResultView(long testId, QWidget* parent) override;

    // The grid of a test type; null for another type.
    static IResultView* createGrid(long testId, QWidget* parent);
};

// Installs the result grids over the factory in place, unless they are installed already. The
// plug-in does it when it loads; a test that put another factory in place calls it again.
void installResultViews();

} // namespace OrvexQuelo4
