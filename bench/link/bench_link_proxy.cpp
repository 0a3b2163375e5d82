// The link server as its clients meet it: data lines a second through the server and its client
// proxy while three analyzers stream twelve Flow channels, and the server's CPU while three ports
// are open and idle (the watchdog ticking). The server is the real one, started by the session
// bus, against the simulator.
//
//   cmake -DORVEX_BENCH=ON ... && cmake --build <dir> --target bench_link_proxy
//   dbus-run-session --config-file=<dir>/dbus-session.conf -- <dir>/bin/bench_link_proxy
#include "common/Wait.h"
#include "link/client/CQuelo4Channel.h"
#include "link/client/GGlobals.h"
#include "platform/automation/Collection.h"
#include "tests/support/PrivateLinkServer.h"
#include "tests/support/SimulatorFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>

#include <memory>
#include <unistd.h>
#include <vector>

using OrvexQueloLink::CQuelo4Channel;
using OrvexQueloLink::GGlobals;

namespace {

constexpr int kAnalyzers = 3;
constexpr int kFirstCom = 3;

// User plus system CPU seconds of a process.
double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Fields after the name: state is 0, utime 11, stime 12.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The simulator at scale 1000, then the server (whose environment carries the simulator's port
// map), then the three ports opened through the proxy; one for the whole program, since a
// process keeps talking to the server that made its objects.
struct Setup {
    Setup() {
        orvex::test::SimulatorFixture::Options o;
        o.analyzers = kAnalyzers;
        o.firstCom = kFirstCom;
        o.scale = 1000;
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

// Twelve channels streaming at simulator scale 1000 (12,000 lines a second); each iteration
// lets about 100 ms of lines queue in the server and times taking all of them out through the
// proxy. items_per_second is lines a second of retrieval; delivered_per_s is what arrived over
// the whole run of the benchmark.
Setup* g_setup = nullptr;

void BM_LinesThroughTheProxy(benchmark::State& state) {
    Setup& setup = *g_setup;
    if (!setup.error.isEmpty()) {
        state.SkipWithError(setup.error.toStdString().c_str());
        return;
    }
    for (auto& port : setup.ports) {
        for (int key = 1; key <= 4; ++key)
            port->Transmit(QStringLiteral("[C%1F,123456,Brenk,500]\r\n").arg(key), 2000);
        for (int key = 1; key <= 4; ++key)
            port->Transmit(QStringLiteral("[C%1F]\r\n").arg(key), 2000);
    }
    int64_t lines = 0;
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        state.PauseTiming();
        orvex::waitFor(100);
        state.ResumeTiming();
        for (auto& port : setup.ports) {
            for (int key = 1; key <= 4; ++key) {
                orvex::Collection<QString> taken;
                port->RetrieveData(key, taken);
                lines += taken.Count();
            }
        }
    }
    state.SetItemsProcessed(lines);
    state.counters["delivered_per_s"] =
        static_cast<double>(lines) * 1000.0 / static_cast<double>(wall.elapsed());
    for (auto& port : setup.ports)
        for (int key = 1; key <= 4; ++key)
            port->Transmit(QStringLiteral("[END,%1]\r\n").arg(key), 2000);
}
BENCHMARK(BM_LinesThroughTheProxy)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);

// Three ports open and idle (every channel ended) for the given seconds: the server's CPU as a
// percentage of one core.
void BM_IdleServerWithThreeOpenPorts(benchmark::State& state) {
    Setup& setup = *g_setup;
    if (!setup.error.isEmpty()) {
        state.SkipWithError(setup.error.toStdString().c_str());
        return;
    }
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
    // The simulator and the server are found beside this program.
    if (!qEnvironmentVariableIsSet("ORVEX_BUILD_DIR"))
        qputenv("ORVEX_BUILD_DIR",
                (QCoreApplication::applicationDirPath() + QStringLiteral("/..")).toLocal8Bit());
    benchmark::Initialize(&argc, argv);
    g_setup = new Setup();
    benchmark::RunSpecifiedBenchmarks();
    delete g_setup;
    benchmark::Shutdown();
    return 0;
}
