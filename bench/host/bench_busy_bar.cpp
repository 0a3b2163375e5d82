// The run indicator of the host toolbar as a run shows it: the toolbar on a window of the test
// guide window's size, its busy bar on, shown offscreen for some seconds of real time. Reports
// the CPU this process spent a second of it (painting, flushing and the animation timer), with
// the machine's load, and the frames drawn.
//
//   cmake -DORVEX_BENCH=ON ... && QT_QPA_PLATFORM=offscreen build/bin/bench_busy_bar
#include "bench/support/BenchSupport.h"
#include "host/XTgProgressBar.h"
#include "host/XTgToolbar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

// Runs the event loop for the given real milliseconds, waking for nothing else.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Counts the bar's paint events.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void BM_BusyBarWhileARunShows(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    QWidget window;
    window.resize(1000, 700);
    auto* layout = new QVBoxLayout(&window);
    auto* toolbar = new orvex::XTgToolbar(&window);
    layout->addWidget(toolbar);
    layout->addStretch();
    window.show();
    runFor(500);
    toolbar->SetRunIndicator(QString(), true, true);
    PaintCounter counter;
    toolbar->runIndicator()->installEventFilter(&counter);
    for (auto _ : state) {
        counter.paints = 0;
        const double cpu = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runFor(seconds * 1000);
        const double real = static_cast<double>(wall.elapsed()) / 1000.0;
        state.counters["cpu_pct"] = 100.0 * (processCpuSeconds() - cpu) / real;
        state.counters["paints_per_s"] = counter.paints / real;
    }
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly)) state.SetLabel(("load " + load.readAll().left(14)).toStdString());
}
BENCHMARK(BM_BusyBarWhileARunShows)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return orvex::bench::runBenchmarks(argc, argv);
}
