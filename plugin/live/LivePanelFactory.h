#pragma once

#include "plugin/interfaces/LayeredViewFactory.h"

#include <QWidget>
#include <memory>

namespace OrvexQuelo4 {

class ILivePanel;

// Puts the four live panels into the test guide window's view factory: the window gets
// XTempResultsFlow, XTempResultsOccl, XTempResultsDualFlow and XTempResultsPCA for the test types
// 100 to 400, and the result grids and four-pane view from the factory that was in place before.
// Another view library installs itself the same way, over the factory it finds.
class LivePanelFactory : public LayeredViewFactory {
public:
    using LayeredViewFactory::LayeredViewFactory;

    ILivePanel* createLivePanel(long testId, QWidget* parent) override;

    // The panel of a test type, made by its ProgID; null for another type.
    static ILivePanel* createPanel(long testId, QWidget* parent);
};

// Installs the live panels over the factory in place, unless they are installed already. The
// plug-in does it when it loads; a test that put another factory in place calls it again.
void installLivePanels();

} // namespace OrvexQuelo4
