#include "plugin/views/ResultViewFactory.h"

#include "plugin/views/XResultDualFlow.h"
#include "plugin/views/XResultFlow.h"
#include "plugin/views/XResultOcclusion.h"
#include "plugin/views/XResultPCA.h"

namespace OrvexQuelo4 {

namespace {

// The window's grids are the real ones from the moment the plug-in is loaded.
[[maybe_unused]] const bool kResultViewsInstalled = (installResultViews(), true);

template <class Grid> IResultView* makeGrid(QWidget* parent) {
    return new Grid(parent);
}

// Each test type's grid, with the name it has on the test guide window.
struct GridOfType {
    long testId;
    IResultView* (*make)(QWidget* parent);
    const char* name;
};
const GridOfType kGrids[] = {{100, makeGrid<XResultFlow>, "xrvFlowResult"},
                             {200, makeGrid<XResultOcclusion>, "xrvOcclResult"},
                             {300, makeGrid<XResultDualFlow>, "xrvDualFlowResult"},
                             {400, makeGrid<XResultPCA>, "xrvPCAResult"}};

} // namespace

IResultView* ResultViewFactory::createGrid(long testId, QWidget* parent) {
    for (const GridOfType& type : kGrids) {
        if (type.testId != testId) continue;
        IResultView* grid = type.make(parent);
        grid->setObjectName(QString::fromLatin1(type.name));
        return grid;
    }
    return nullptr;
}

IResultView* ResultViewFactory::createResultView(long testId, QWidget* parent) {
    if (IResultView* grid = createGrid(testId, parent)) return grid;
    return LayeredViewFactory::createResultView(testId, parent);
}

void installResultViews() {
    LayeredViewFactory::install<ResultViewFactory>();
}

} // namespace OrvexQuelo4
