#include "plugin/views/ResultViewFactory.h"

#include "plugin/views/XResultDualFlow.h"
#include "plugin/views/XResultFlow.h"
#include "plugin/views/XResultOcclusion.h"
#include "plugin/views/XResultPCA.h"

namespace OrvexQuelo4 {

namespace {

// Whether the factory in place is this one.
bool installedIn(const std::shared_ptr<IGuideViewFactory>& factory) {
    return dynamic_cast<ResultViewFactory*>(factory.get()) != nullptr;
}

// The window's grids are the real ones from the moment the plug-in is loaded.
[[maybe_unused]] const bool kInstalled = (installResultViews(), true);

} // namespace

ResultViewFactory::ResultViewFactory(std::shared_ptr<IGuideViewFactory> others)
    : m_others(std::move(others)) {}

IResultView* ResultViewFactory::createGrid(long testId, QWidget* parent) {
    switch (testId) {
    case 100:
        return new XResultFlow(parent);
    case 200:
        return new XResultOcclusion(parent);
    case 300:
        return new XResultDualFlow(parent);
    case 400:
        return new XResultPCA(parent);
    default:
        return nullptr;
    }
}

ILivePanel* ResultViewFactory::createLivePanel(long testId, QWidget* parent) {
    return m_others ? m_others->createLivePanel(testId, parent) : nullptr;
}

IResultView* ResultViewFactory::createResultView(long testId, QWidget* parent) {
    if (IResultView* grid = createGrid(testId, parent)) return grid;
    return m_others ? m_others->createResultView(testId, parent) : nullptr;
}

IFullscreenView* ResultViewFactory::createFullscreenView(QWidget* parent) {
    return m_others ? m_others->createFullscreenView(parent) : nullptr;
}

void installResultViews() {
    const auto current = guideViewFactory();
    if (installedIn(current)) return;
    setGuideViewFactory(std::make_shared<ResultViewFactory>(current));
}

} // namespace OrvexQuelo4
