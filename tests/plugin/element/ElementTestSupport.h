#pragma once

// What the element tests share: a private registry file and the plug-in's run state as at load
// for every test, and a script that acts on the test guide window once its modal show runs.
#include "host/HostErrorService.h"
#include "plugin/guide/FTestGuide.h"
#include "tests/plugin/CleanStateTest.h"
#include "vti/VtiGlobals.h"

#include <QApplication>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace elementtest {

// The instrument library's globals and the host's error reports start empty too.
class ElementTest : public plugintest::CleanStateTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CleanStateTest::SetUp());
        vti::VtiGlobals::resetForTest();
        orvex::HostErrorService::clear();
    }
    void TearDown() override {
        CleanStateTest::TearDown();
        vti::VtiGlobals::resetForTest();
        orvex::HostErrorService::setReporter(nullptr);
    }
};

// The open test guide window, when one is shown.
inline OrvexQuelo4::FTestGuide* shownGuide() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* guide = qobject_cast<OrvexQuelo4::FTestGuide*>(w); guide && guide->isVisible())
            return guide;
    return nullptr;
}

// Perform of `element` with `body` run inside the window's modal show; unless the body ended it,
// the window is then left with `endAction`.
template <class Element, class Setup>
void performWithin(Element& element, const Setup& setup,
                   const std::function<void(OrvexQuelo4::FTestGuide&)>& body, int endAction) {
    QTimer::singleShot(0, [&] {
        OrvexQuelo4::FTestGuide* w = element.window();
        if (!w) return;
        body(*w);
        if (element.window() && element.window()->isVisible()) emit element.window()->UserAction(endAction);
    });
    element.Perform(setup);
}

// Runs `step` on the window once it shows (polled on the event loop, so the script runs inside
// the window's modal show); the next step of a list runs when the previous one has returned and
// the window still shows. A step returning false ends the script.
class GuideScript : public QObject {
public:
    using Step = std::function<void(OrvexQuelo4::FTestGuide&)>;
    explicit GuideScript(std::vector<Step> steps) : m_steps(std::move(steps)) {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }
    int stepsDone() const { return m_done; }

private:
    void poll() {
        if (m_busy || m_done >= static_cast<int>(m_steps.size())) return;
        OrvexQuelo4::FTestGuide* guide = shownGuide();
        if (!guide) return;
        m_busy = true;
        m_steps[size_t(m_done)](*guide);
        ++m_done;
        m_busy = false;
    }
    std::vector<Step> m_steps;
    QTimer m_timer;
    int m_done = 0;
    bool m_busy = false;
};

} // namespace elementtest
