#pragma once

// A Flow step whose next result tick, once an action is armed, runs that action inside its
// collection, so that a test's click lands inside a collection pass every time however fast or
// slow the machine is: the action is posted as the tick begins, and the collection's first pass
// of the message loop (where a click that came meanwhile runs) runs it; with two hops, the pass
// after that, which comes as the collection decodes the lines it took. The tick itself is the
// element's.

#include "plugin/element/CTestFlow.h"

#include <QScopeGuard>
#include <QTimer>
#include <functional>
#include <utility>

class FlowWithAHeldTick : public CTestFlow {
public:
    std::function<void()> inTheNextCollection;
    int hops = 1;
    // Posted as the run's stop begins: it runs in the stop's waits.
    std::function<void()> asTheStopBegins;
    int stopsUnderWay = 0;
    int stopsRun = 0;

protected:
    void onResultTimerTick() override {
        if (auto action = std::exchange(inTheNextCollection, {})) post(std::move(action), hops);
        CTestFlow::onResultTimerTick();
    }
    void onStopTest() override {
        ++stopsRun;
        ++stopsUnderWay;
        const auto done = qScopeGuard([this] { --stopsUnderWay; });
        if (auto action = std::exchange(asTheStopBegins, {})) QTimer::singleShot(0, this, std::move(action));
        CTestFlow::onStopTest();
    }

private:
    void post(std::function<void()> action, int n) {
        QTimer::singleShot(0, this, [this, action = std::move(action), n]() mutable {
            if (n > 1)
                post(std::move(action), n - 1);
            else
                action();
        });
    }
};
