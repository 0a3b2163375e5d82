#pragma once

#include "tests/support/HeadlessRun.h"
#include "tests/support/SimulatorFixture.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace orvex::test {

// A test suite against simulated analyzers: the suite starts them in its SetUpTestSuite (the
// simulator, a link server of the suite's own and this program's clock at their scale) and ends
// them after its last test. Base is the fixture the suite would derive from otherwise
// (::testing::Test, a ::testing::TestWithParam).
template <class Base = ::testing::Test> class SimulatorSuite : public Base {
public:
    static void TearDownTestSuite() { stopAnalyzers(); }

protected:
    // `count` analyzers from COM3 on at `scale` simulated seconds a real second; what went wrong,
    // empty when they came up.
    static QString tryStartAnalyzers(int count, double scale = 20, QStringList extraArguments = {}) {
        stopAnalyzers();
        analyzers = new SimulatedAnalyzers(count, scale, std::move(extraArguments));
        return analyzers->start() ? QString() : analyzers->errorText();
    }
    // The same, failing the suite when they do not come up.
    static void startAnalyzers(int count, double scale = 20, QStringList extraArguments = {}) {
        const QString error = tryStartAnalyzers(count, scale, std::move(extraArguments));
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    static void stopAnalyzers() {
        delete analyzers;
        analyzers = nullptr;
    }

    static QList<int> comPorts() { return analyzers ? analyzers->comPorts() : QList<int>(); }
    static SimulatorFixture& simulator() { return analyzers->simulator(); }
    // The lines the analyzer at `com` received since the last clear, without the simulator's
    // times.
    static QStringList wire(int com) {
        QStringList lines;
        for (const auto& line : simulator().received(com))
            lines << line.line;
        return lines;
    }

    // A headless run of the test type on the suite's analyzers: test channels 1..n in order, one
    // settings row each.
    static HeadlessRun::Options runOptions(int testId, const QStringList& rows) {
        HeadlessRun::Options options;
        options.testId = testId;
        const QList<int> ports = comPorts();
        options.channels = HeadlessRun::channelsInOrder(ports, static_cast<int>(rows.size()));
        options.rows = rows;
        options.scanPorts.assign(ports.begin(), ports.end());
        return options;
    }

    static inline SimulatedAnalyzers* analyzers = nullptr;
};

} // namespace orvex::test
