#pragma once

#include "platform/automation/Collection.h"

#include <QString>
#include <QWidget>
#include <memory>

namespace orvex {
class ITestElement;
}

namespace OrvexQuelo4 {

class FTestGuide;

// The four-pane full-screen view (XFullscreenView) as the test guide window calls it.
class IFullscreenView : public QWidget {
    Q_OBJECT
public:
    using TextCollectionPtr = std::shared_ptr<orvex::Collection<QString>>;

    using QWidget::QWidget;

    // Keeps the element, its result and the window; fills each pane's channel list from the
    // run's channel entries (the parts after "%") plus "21001::Detailed view", and its graph
    // lists from the test type (mGraphTypes is not used); selects what the exit button kept.
    virtual void Initialize(const std::shared_ptr<orvex::ITestElement>& iteOwner, FTestGuide* frmOwner,
                            bool fShowLiveData, const TextCollectionPtr& mComboCollection,
                            const TextCollectionPtr& mGraphTypes) = 0;
    // The view's own window.
    virtual QWidget* MeHwnd() { return this; }
    // Stops the refresh timers of the detailed result panes.
    virtual void DisableTimer() = 0;

signals:
    // The exit button (after keeping each pane's choice), Esc and "x" (without).
    void ExitFullScreen();
};

} // namespace OrvexQuelo4
