// Opening and saving a test document with results, as `orvex` does it: the plug-in loaded through
// its class factory, the document read (every element re-created and loading its part, its
// result included) and written again. Give the document in ORVEX_BENCH_DOCUMENT, e.g. the one
// bench/host/system_bench.sh BUILD long wrote (a 100-hour, 12-channel Flow run).
#include "bench/support/BenchSupport.h"
#include "host/IPlugIn.h"
#include "host/ProgressLog.h"
#include "orvex/HostSetup.h"
#include "orvex/PlugInLoader.h"
#include "orvex/TestDocument.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

std::shared_ptr<orvex::IPlugIn> gPlugIn;
QString gDocument;

bool ready(benchmark::State& state) {
    if (gPlugIn && !gDocument.isEmpty()) return true;
    state.SkipWithError(gPlugIn ? "set ORVEX_BENCH_DOCUMENT to a test document" : "the plug-in did not load");
    return false;
}

void BM_LoadDocument(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state) {
        orvex::app::TestDocument doc(gPlugIn);
        QString error;
        if (!doc.load(gDocument, error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(doc.elements().size());
    }
}
BENCHMARK(BM_LoadDocument)->Unit(benchmark::kMillisecond);

void BM_SaveDocument(benchmark::State& state) {
    if (!ready(state)) return;
    orvex::app::TestDocument doc(gPlugIn);
    QString error;
    if (!doc.load(gDocument, error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("saved.xml");
    for (auto _ : state) {
        if (!doc.save(path, error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
}
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond);

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the lab user waits for: open the stored run and save it again. A document the host wrote
// comes out byte for byte the same ("same_bytes" 1).
void BM_LoadAndSaveDocument(benchmark::State& state) {
    if (!ready(state)) return;
    QTemporaryDir dir;
    const QString path = dir.filePath("saved.xml");
    for (auto _ : state) {
        orvex::app::TestDocument doc(gPlugIn);
        QString error;
        if (!doc.load(gDocument, error) || !doc.save(path, error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
    state.counters["same_bytes"] = contents(path) == contents(gDocument) ? 1 : 0;
}
BENCHMARK(BM_LoadAndSaveDocument)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gDocument = qEnvironmentVariable("ORVEX_BENCH_DOCUMENT");
    orvex::app::HostSetup services(orvex::app::HostSetup::Mode::Headless);
    orvex::app::PlugInLoader loader;
    gPlugIn = loader.create();
    if (gPlugIn) gPlugIn->Initialize(std::make_shared<orvex::ProgressLog>());
    const int status = orvex::bench::runBenchmarks(argc, argv);
    gPlugIn.reset();
    return status;
}
