#pragma once

#include "platform/automation/Collection.h"

#include <QString>
#include <cstdint>
#include <memory>

class QWidget;

namespace orvex {
class IStandard;
}

namespace OrvexQuelo4 {

// What the plug-in's run state knows of the test guide window: the window the result classes,
// live views and test elements reach through MUtils::GlobalTGObj. FTestGuide implements it.
class ITestGuide {
public:
    virtual ~ITestGuide() = default;

    // The window itself: the run state watches it, so a destroyed window is never reached.
    virtual QWidget* guideWindow() = 0;

    // The result grid of the window's test type shows the caption in the row with the key (an
    // unknown key changes nothing). Failures reach the caller.
    virtual void UpdateResultItem(const QString& sKey, const QString& sCaption) = 0;
    // The PCA result grid removes the row with the key, whatever the window's test type.
    virtual void RemoveResultItem(const QString& sKey) = 0;
    // The test's limit standard matching the one chosen on the toolbar; none until one is chosen.
    virtual std::shared_ptr<orvex::IStandard> ToolBarSelStd() const = 0;

    // The live panels tell the window which test channel they show, then ask it to raise its
    // caption change, on which the running element titles the window after that channel. A
    // window that keeps no channel ignores both.
    virtual void setCurrentChannel(int32_t channel) { (void)channel; }
    virtual void CtlCaptionChange() {}

    // The run's channel entries (channel name, "%", test channel number), keyed by the test
    // channel number; none until a test has set them.
    virtual std::shared_ptr<orvex::Collection<QString>> TestChannels() const { return nullptr; }
};

} // namespace OrvexQuelo4
