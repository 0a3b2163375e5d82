// The reckoning of an analyzer channel's clock from when its records came: it must follow an
// analyzer whose clock runs slower or faster than ours, stay on its records' seconds when the
// records trail or stop for a while, and never run ahead of the analyzer.
#include "link/server/ClockReckoning.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

using linkserver::ClockReckoning;

namespace {

struct ClockCase {
    const char* name;
    double rate;     // the analyzer's seconds per second of ours
    int delayMs;     // every record trails its second's end by this much (our ms)...
    int jitterMs;    // ...and by up to this much more, record by record
    int seconds;     // the run's length on the analyzer's clock
    int silentFrom;  // no record of the seconds from here...
    int silentTo;    // ...to here (0: none)
    int heldFrom;    // the records of the seconds from here...
    int heldTo;      // ...come only at once with the one of this second (0: none)
};

void PrintTo(const ClockCase& c, std::ostream* os) {
    *os << c.name;
}

class FollowsTheAnalyzersClock : public ::testing::TestWithParam<ClockCase> {};

// Record k (own time k s) leaves at the end of the analyzer's second k: at our (start + k / rate)
// seconds, plus its trail. Half a second after each record came (as a look of the run would ask),
// the reckoning stands at most a hair after the analyzer and never further behind it than the
// records trail.
TEST_P(FollowsTheAnalyzersClock, StaysWithinTheTrailOfItsRecords) {
    const ClockCase& c = GetParam();
    const int64_t startMs = 7'000'123;
    const auto sentAt = [&](int k) {
        return startMs + static_cast<int64_t>(std::llround(k * 1000.0 / c.rate));
    };
    uint32_t seed = 12345;
    const auto jitter = [&] {
        seed = seed * 1103515245u + 12345u;
        return c.jitterMs > 0 ? static_cast<int64_t>((seed >> 8) % static_cast<uint32_t>(c.jitterMs + 1)) : 0;
    };
    ClockReckoning clock;
    for (int k = 1; k <= c.seconds; ++k) {
        if (c.silentTo > 0 && k >= c.silentFrom && k < c.silentTo) continue;
        if (c.heldTo > 0 && k >= c.heldFrom && k < c.heldTo) continue;
        const int64_t came = sentAt(k) + c.delayMs + jitter();
        if (c.heldTo > 0 && k == c.heldTo)
            for (int held = c.heldFrom; held < c.heldTo; ++held)
                clock.take(static_cast<int64_t>(held) * 1000, came);
        clock.take(static_cast<int64_t>(k) * 1000, came);
        if (k < 12) continue; // the rate needs two stretches of records
        const int64_t now = came + 500;
        const double analyzer = static_cast<double>(now - startMs) * c.rate;
        const double reckoned = static_cast<double>(clock.at(now));
        ASSERT_LE(reckoned - analyzer, 30) << "second " << k << ": " << reckoned << " against " << analyzer;
        ASSERT_LE(analyzer - reckoned, c.delayMs + c.jitterMs + 30)
            << "second " << k << ": " << reckoned << " against " << analyzer;
    }
    EXPECT_NEAR(clock.drift(), 1 / c.rate - 1, 0.001);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Clocks, FollowsTheAnalyzersClock,
    ::testing::Values(
        ClockCase{"Steady", 1.0, 0, 20, 3 * 3600, 0, 0, 0, 0},
        ClockCase{"TwoPercentSlow", 0.98, 0, 20, 3600, 0, 0, 0, 0},
        ClockCase{"TwoPercentFast", 1.02, 0, 20, 3600, 0, 0, 0, 0},
        ClockCase{"CrystalSlow", 0.9999, 0, 5, 10 * 3600, 0, 0, 0, 0},
        ClockCase{"CrystalFast", 1.0001, 0, 5, 10 * 3600, 0, 0, 0, 0},
        // A busy analyzer: every record 0.3 s after its second, and up to 0.1 s more.
        ClockCase{"TrailingRecordsSlow", 0.98, 300, 100, 1800, 0, 0, 0, 0},
        ClockCase{"TrailingRecordsFast", 1.02, 300, 100, 1800, 0, 0, 0, 0},
        // Two minutes without a record (a cable pulled), the analyzer's clock going on.
        ClockCase{"ARecordGapSlow", 0.98, 0, 20, 1200, 300, 420, 0, 0},
        ClockCase{"ARecordGapFast", 1.02, 0, 20, 1200, 300, 420, 0, 0},
        // Half a minute of records held up (the link server stopped), then all at once.
        ClockCase{"HeldRecordsSlow", 0.98, 0, 20, 1200, 300, 0, 300, 330},
        ClockCase{"HeldRecordsFast", 1.02, 0, 20, 1200, 300, 0, 300, 330}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(ClockReckoning, BeforeAnyRecordAndAtARunStartedAnew) {
    ClockReckoning clock;
    EXPECT_TRUE(clock.empty());
    EXPECT_EQ(clock.at(5000), 0);
    clock.take(70000, 500000);
    clock.take(71000, 501000);
    EXPECT_EQ(clock.newestMs(), 71000);
    // Nothing more came: the clock runs on from the soonest record.
    EXPECT_EQ(clock.at(503250), 73250);
    // A time that does not go on: the run started anew, and its clock with it.
    clock.take(1000, 503400);
    EXPECT_EQ(clock.newestMs(), 1000);
    EXPECT_EQ(clock.at(503700), 1300);
    EXPECT_EQ(clock.drift(), 0);
}

// The newest record's time is the least the channel's clock has run, even where its records
// came sooner than the line of their predecessors says (the link server's clock held up).
TEST(ClockReckoning, NeverBeforeItsNewestRecord) {
    ClockReckoning clock;
    for (int k = 1; k <= 40; ++k)
        clock.take(k * 1000, 10000 + k * 1000);
    EXPECT_EQ(clock.at(10000 + 40 * 1000 + 200), 40200);
    EXPECT_EQ(clock.at(10000 + 39 * 1000), 40000);
}

} // namespace
