// Cost of the list view as the result grids use it on every result tick: each measurement's row
// is looked up by key and its value cell rewritten. A lookup must not grow with the rows, so the
// tick is measured on lists of 200 and 20,000 rows, and a single lookup with a miss (the grid's
// way of finding a new row) on the larger one. Run under the offscreen platform:
// QT_QPA_PLATFORM=offscreen.
#include "bench/support/BenchSupport.h"
#include "platform/listview/ListView.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using orvex::ListRow;
using orvex::ListView;

namespace {

struct Grid {
    explicit Grid(int rows) {
        list.addColumn("", "Measurement", 2295);
        for (const char* key : {"pre", "val", "hi", "lo"})
            list.addColumn(key, key, 1440, Qt::AlignRight);
        for (int i = 0; i < rows; ++i) {
            ListRow* row = list.addRow(QString("M%1").arg(i), QString("Measurement %1").arg(i));
            for (const char* key : {"pre", "val", "hi", "lo"})
                row->addCell(key, " ");
        }
        list.resize(600, 300);
        list.show();
    }
    ListView list;
};

// One tick over the 200 rows of a 12-channel result, in a list of `range(0)` rows.
void ResultTick(benchmark::State& state) {
    Grid grid(static_cast<int>(state.range(0)));
    QStringList keys;
    for (int i = 0; i < 200; ++i)
        keys << QString("M%1").arg(i * (state.range(0) / 200));
    int tick = 0;
    for (auto _ : state) {
        ++tick;
        for (const QString& key : keys)
            grid.list.row(key)->cell("val").setText(QString::number(tick));
    }
    state.SetItemsProcessed(state.iterations() * keys.size());
}
BENCHMARK(ResultTick)->Arg(200)->Arg(20000)->Unit(benchmark::kMicrosecond);

void MissingKeyLookup(benchmark::State& state) {
    Grid grid(20000);
    for (auto _ : state)
        benchmark::DoNotOptimize(grid.list.findRow("EMPTY99"));
}
BENCHMARK(MissingKeyLookup)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return orvex::bench::runBenchmarks(argc, argv);
}
