// Cost of decoding one live data record as a run grows: twelve channels, one record a second
// each, decoded up to the given hour (untimed), then timed record by record. history_MB is the
// heap the twelve channels hold at the end (their record histories, nearly all of it).
// ParsePassAtHour: the same records as a collection pass hands them over, the lines of three
// analyzers of four channels each through CQuelo4Result::Parse (the line checks, the routing,
// the decoding), a second of records a pass.
//
//   cmake -DORVEX_BENCH=ON ... && build/bin/bench_vti_decode
#include "vti/CChannelRun.h"
#include "vti/CQuelo4Result.h"
#include "vti/VtiGlobals.h"
#include "vti/decode/LiveRecord.h"
#include "vti/decode/RecordDecoder.h"
#include "vti/decode/RecordRouting.h"

#include <QCoreApplication>

#include <array>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>

namespace {

constexpr int kChannels = 12;

struct Run {
    Run(const char* testId, bool boluses) : testId(QString::fromLatin1(testId)), boluses(boluses) {
        for (auto& c : channels)
            c = std::make_shared<CChannelRun>();
    }

    // One record a second for every channel: 10 mL/h, with boluses a 20 s bolus at 120 mL/h every
    // ten minutes.
    void decodeSecond() {
        ++second;
        const bool bolus = boluses && second % 600 < 20;
        for (int i = 0; i < kChannels; ++i) {
            volume[i] += bolus ? 333 : 28;
            vti::LiveRecord r;
            r.digit = static_cast<char>('0' + i % 4);
            r.letter = 'F';
            r.time = static_cast<int32_t>(second * 256);
            r.volume = volume[i];
            r.pressure = 40;
            QString unit = QStringLiteral("m");
            vti::RecordDecoder::Context ctx{testId, &unit, 10, 50, 0};
            auto& run = *channels[i];
            run.setStoreData(vti::RecordDecoder::decode(run, r, ctx));
            vti::RecordDecoder::fallingEdgeCheck(run);
        }
    }

    QString testId;
    bool boluses;
    std::array<std::shared_ptr<CChannelRun>, kChannels> channels;
    std::array<int32_t, kChannels> volume{};
    int64_t second = 0;
};

// Bytes in use on the heap, the large blocks that live in mappings of their own included.
double heapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

void DecodeAtHour(benchmark::State& state, const char* testId, bool boluses) {
    const double heapBefore = heapBytes();
    Run run(testId, boluses);
    const int64_t seconds = state.range(0) * 3600;
    while (run.second < seconds)
        run.decodeSecond();
    for (auto _ : state)
        run.decodeSecond();
    state.SetItemsProcessed(state.iterations() * kChannels);
    state.counters["history_MB"] = (heapBytes() - heapBefore) / 1e6;
    state.counters["ns_per_record"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kChannels),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Timed over one hour of records after the untimed lead-in, at hour 1 and at hour 100.
void atHoursOneAndHundred(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond)->Iterations(3600);
}

// One pass a second: each analyzer's four lines of that second, as the link server hands them.
void ParsePassAtHour(benchmark::State& state) {
    vti::globals().gsTestID = QStringLiteral("100");
    vti::globals().gsPressureUnit = QStringLiteral("m");
    std::array<std::shared_ptr<CChannelRun>, kChannels> runs;
    for (auto& r : runs)
        r = std::make_shared<CChannelRun>();
    const auto lookup = [&](int n) { return n >= 1 && n <= kChannels ? runs[static_cast<size_t>(n - 1)] : nullptr; };
    std::array<vti::RecordRouting, 3> routing;
    for (int a = 0; a < 3; ++a)
        routing[static_cast<size_t>(a)] = vti::RecordRouting(QStringLiteral("1,2,3,4,1,2,3,4,1,2,3,4,"), a);
    int64_t second = 0;
    std::array<int32_t, kChannels> volume{};
    const auto pass = [&] {
        ++second;
        for (int a = 0; a < 3; ++a) {
            QStringList lines;
            for (int key = 0; key < 4; ++key) {
                int32_t& v = volume[static_cast<size_t>(a * 4 + key)];
                v += 28;
                vti::LiveRecord r;
                r.digit = static_cast<char>('0' + key);
                r.letter = 'F';
                r.time = static_cast<int32_t>(second * 256);
                r.volume = v;
                r.pressure = 40;
                lines << r.text();
            }
            CQuelo4Result result;
            result.Parse(lines, routing[static_cast<size_t>(a)], lookup);
        }
    };
    const int64_t seconds = state.range(0) * 3600;
    while (second < seconds)
        pass();
    for (auto _ : state)
        pass();
    state.counters["ns_per_record"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kChannels),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    vti::VtiGlobals::resetForTest();
}

} // namespace

BENCHMARK_CAPTURE(DecodeAtHour, Flow, "100", false)->Apply(atHoursOneAndHundred);
BENCHMARK_CAPTURE(DecodeAtHour, DualFlow, "300", false)->Apply(atHoursOneAndHundred);
BENCHMARK_CAPTURE(DecodeAtHour, PcaBasal, "400", false)->Apply(atHoursOneAndHundred);
// Every completed bolus lengthens the bolus text that each PCA record carries (600 entries by
// hour 100), so the record itself grows; the detection work per record does not.
BENCHMARK_CAPTURE(DecodeAtHour, PcaBoluses, "400", true)->Apply(atHoursOneAndHundred);

BENCHMARK(ParsePassAtHour)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond)->Iterations(3600);

int main(int argc, char** argv) {
    // Parse lets the events of the message loop run between two records, as a run does.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
