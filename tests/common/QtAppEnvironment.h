#pragma once

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

// One application object for the whole test program, as the deliverables run inside one.
class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "common-tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }

private:
    std::unique_ptr<QApplication> app;
};

// Registered once for the program, whichever test files include this.
inline const auto* const qtAppEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);
