#pragma once

#include "vti/HandedInAnswers.h"
#include "vti/VtiGlobals.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class CQuelo4VTI;
class PrivateLinkServer;

namespace orvex::test {

class SimulatorFixture;

// The simulated analyzers and a link server of the test's own, for a whole test suite: the
// simulator with N analyzers from COM3 on, the private link server, and this program's clock
// at the same scale, so that one clock second of the test is one simulated second.
class SimulatedAnalyzers {
public:
    explicit SimulatedAnalyzers(int analyzers, double scale = 20, QStringList extraArguments = {});
    ~SimulatedAnalyzers();
    SimulatedAnalyzers(const SimulatedAnalyzers&) = delete;
    SimulatedAnalyzers& operator=(const SimulatedAnalyzers&) = delete;

    // Starts the simulator and the link server; false with errorText() when the simulator
    // does not come up.
    bool start();
    SimulatorFixture& simulator() { return *m_sim; }
    QList<int> comPorts() const;
    QString errorText() const;
    // The process id of the link server on the test's bus name; 0 while none runs.
    qint64 linkServerPid() const;

private:
    std::unique_ptr<SimulatorFixture> m_sim;
    std::unique_ptr<PrivateLinkServer> m_link;
    double m_scale;
};

// One headless run of the instrument access object, as a test element drives it without
// windows: the channels are handed in (HandedInAnswers), the access object chooses them
// (InitVTI) and starts the test of the given type with the settings rows (CTestParams);
// then the test takes collection passes, one per clock second as the result timer does, and
// stops the run (DestroyVTI).
class HeadlessRun {
public:
    using Choice = HandedInAnswers::Choice;

    struct Options {
        int testId = 100; // 100 Flow, 200 Occlusion, 300 Dual Flow, 400 PCA
        std::vector<Choice> channels;
        // One settings row per test channel number, in order (row n for test channel n).
        QStringList rows;
        // The ports to identify; empty: the simulator's.
        std::vector<int> scanPorts;
        IChannelAnswers::PrimeAnswer prime = IChannelAnswers::PrimeAnswer::Start;
    };

    // Test channels 1..count on the given analyzers in order, four to an analyzer.
    static std::vector<Choice> channelsInOrder(const QList<int>& comPorts, int count);
    // The same as the host program's arguments: "--channels" ("COM:key=test channel,...") and
    // "--ports" ("COM,...").
    static QString channelArgument(const QList<int>& comPorts, int count);
    static QString portArgument(const QList<int>& comPorts);
    // The default settings row of a test type for a given set rate.
    static QString defaultRow(int testId, int rate);

    HeadlessRun(const QList<int>& simulatorPorts, Options options);
    ~HeadlessRun();
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;

    // Chooses the channels and starts the test; false with errorText() when either fails.
    bool start();
    // Takes `passes` collection passes, one clock second apart; returns how many delivered data.
    int takePasses(int passes);
    // Stops the channels and lets the ports go; safe to call twice.
    void stop();

    const std::shared_ptr<CQuelo4VTI>& vti() const { return m_vti; }
    const std::shared_ptr<HandedInAnswers>& answers() const { return m_answers; }
    QString errorText() const { return m_error; }

private:
    Options m_options;
    std::shared_ptr<HandedInAnswers> m_answers;
    std::shared_ptr<CQuelo4VTI> m_vti;
    std::shared_ptr<vti::GridDetails> m_rows;
    QString m_error;
    bool m_started = false;
};

} // namespace orvex::test
