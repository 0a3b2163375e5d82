// Cost of a live flow graph panel over a 100-hour run at one sample a second (360,000 samples):
// one appended sample at the start of the run and at its end, one unchanged sample at its end,
// and one full repaint of the plot at the end; the appended sample and the repaint also for a
// run whose link lost eleven minutes at hour 50. Run under the offscreen platform: QT_QPA_PLATFORM=offscreen.
#include "bench/support/BenchSupport.h"
#include "graph/data/CDynamicArray.h"
#include "graph/ui/XGraph.h"
#include "platform/grid/Twips.h"
#include "platform/plot/PlotControl.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>

namespace twips = orvex::twips;

namespace {

constexpr int32_t RunSeconds = 100 * 3600;
constexpr int32_t Measured = 1000;

// A flow around 100 ml/h with two decimals of noise: nearly every sample differs.
float sample(int32_t i) {
    const uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
    return 100.0f + float(static_cast<int>(h >> 20) % 401 - 200) / 100.0f;
}

struct LivePanel {
    LivePanel() {
        twips::placeAndNotify(&panel, QRect(twips::geometryOf(&panel).topLeft(), QSize(11880, 5325)));
        panel.show();
        buffer->Initialize(100, 1, RunSeconds, nullptr);
        buffer->Add(0, 0);
        panel.Initialize(egtFlowTime, buffer, "29536::Flow vs Time", 1);
    }
    // With `lost`, the seconds of LostFrom..LostTo are never fed, and marked before the one after.
    void fill(int32_t from, int32_t to, bool lost = false) {
        for (int32_t i = from; i <= to; ++i) {
            if (lost && i >= LostFrom && i <= LostTo) continue;
            if (lost && i == LostTo + 1) buffer->MarkUnmeasured(LostFrom, LostTo);
            buffer->Add(sample(i), i);
        }
    }
    static constexpr int32_t LostFrom = 50 * 3600;
    static constexpr int32_t LostTo = LostFrom + 659;
    XGraph panel;
    std::shared_ptr<CDynamicArray> buffer = std::make_shared<CDynamicArray>();
};

void BM_AppendAtStart(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        LivePanel live;
        state.ResumeTiming();
        live.fill(1, Measured);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Measured);
}
BENCHMARK(BM_AppendAtStart)->Unit(benchmark::kMicrosecond)->Iterations(5);

// Samples appended near the end of a 100-hour run, `steady` at one value after the noisy hours.
void appendAtEnd(benchmark::State& state, bool steady, bool lost = false) {
    LivePanel live;
    live.fill(1, RunSeconds - Measured * 6, lost);
    QCoreApplication::processEvents();
    int32_t next = RunSeconds - Measured * 6 + 1;
    for (auto _ : state) {
        for (int32_t i = next; i < next + Measured; ++i)
            live.buffer->Add(steady ? 100.0f : sample(i), i);
        next += Measured;
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Measured);
    state.counters["points"] = live.panel.Plot()->Channel(0).Count();
}

void BM_AppendAtEnd(benchmark::State& state) {
    appendAtEnd(state, false);
}
BENCHMARK(BM_AppendAtEnd)->Unit(benchmark::kMicrosecond)->Iterations(5);

// A channel that holds its value after 100 noisy hours: each second moves the level's end point
// (the graph must reach the last sample), which costs the same as an appended change.
void BM_SteadyAtEnd(benchmark::State& state) {
    appendAtEnd(state, true);
}
BENCHMARK(BM_SteadyAtEnd)->Unit(benchmark::kMicrosecond)->Iterations(5);

// The same after a gap: the samples after it are drawn by stretches.
void BM_AppendAtEndAfterAGap(benchmark::State& state) {
    appendAtEnd(state, false, true);
}
BENCHMARK(BM_AppendAtEndAfterAGap)->Unit(benchmark::kMicrosecond)->Iterations(5);

void replotAtEnd(benchmark::State& state, bool lost) {
    LivePanel live;
    live.fill(1, RunSeconds - 1, lost);
    QCoreApplication::processEvents();
    for (auto _ : state)
        live.panel.Plot()->Replot();
    state.counters["points"] = live.panel.Plot()->Channel(0).Count();
}

void BM_ReplotAtEnd(benchmark::State& state) {
    replotAtEnd(state, false);
}
BENCHMARK(BM_ReplotAtEnd)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ReplotAtEndAfterAGap(benchmark::State& state) {
    replotAtEnd(state, true);
}
BENCHMARK(BM_ReplotAtEndAfterAGap)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return orvex::bench::runBenchmarks(argc, argv);
}
