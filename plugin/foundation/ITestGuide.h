#pragma once

class QWidget;

namespace OrvexQuelo4 {

// What the plug-in's run state knows of the test guide window: the window the result classes,
// live views and test elements reach through MUtils::GlobalTGObj. The window implements it;
// the calls the result classes make on it are added here as those classes need them.
class ITestGuide {
public:
    virtual ~ITestGuide() = default;

    // The window itself: the run state watches it, so a destroyed window is never reached.
    virtual QWidget* guideWindow() = 0;
};

} // namespace OrvexQuelo4
