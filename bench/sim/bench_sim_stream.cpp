// Record throughput of the simulator: 3 analyzers x 4 Flow channels at scale 1000 (12,000
// records a second), read through the serial control as the link server reads them. Reports
// what arrived against what the simulated clock says should have, the lag at the end, and the
// simulator's CPU time.
//
//   cmake -DORVEX_BENCH=ON ... && build/bin/bench_sim_stream
#include "bench/support/BenchSupport.h"
#include "common/Wait.h"
#include "platform/serial/SerialPortControl.h"
#include "sim/LiveRecord.h"
#include "tests/support/SimulatorFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

using orvex::bench::cpuSeconds;

namespace {

constexpr int kAnalyzers = 3;
constexpr int kFirstCom = 3;
constexpr double kScale = 1000;

// Receiving end of one analyzer's port: splits the incoming bytes into lines and keeps, for its
// four channels, the record count and the last time stamp, from which gaps and the final lag are
// worked out.
struct Port {
    orvex::SerialPortControl control;
    // Carries an unfinished line over to the next receive, since a chunk may end in the middle of
    // a record.
    QByteArray pending;
    std::array<int64_t, 4> records{};
    std::array<int32_t, 4> lastTicks{};
    int64_t gaps = 0;
    int64_t other = 0; // replies ("[OK]") and anything else

    void onReceive() {
        pending += control.input().toLatin1();
        qsizetype start = 0, end;
        while ((end = pending.indexOf("\r\n", start)) >= 0) {
            const auto r = orvex::sim::LiveRecord::parse(pending.mid(start, end - start));
            start = end + 2;
            if (!r) {
                ++other;
                continue;
            }
            auto& last = lastTicks[static_cast<size_t>(r->key - 1)];
            // Records are expected one simulated second, 256 ticks, apart; the first is due at 256
            // because the stored value starts at 0. A jump from 512 to 1280 counts as one gap,
            // though two records are missing, since the next line moves the reference on.
            if (r->ticks != last + 256) ++gaps;
            last = r->ticks;
            ++records[static_cast<size_t>(r->key - 1)];
        }
        pending.remove(0, start);
    }
};

// Configures the channels, reads the simulated clock, starts the channels and lets the stream run
// for the given real seconds, then compares the last time stamps with the clock. The ports are
// declared after the simulator, so they are destroyed before it.
void BM_StreamTwelveChannelsAtScale1000(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    for (auto _ : state) {
        orvex::test::SimulatorFixture::Options o;
        o.analyzers = kAnalyzers;
        o.firstCom = kFirstCom;
        o.scale = kScale;
        o.extraArguments = {"--configure-time", "0", "--prime-time", "0"};
        orvex::test::SimulatorFixture sim(o);
        if (!sim.start()) {
            state.SkipWithError(sim.errorText().toStdString().c_str());
            return;
        }
        std::vector<std::unique_ptr<Port>> ports;
        for (int i = 0; i < kAnalyzers; ++i) {
            // Held by pointer so that the address captured by the receive handler stays valid
            // while the vector grows.
            auto p = std::make_unique<Port>();
            p->control.setCommPort(kFirstCom + i);
            p->control.setSettings(QStringLiteral("19200,n,8,1"));
            p->control.setPortOpen(true);
            Port* raw = p.get();
            QObject::connect(&p->control, &orvex::SerialPortControl::receive, [raw] { raw->onReceive(); });
            for (int key = 1; key <= 4; ++key)
                p->control.setOutput(QStringLiteral("[C%1F,123456,Brenk,500]\r\n").arg(key));
            ports.push_back(std::move(p));
        }
        orvex::waitFor(50);
        // Read before the start commands go out, so the time taken to send them counts towards the
        // lag.
        const qint64 startSimMs = sim.command(QStringLiteral("time")).section(' ', 1, 1).toLongLong();
        for (auto& p : ports) {
            p->control.input(); // the configure replies
            for (int key = 1; key <= 4; ++key)
                p->control.setOutput(QStringLiteral("[C%1F]\r\n").arg(key));
            p->control.setReceiveThreshold(1);
        }
        const double cpuBefore = cpuSeconds(sim.processId());
        QElapsedTimer wall;
        wall.start();
        orvex::waitFor(seconds * 1000);
        // Measured, not assumed to be the requested time, since the rates are divided by it.
        const double wallSeconds = wall.elapsed() / 1000.0;
        const double simCpu = cpuSeconds(sim.processId()) - cpuBefore;
        const qint64 simNowMs = sim.command(QStringLiteral("time")).section(' ', 1, 1).toLongLong();

        int64_t total = 0, gaps = 0, other = 0;
        double worstLagSeconds = 0;
        for (auto& p : ports) {
            for (int k = 0; k < 4; ++k) {
                total += p->records[static_cast<size_t>(k)];
                // Simulated seconds since the start commands that have no record yet: a few
                // milliseconds of real time in flight, unless the stream falls behind.
                const double lag = static_cast<double>(simNowMs - startSimMs) / 1000.0 -
                                   p->lastTicks[static_cast<size_t>(k)] / 256.0;
                // With 10,000 simulated seconds gone and a last stamp of 2,557,440 ticks (9,990
                // s), the lag is 10 simulated seconds, 10 ms of real time at scale 1000.
                worstLagSeconds = std::max(worstLagSeconds, lag);
            }
            gaps += p->gaps;
            other += p->other;
        }
        state.counters["records_per_s"] = static_cast<double>(total) / wallSeconds;
        state.counters["records"] = static_cast<double>(total);
        state.counters["gaps"] = static_cast<double>(gaps);
        state.counters["other_lines"] = static_cast<double>(other);
        state.counters["end_lag_sim_s"] = worstLagSeconds;
        state.counters["sim_cpu_pct"] = 100.0 * simCpu / wallSeconds;
    }
}
// One iteration, because each starts its own simulator and overwrites the counters; the argument
// is real seconds.
BENCHMARK(BM_StreamTwelveChannelsAtScale1000)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return orvex::bench::runBenchmarks(argc, argv);
}
