/*
 * Passes each view request on to the factory given at construction, so a derived layer overrides
 * just the requests it serves itself; with no factory below, the answer is a null pointer.
 */
#include "plugin/interfaces/LayeredViewFactory.h"

namespace OrvexQuelo4 {

LayeredViewFactory::LayeredViewFactory(std::shared_ptr<IGuideViewFactory> others)
    : m_others(std::move(others)) {}

ILivePanel* LayeredViewFactory::createLivePanel(long testId, QWidget* parent) {
    return m_others ? m_others->createLivePanel(testId, parent) : nullptr;
}

IResultView* LayeredViewFactory::createResultView(long testId, QWidget* parent) {
    return m_others ? m_others->createResultView(testId, parent) : nullptr;
}

IFullscreenView* LayeredViewFactory::createFullscreenView(QWidget* parent) {
    return m_others ? m_others->createFullscreenView(parent) : nullptr;
}

} // namespace OrvexQuelo4
