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
    // Each grid carries the name it has on the test guide window.
    IResultView* grid = nullptr;
    switch (testId) {
    case 100:
        grid = new XResultFlow(parent);
        grid->setObjectName(QStringLiteral("xrvFlowResult"));
        break;
    case 200:
        grid = new XResultOcclusion(parent);
        grid->setObjectName(QStringLiteral("xrvOcclResult"));
        break;
    case 300:
        grid = new XResultDualFlow(parent);
        grid->setObjectName(QStringLiteral("xrvDualFlowResult"));
        break;
    case 400:
        grid = new XResultPCA(parent);
        grid->setObjectName(QStringLiteral("xrvPCAResult"));
        break;
    default:
        break;
    }
    return grid;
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
