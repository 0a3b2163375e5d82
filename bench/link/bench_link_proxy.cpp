// The link server as its clients meet it: data lines through the server and its client proxy
// while three analyzers stream twelve Flow channels, a long backlog of one channel taken out at
// once, and the server's CPU while three ports are open and idle (the watchdog ticking). The
// server is the real one, started by the session bus, against the simulator.
//
//   cmake -DORVEX_BENCH=ON ... && cmake --build <dir> --target bench_link_proxy
//   dbus-run-session --config-file=<dir>/dbus-session.conf -- <dir>/bin/bench_link_proxy
//
// The simulator runs at ORVEX_BENCH_SIM_SCALE times real time (16000 unless set): twelve
// channels then offer 192,000 lines a second.
#include "bench/support/BenchSupport.h"
#include "common/Wait.h"
#include "link/client/CQuelo4Channel.h"
#include "link/client/GGlobals.h"
#include "platform/automation/Collection.h"
#include "tests/support/PrivateLinkServer.h"
#include "tests/support/SimulatorFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using OrvexQueloLink::CQuelo4Channel;
using OrvexQueloLink::GGlobals;

using orvex::bench::cpuSeconds;

namespace {

constexpr int kAnalyzers = 3;
constexpr int kFirstCom = 3;
constexpr int kKeys = 4;

double simulatorScale() {
    bool ok = false;
    const double scale = qEnvironmentVariable("ORVEX_BENCH_SIM_SCALE").toDouble(&ok);
    return ok && scale > 0 ? scale : 16000;
}

// The simulator at its scale, then the server (whose environment carries the simulator's port
// map), then the three ports opened through the proxy; one for the whole program, since a
// process keeps talking to the server that made its objects.
struct Setup {
    Setup() {
        orvex::test::SimulatorFixture::Options o;
        o.analyzers = kAnalyzers;
        o.firstCom = kFirstCom;
        o.scale = simulatorScale();
        o.extraArguments = {"--configure-time", "0", "--prime-time", "0"};
        sim = std::make_unique<orvex::test::SimulatorFixture>(o);
        if (!sim->start()) {
            error = sim->errorText();
            return;
        }
        server = std::make_unique<PrivateLinkServer>(1);
        GGlobals::ArrayCount(kAnalyzers);
        for (int i = 1; i <= kAnalyzers; ++i) {
            auto port = GGlobals::QueloChannel(i);
            port->OpenPort(static_cast<int16_t>(kFirstCom + i - 1), QStringLiteral("19200,n,8,1"));
            if (port->Port() == 0) {
                error = QStringLiteral("COM%1 did not open").arg(kFirstCom + i - 1);
                return;
            }
            port->AssignEventComm();
            ports.push_back(port);
        }
    }
    // The simulator's clock in simulated milliseconds.
    qint64 simulatedMs() { return sim->command(QStringLiteral("time")).section(' ', 1, 1).toLongLong(); }
    void startChannels(int ports, int keys) {
        for (int p = 0; p < ports; ++p) {
            for (int key = 1; key <= keys; ++key)
                this->ports[static_cast<size_t>(p)]->Transmit(
                    QStringLiteral("[C%1F,123456,Brenk,500]\r\n").arg(key), 2000);
            for (int key = 1; key <= keys; ++key)
                this->ports[static_cast<size_t>(p)]->Transmit(QStringLiteral("[C%1F]\r\n").arg(key), 2000);
        }
    }
    void endChannels(int ports, int keys) {
        for (int p = 0; p < ports; ++p)
            for (int key = 1; key <= keys; ++key)
                this->ports[static_cast<size_t>(p)]->Transmit(QStringLiteral("[END,%1]\r\n").arg(key), 2000);
    }
    // Takes every queued line of the given ports and keys out through the proxy.
    int64_t retrieveAll(int ports, int keys) {
        int64_t lines = 0;
        for (int p = 0; p < ports; ++p) {
            for (int key = 1; key <= keys; ++key) {
                orvex::Collection<QString> taken;
                this->ports[static_cast<size_t>(p)]->RetrieveData(key, taken);
                lines += taken.Count();
            }
        }
        return lines;
    }

    ~Setup() {
        for (auto& port : ports)
            port->ClosePort();
        ports.clear();
        server.reset();
        sim.reset();
    }

    std::unique_ptr<orvex::test::SimulatorFixture> sim;
    std::unique_ptr<PrivateLinkServer> server;
    std::vector<std::shared_ptr<CQuelo4Channel>> ports;
    QString error;
};

Setup* g_setup = nullptr;

// Whether the setup is ready for a benchmark; the benchmark is skipped with the setup's error if not.
bool setupReady(benchmark::State& state) {
    if (g_setup->error.isEmpty()) return true;
    state.SkipWithError(g_setup->error.toStdString().c_str());
    return false;
}

// Twelve channels streaming; each iteration lets about 100 ms of lines queue in the server and
// times taking all of them out through the proxy. items_per_second is lines a second of
// retrieval; offered_per_s is what the simulator sent (one record a channel and simulated
// second), delivered_per_s what came out of the proxy over the whole run. A run that ends more
// than two rounds' worth of lines behind is labelled as having fallen behind, with the lines it
// left; the CPU of the server, the simulator and this client tell which of them could not keep
// up.
void BM_LinesThroughTheProxy(benchmark::State& state) {
    if (!setupReady(state)) return;
    Setup& setup = *g_setup;
    const int channels = kAnalyzers * kKeys;
    setup.startChannels(kAnalyzers, kKeys);
    // Lines of the configure and start exchanges are not part of the run.
    setup.retrieveAll(kAnalyzers, kKeys);
    const qint64 simStart = setup.simulatedMs();
    const qint64 serverPid = setup.server->serverPid();
    const qint64 simPid = setup.sim->processId();
    const double serverCpuBefore = cpuSeconds(serverPid);
    const double simCpuBefore = cpuSeconds(simPid);
    const double ownCpuBefore = cpuSeconds(QCoreApplication::applicationPid());
    int64_t lines = 0;
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        state.PauseTiming();
        orvex::waitFor(100);
        state.ResumeTiming();
        lines += setup.retrieveAll(kAnalyzers, kKeys);
    }
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    const qint64 simEnd = setup.simulatedMs();
    state.counters["server_cpu_pct"] = 100.0 * (cpuSeconds(serverPid) - serverCpuBefore) / seconds;
    state.counters["sim_cpu_pct"] = 100.0 * (cpuSeconds(simPid) - simCpuBefore) / seconds;
    state.counters["client_cpu_pct"] =
        100.0 * (cpuSeconds(QCoreApplication::applicationPid()) - ownCpuBefore) / seconds;
    setup.endChannels(kAnalyzers, kKeys);
    const double offered = static_cast<double>(channels) * static_cast<double>(simEnd - simStart) / 1000.0;
    const double behind = offered - static_cast<double>(lines);
    // Taking everything out every round, a reader that keeps up is behind by what arrived during
    // the last round or two; one that does not falls further behind round by round.
    const double perRound = offered / static_cast<double>(state.iterations());
    state.SetItemsProcessed(lines);
    state.counters["offered_per_s"] = offered / seconds;
    state.counters["delivered_per_s"] = static_cast<double>(lines) / seconds;
    state.counters["lines_behind"] = std::max(0.0, behind);
    state.SetLabel(behind <= 2 * perRound ? "kept up" : "FELL BEHIND: lines offered were not delivered");
    orvex::waitFor(200);
    setup.retrieveAll(kAnalyzers, kKeys);
}
BENCHMARK(BM_LinesThroughTheProxy)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);

// A backlog of one channel: ten hours of one record a second (36,000 lines) queued on one key
// while nobody took them, then taken out with one RetrieveData into the caller's collection,
// as a client does after a stall. Only the taking out is timed; fill_ms is the part of it that
// filling the collection takes (the same lines added once more, without the bus).
void BM_BacklogOfTenHoursOnOneKey(benchmark::State& state) {
    if (!setupReady(state)) return;
    Setup& setup = *g_setup;
    constexpr int kBacklog = 36000;
    auto& port = setup.ports.front();
    int64_t taken = 0;
    double fillMs = 0;
    for (auto _ : state) {
        setup.startChannels(1, 1);
        // Claimed first, so that the server keeps the channel's lines for its reader.
        setup.retrieveAll(1, 1);
        const bool queued = orvex::waitUntil([&] { return port->MsgColl().value_or(0) >= kBacklog; }, 600000);
        setup.endChannels(1, 1);
        if (!queued) {
            state.SkipWithError("the backlog did not build up within ten minutes");
            return;
        }
        // The lines still on their way settle before the timing.
        for (int last = -1, now = 0; now != last;) {
            last = now;
            orvex::waitFor(100);
            now = port->MsgColl().value_or(0);
        }
        QElapsedTimer timer;
        timer.start();
        orvex::Collection<QString> lines;
        port->RetrieveData(1, lines);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        taken += lines.Count();
        // The client's own part: the same lines into a collection once more, without the bus.
        timer.restart();
        orvex::Collection<QString> again;
        again.Reserve(lines.Count());
        for (const QString& line : lines)
            again.Add(line);
        fillMs += static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    state.SetItemsProcessed(taken);
    const auto n = static_cast<double>(state.iterations());
    state.counters["lines_per_backlog"] = static_cast<double>(taken) / n;
    state.counters["fill_ms"] = fillMs / n;
}
BENCHMARK(BM_BacklogOfTenHoursOnOneKey)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// What one RetrieveData costs each side of the bus: the client (this process: the calling
// thread and its bus thread) and the server, in CPU microseconds a call, on a key with nothing
// queued, so that only the call itself is measured. Arg 0: calls back to back; arg N: one call
// every N ms, as a run's result pass spreads them, so each call also pays for waking both
// processes from their idle wait.
void BM_OneRetrieveDataCall(benchmark::State& state) {
    if (!setupReady(state)) return;
    Setup& setup = *g_setup;
    auto& port = setup.ports.front();
    const int gapMs = static_cast<int>(state.range(0));
    const qint64 serverPid = setup.server->serverPid();
    // Nothing is queued on the key: whatever an earlier benchmark left is taken out first.
    orvex::Collection<QString> lines;
    port->RetrieveData(1, lines);
    const double server0 = cpuSeconds(serverPid);
    const double client0 = cpuSeconds(QCoreApplication::applicationPid());
    int64_t calls = 0;
    for (auto _ : state) {
        // A plain sleep between calls: nothing of this process runs meanwhile, so the CPU
        // counted is the calls' own.
        if (gapMs > 0) QThread::msleep(static_cast<unsigned long>(gapMs));
        orvex::Collection<QString> taken;
        port->RetrieveData(1, taken);
        ++calls;
    }
    // The process clocks tick in hundredths of a second: the figures are totals over many
    // calls divided by the calls.
    const double n = static_cast<double>(calls);
    state.counters["client_cpu_us_per_call"] = 1e6 * (cpuSeconds(QCoreApplication::applicationPid()) - client0) / n;
    state.counters["server_cpu_us_per_call"] = 1e6 * (cpuSeconds(serverPid) - server0) / n;
}
BENCHMARK(BM_OneRetrieveDataCall)->Arg(0)->Iterations(20000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneRetrieveDataCall)->Arg(20)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Three ports open and idle (every channel ended) for the given seconds: the server's CPU as a
// percentage of one core.
void BM_IdleServerWithThreeOpenPorts(benchmark::State& state) {
    if (!setupReady(state)) return;
    Setup& setup = *g_setup;
    const qint64 pid = setup.server->serverPid();
    for (auto _ : state) {
        const double before = cpuSeconds(pid);
        QElapsedTimer wall;
        wall.start();
        orvex::waitFor(static_cast<int>(state.range(0)) * 1000);
        state.counters["server_cpu_pct"] =
            100.0 * (cpuSeconds(pid) - before) / (static_cast<double>(wall.elapsed()) / 1000.0);
    }
}
BENCHMARK(BM_IdleServerWithThreeOpenPorts)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_setup = new Setup();
    benchmark::RunSpecifiedBenchmarks();
    delete g_setup;
    benchmark::Shutdown();
    return 0;
}
