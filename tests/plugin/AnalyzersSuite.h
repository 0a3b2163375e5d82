#pragma once

#include "tests/support/HeadlessRun.h"
#include "tests/support/SimulatorFixture.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace plugintest {

// A test suite on N simulated analyzers and a link server of its own, started once for the
// whole suite (see SimulatedAnalyzers); Base is the fixture its tests build on otherwise.
template <int N, class Base = ::testing::Test> class AnalyzersSuite : public Base {
protected:
    static void SetUpTestSuite() {
        analyzers = new orvex::test::SimulatedAnalyzers(N);
        ASSERT_TRUE(analyzers->start()) << analyzers->errorText().toStdString();
    }
    static void TearDownTestSuite() {
        delete analyzers;
        analyzers = nullptr;
    }

    // A headless run of the test type with the rows, one channel a row in the ports' order, for two
    // collection passes; false, with error saying why, when it does not start.
    static bool runRows(int testId, const QStringList& rows, QString& error) {
        orvex::test::HeadlessRun::Options o;
        o.testId = testId;
        o.rows = rows;
        o.channels =
            orvex::test::HeadlessRun::channelsInOrder(analyzers->comPorts(), static_cast<int>(rows.size()));
        orvex::test::HeadlessRun run(analyzers->comPorts(), o);
        const bool started = run.start();
        error = run.errorText();
        if (started) run.takePasses(2);
        run.stop();
        return started;
    }

    // The configure commands ("[C" with the channel key) the analyzer on the COM port received.
    static QStringList configureCommands(int com) {
        QStringList out;
        for (const auto& line : analyzers->simulator().received(com))
            if (line.line.startsWith(QStringLiteral("[C")) && line.line.contains(QStringLiteral(",240512,")))
                out << line.line;
        return out;
    }

    static inline orvex::test::SimulatedAnalyzers* analyzers = nullptr;
};

} // namespace plugintest
