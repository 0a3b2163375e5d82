// The report writer's tables, as a PCA result prints them: one AddTable call for each measurement
// row of a long result (a bolus gives four rows), under the result's column heading, with a
// channel caption every 200 rows. Its argument is the number of boluses; "pages" is the
// report's page count and "ms_per_page" the time of a page. BM_CountTablePages counts the pages
// only (the report's first writing); BM_WriteTablePages writes the PDF.
#include "bench/support/BenchSupport.h"
#include "host/Report.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

QString tableFormat(orvex::Report& report) {
    const long width = (report.PageWidth(7) - 2240) / 6;
    const long rest = report.PageWidth(7) - (6 * width + 2240);
    QString format = QStringLiteral("<+560|<_2240");
    for (long v : {width, width + 200, width - 200, width, width, width})
        format += QStringLiteral("|>_") + QString::number(v);
    return format + QStringLiteral("|<+!") + QString::number(rest) + QStringLiteral("|<+560;");
}

const QString kHeader = QStringLiteral("|{\\i\\b Result:}|{\\i\\b Preset Value}|{\\i\\b Measurement}|{\\i\\b "
                                       "Unit}|{\\i\\b High Limit}|{\\i\\b Low Limit}|{\\i\\b Standard};");

// The rows of the result: a caption for each channel of 50 boluses, and four rows a bolus.
void printResult(orvex::Report& report, int boluses) {
    const QString format = tableFormat(report);
    report.AddTable(format, kHeader, QStringLiteral("|Channel #1 SN #00011;"));
    for (int b = 1; b <= boluses; ++b) {
        if (b % 50 == 1 && b > 1) {
            report.AddTable(format, QString(), QStringLiteral(";"));
            report.AddTable(format, QString(), QStringLiteral("|Channel #%1 SN #000%1;").arg(b / 50 + 1));
        }
        report.AddTable(format, QString(), QStringLiteral("|      Bolus # %1|||||||;").arg(b));
        report.AddTable(format, QString(),
                        QStringLiteral("|      Bolus volume:|5.00|%1|ml|6.25|3.75|Default limits;")
                            .arg(4.9 + (b % 17) * 0.01, 0, 'f', 2));
        report.AddTable(format, QString(),
                        QStringLiteral("|      Bolus time[hh:mm:ss]:|00:01:00|00:01:%1|||||;")
                            .arg(b % 60, 2, 10, QLatin1Char('0')));
        report.AddTable(format, QString(), QStringLiteral("|      Bolus detected in Lockout:||No|||||;"));
    }
}

// The result printed into a new report from `make` once an iteration; its pages and a page's time.
template <typename Make> void printPages(benchmark::State& state, Make make) {
    int pages = 0;
    for (auto _ : state) {
        auto report = make();
        printResult(*report, static_cast<int>(state.range(0)));
        report->finish();
        pages = report->pageCount();
    }
    state.counters["pages"] = pages;
    state.counters["ms_per_page"] = benchmark::Counter(
        pages / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CountTablePages(benchmark::State& state) {
    printPages(state, [] { return std::make_unique<orvex::Report>(orvex::Report::CountPagesOnly{}, 2); });
}
BENCHMARK(BM_CountTablePages)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_WriteTablePages(benchmark::State& state) {
    QTemporaryDir dir;
    printPages(state, [&] {
        auto report = std::make_unique<orvex::Report>(dir.filePath(QStringLiteral("table.pdf")), 2);
        report->numberPages(1, QStringLiteral("bench"));
        return report;
    });
}
BENCHMARK(BM_WriteTablePages)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return orvex::bench::runBenchmarks(argc, argv);
}
