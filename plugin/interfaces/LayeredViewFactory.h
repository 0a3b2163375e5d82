#pragma once

#include "plugin/interfaces/GuideViewFactory.h"

#include <memory>

namespace OrvexQuelo4 {

// A view library's factory, installed over the factory it finds: it makes its own views and
// takes the others from the factory below, so the libraries can install theirs in any order.
class LayeredViewFactory : public IGuideViewFactory {
public:
    explicit LayeredViewFactory(std::shared_ptr<IGuideViewFactory> others);

    // The factory below's views; none without one.
    ILivePanel* createLivePanel(long testId, QWidget* parent) override;
    IResultView* createResultView(long testId, QWidget* parent) override;
    IFullscreenView* createFullscreenView(QWidget* parent) override;

    // Puts a Layer over the factory in place, unless that is one already.
    template <class Layer> static void install() {
        const auto current = guideViewFactory();
        if (dynamic_cast<Layer*>(current.get())) return;
        setGuideViewFactory(std::make_shared<Layer>(current));
    }

private:
    std::shared_ptr<IGuideViewFactory> m_others;
};

} // namespace OrvexQuelo4
