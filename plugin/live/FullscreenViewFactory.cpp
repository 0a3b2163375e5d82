#include "plugin/live/FullscreenViewFactory.h"

#include "plugin/live/XFullscreenView.h"

namespace OrvexQuelo4 {

namespace {
// The window's four-pane view is the real one from the moment the plug-in is loaded.
[[maybe_unused]] const bool kInstalled = (installFullscreenView(), true);
} // namespace

FullscreenViewFactory::FullscreenViewFactory(std::shared_ptr<IGuideViewFactory> others)
    : m_others(std::move(others)) {}

ILivePanel* FullscreenViewFactory::createLivePanel(long testId, QWidget* parent) {
    return m_others ? m_others->createLivePanel(testId, parent) : nullptr;
}

IResultView* FullscreenViewFactory::createResultView(long testId, QWidget* parent) {
    return m_others ? m_others->createResultView(testId, parent) : nullptr;
}

IFullscreenView* FullscreenViewFactory::createFullscreenView(QWidget* parent) {
    return new XFullscreenView(parent);
}

void installFullscreenView() {
    const auto current = guideViewFactory();
    if (dynamic_cast<FullscreenViewFactory*>(current.get())) return;
    setGuideViewFactory(std::make_shared<FullscreenViewFactory>(current));
}

} // namespace OrvexQuelo4
