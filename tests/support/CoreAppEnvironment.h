#pragma once

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

namespace orvex::test {

// One QCoreApplication for a test program without widgets, so that event loops, timers and
// sockets work in its tests. Include this header in one source file of the program.
class CoreAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "orvex-tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QCoreApplication> m_app;
};

inline const auto* const coreAppEnvironment = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

} // namespace orvex::test
