#pragma once

#include <QWidget>
#include <memory>

namespace OrvexQuelo4 {

class IFullscreenView;
class ILivePanel;
class IResultView;

// Where the test guide window gets its child views: one live panel and one result grid per test
// type (100 flow, 200 occlusion, 300 dual flow, 400 PCA) and the four-pane view. Until the views
// install their factory, the window gets placeholders that show nothing and do nothing, so a
// window can be built and driven on its own (tests install recording views).
class IGuideViewFactory {
public:
    virtual ~IGuideViewFactory() = default;
    virtual ILivePanel* createLivePanel(long testId, QWidget* parent) = 0;
    virtual IResultView* createResultView(long testId, QWidget* parent) = 0;
    virtual IFullscreenView* createFullscreenView(QWidget* parent) = 0;
};

// The factory in use; the placeholders' when none was set.
std::shared_ptr<IGuideViewFactory> guideViewFactory();
// None brings the placeholders back. Windows made before keep the views they have.
void setGuideViewFactory(std::shared_ptr<IGuideViewFactory> factory);

} // namespace OrvexQuelo4
