#pragma once

#include <gtest/gtest.h>
#include <memory>

namespace orvex::test {

// One application object of type App for the whole test program, so that event loops, timers
// and sockets work in its tests, as the deliverables run inside one.
template <class App> class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "orvex-tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<App>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<App> m_app;
};

} // namespace orvex::test
