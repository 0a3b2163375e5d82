/*
 * Drives the instrument access object through tests against simulated analyzers.
 * SimulatedAnalyzers holds the simulator, the link server and the clock scale that a run depends
 * on. HeadlessRun then goes through start, takePasses and stop, while its static helpers turn the
 * simulator's ports into channel choices, argument strings and settings rows. The clock scale and
 * the VtiGlobals state belong to the whole program, so start and teardown reset them.
 */
#include "tests/support/HeadlessRun.h"

#include "common/Clock.h"
#include "common/Wait.h"
#include "tests/support/PrivateLinkServer.h"
#include "tests/support/SimulatorFixture.h"
#include "vti/CQuelo4VTI.h"
#include "vti/CTestParams.h"
#include "vti/VtiGlobals.h"

namespace orvex::test {

SimulatedAnalyzers::SimulatedAnalyzers(int analyzers, double scale, QStringList extraArguments)
    : m_scale(scale) {
    SimulatorFixture::Options o;
    o.analyzers = analyzers;
    o.firstCom = 3;
    o.scale = scale;
    o.extraArguments = std::move(extraArguments);
    m_sim = std::make_unique<SimulatorFixture>(o);
}

// Takes things down in the reverse of start(): link server, simulator, then the program-wide
// clock, which returns to scale 1 for whatever runs next.
SimulatedAnalyzers::~SimulatedAnalyzers() {
    m_link.reset();
    m_sim.reset();
    Clock::setScaleForTest(1);
}

bool SimulatedAnalyzers::start() {
    Clock::setScaleForTest(m_scale);
    if (!m_sim->start()) return false;
    m_link = std::make_unique<PrivateLinkServer>(m_scale);
    return true;
}

QList<int> SimulatedAnalyzers::comPorts() const {
    return m_sim->comPorts();
}

QString SimulatedAnalyzers::errorText() const {
    return m_sim->errorText();
}

qint64 SimulatedAnalyzers::linkServerPid() const {
    return m_link ? m_link->serverPid() : 0;
}

std::vector<HeadlessRun::Choice> HeadlessRun::channelsInOrder(const QList<int>& comPorts, int count) {
    std::vector<Choice> channels;
    // Both the port index and the key come from n - 1, because test channels and keys count from
    // 1. With ports {3, 4}, channel 6 gives index 5 / 4 = 1, so port 4, and key 5 % 4 + 1 = 2. The
    // loop also ends when the ports run out: a count of 10 on two ports gives 8 channels and no
    // error.
    for (int n = 1; n <= count && (n - 1) / 4 < comPorts.size(); ++n)
        channels.push_back({comPorts[(n - 1) / 4], (n - 1) % 4 + 1, n});
    return channels;
}

QString HeadlessRun::channelArgument(const QList<int>& comPorts, int count) {
    QStringList parts;
    for (const auto& c : channelsInOrder(comPorts, count))
        parts << QStringLiteral("%1:%2=%3").arg(c.comPort).arg(c.key).arg(c.testChannel);
    return parts.join(',');
}

QString HeadlessRun::portArgument(const QList<int>& comPorts) {
    QStringList parts;
    for (int p : comPorts)
        parts << QString::number(p);
    return parts.join(',');
}

QString HeadlessRun::defaultRow(int testId, int rate) {
    switch (testId) {
    case 200:
        return QString::number(rate);
    case 300:
        return QStringLiteral("%1#50#5#15#0#00:00:00").arg(rate);
    case 400:
        return QStringLiteral("1#%1#01:00#10#5#0#0#00:00:00").arg(rate);
    default:
        return QStringLiteral("%1#20#0#00:00:00").arg(rate);
    }
}

HeadlessRun::HeadlessRun(const QList<int>& simulatorPorts, Options options) : m_options(std::move(options)) {
    if (m_options.scanPorts.empty()) m_options.scanPorts.assign(simulatorPorts.begin(), simulatorPorts.end());
}

HeadlessRun::~HeadlessRun() {
    stop();
}

bool HeadlessRun::start() {
    // Each run starts from the library's state at load, as a new test does.
    vti::VtiGlobals::resetForTest();
    HandedInAnswers::Settings s;
    s.scanPorts = m_options.scanPorts;
    s.channels = m_options.channels;
    s.primeAnswer = m_options.prime;
    m_answers = std::make_shared<HandedInAnswers>(s);
    m_vti = std::make_shared<CQuelo4VTI>();
    m_vti->setAnswers(m_answers);
    m_rows = std::make_shared<vti::GridDetails>();
    for (const auto& row : m_options.rows)
        m_rows->Add(row);
    m_vti->AllowFewerChannel(1);
    m_vti->TotalChannelsSelCustomSet(static_cast<int32_t>(m_options.rows.size()));
    if (m_vti->InitVTI(false) != 1) {
        m_error = QStringLiteral("channel choice refused: ") + m_answers->errorText();
        return false;
    }
    // Set between the two steps that can fail: after a refused StartTest, stop() still calls
    // DestroyVTI, while after a refused InitVTI it does nothing.
    m_started = true;
    CTestParams params;
    // The text before the first # of row one, as a number; 0 without rows. In rows from defaultRow
    // this is the rate, except for type 400, whose row opens with 1.
    const float first =
        m_options.rows.isEmpty() ? 0.0f : m_options.rows.first().section(u'#', 0, 0).toFloat();
    switch (m_options.testId) {
    case 200:
        params.SetOcclTestParams(first, m_rows);
        break;
    case 300:
        params.SetDualFlowTestParams(first, m_rows);
        break;
    case 400:
        params.SetPCATestParams(first, m_rows);
        break;
    default:
        params.SetFlowTestParams(first, m_rows);
        break;
    }
    if (!m_vti->StartTest(params)) {
        m_error = QStringLiteral("start refused: ") + m_vti->LastErrorText();
        return false;
    }
    return true;
}

int HeadlessRun::takePasses(int passes) {
    int delivered = 0;
    // The wait comes before each read, so even the first pass has a clock second to gather data.
    // Before start() there is no access object and the result is 0.
    for (int i = 0; i < passes && m_vti; ++i) {
        waitFor(1000);
        if (m_vti->GetResult()) ++delivered;
    }
    return delivered;
}

void HeadlessRun::stop() {
    if (!m_started || !m_vti) return;
    m_started = false;
    m_vti->DestroyVTI(false);
}

} // namespace orvex::test
