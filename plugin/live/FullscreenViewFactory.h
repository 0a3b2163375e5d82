#pragma once

#include "plugin/interfaces/LayeredViewFactory.h"

#include <memory>

namespace OrvexQuelo4 {

// Puts the four-pane view XFullscreenView into the test guide window's view factory; the live
// panels and the result grids come from the factory that was in place before. Installed over the
// factory it finds, as the other view libraries install theirs, so the order does not matter.
class FullscreenViewFactory : public LayeredViewFactory {
public:
    using LayeredViewFactory::LayeredViewFactory;

    IFullscreenView* createFullscreenView(QWidget* parent) override;
};

// Installs the four-pane view over the factory in place, unless it is on top already. The
// plug-in does it when it loads; a test that put another factory in place calls it again.
void installFullscreenView();

} // namespace OrvexQuelo4
