// Opening and saving a test document with results, as `orvex` does it: the plug-in loaded through
// its class factory, the document read (every element re-created and loading its part, its
// result included) and written again; and printing its report, as a run ends with. Give the
// document in ORVEX_BENCH_DOCUMENT, e.g. the one bench/host/system_bench.sh BUILD long wrote (a
// 100-hour, 12-channel Flow run).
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

// Documents this process opened so far: a report prints some three times slower once a second
// document has been opened, so the first print and the later ones are recorded apart.
int gOpened = 0;

bool load(orvex::app::TestDocument& doc, QString& error) {
    ++gOpened;
    return doc.load(gDocument, error);
}

// The document opened once for the measured loop; false, with the benchmark skipped, when it
// cannot be.
bool opened(benchmark::State& state, orvex::app::TestDocument& doc) {
    if (!ready(state)) return false;
    QString error;
    if (load(doc, error)) return true;
    state.SkipWithError(error.toStdString().c_str());
    return false;
}

// The report PDF of the document, as `orvex run` writes it after the run (its pages counted
// first, then written), printed in the measured loop; "opened_before" is how many documents the
// process had opened before this one.
void printReport(benchmark::State& state) {
    const int before = gOpened;
    orvex::app::TestDocument doc(gPlugIn);
    if (!opened(state, doc)) return;
    QString error;
    QTemporaryDir dir;
    const QString path = dir.filePath("report.pdf");
    for (auto _ : state) {
        if (!doc.printReport(path, error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
    state.counters["opened_before"] = before;
    state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
}

// The report printed once, as the first thing the process does with a document (registered
// first, so it runs first under any filter that keeps it; "opened_before" 0 for a first print).
void BM_PrintReportFirst(benchmark::State& state) {
    printReport(state);
}
BENCHMARK(BM_PrintReportFirst)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoadDocument(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state) {
        orvex::app::TestDocument doc(gPlugIn);
        QString error;
        if (!load(doc, error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(doc.elements().size());
    }
}
BENCHMARK(BM_LoadDocument)->Unit(benchmark::kMillisecond);

void BM_SaveDocument(benchmark::State& state) {
    orvex::app::TestDocument doc(gPlugIn);
    if (!opened(state, doc)) return;
    QString error;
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
        if (!load(doc, error) || !doc.save(path, error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
    state.counters["same_bytes"] = contents(path) == contents(gDocument) ? 1 : 0;
}
BENCHMARK(BM_LoadAndSaveDocument)->Unit(benchmark::kMillisecond);

// The report printed again and again, later in the process.
void BM_PrintReport(benchmark::State& state) {
    printReport(state);
}
BENCHMARK(BM_PrintReport)->Unit(benchmark::kMillisecond);

// The report's first writing alone, which counts its pages ("pages") before the PDF is written.
void BM_CountReportPages(benchmark::State& state) {
    orvex::app::TestDocument doc(gPlugIn);
    if (!opened(state, doc)) return;
    int pages = 0;
    for (auto _ : state)
        pages = doc.reportPages();
    state.counters["pages"] = pages;
}
BENCHMARK(BM_CountReportPages)->Unit(benchmark::kMillisecond);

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
