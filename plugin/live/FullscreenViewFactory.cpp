#include "plugin/live/FullscreenViewFactory.h"

#include "plugin/live/XFullscreenView.h"

namespace OrvexQuelo4 {

namespace {
// The window's four-pane view is the real one from the moment the plug-in is loaded.
[[maybe_unused]] const bool kInstalled = (installFullscreenView(), true);
} // namespace

IFullscreenView* FullscreenViewFactory::createFullscreenView(QWidget* parent) {
    return new XFullscreenView(parent);
}

void installFullscreenView() {
    LayeredViewFactory::install<FullscreenViewFactory>();
}

} // namespace OrvexQuelo4
