#include "RecordText.h"
#include "vti/decode/ChannelHistory.h"
#include "vti/decode/FlowArithmetic.h"
#include "vti/decode/LiveRecord.h"

#include <gtest/gtest.h>

using vti::ChannelHistory;
using vti::FlowArithmetic;

namespace {

struct FlowCase {
    double time;
    double vol;
    double expected;
};

class UlFlowRate : public ::testing::TestWithParam<FlowCase> {};

TEST_P(UlFlowRate, GivesFlowInHundredthsOfMlPerHour) {
    const auto& c = GetParam();
    EXPECT_DOUBLE_EQ(FlowArithmetic::ulFlowRate(c.time, c.vol), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UlFlowRate,
    ::testing::Values(FlowCase{3600.0 * 256, 10000, 100},       // one hour, 1 mL: divided by whole seconds
                      FlowCase{2560, 2778, 10000.8},            // fraction kept
                      FlowCase{200.0 * 256, 300000, 54000},     // product above 2^31, still unsigned 32-bit
                      FlowCase{0, 5, 0},                        // no time
                      FlowCase{256, 0, 0},                      // no volume
                      FlowCase{512, 500000, 500000.0 * 36 / 2}, // large volume: divided by whole seconds
                      FlowCase{1024, 120000000, 120000000.0 / 4 * 36}));

struct ShiftCase {
    double value;
    int shift;
    int32_t left;
    int32_t right;
};

class Shifts : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(Shifts, WorkOnThe32BitPattern) {
    const auto& c = GetParam();
    EXPECT_EQ(FlowArithmetic::LShiftLong(c.value, c.shift), c.left);
    EXPECT_EQ(FlowArithmetic::RShiftLong(c.value, c.shift), c.right);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Shifts,
    ::testing::Values(ShiftCase{-1, 8, -256, 16777215},
                      ShiftCase{9000000, 8, static_cast<int32_t>(2304000000LL - 4294967296LL), 35156},
                      ShiftCase{921600, 8, 235929600, 3600},
                      ShiftCase{2.5, 1, 4, 1})); // halves to even before shifting

ChannelHistory historyOf(std::initializer_list<std::pair<uint32_t, uint32_t>> samples) {
    ChannelHistory h;
    for (auto [t, v] : samples)
        h.append(*vti::LiveRecord::parse(recordText(0, 'F', t, v)));
    return h;
}

TEST(InstFlowRate, LastSampleIsOutOfRangeOnlyForTheGuardedForm) {
    const auto h = historyOf({{256, 100}, {512, 200}, {768, 300}});
    ASSERT_EQ(h.highest(), 3);
    EXPECT_EQ(FlowArithmetic::instFlowRate(h, 3, 0, true), 0);
    EXPECT_DOUBLE_EQ(FlowArithmetic::instFlowRate(h, 3, 0, false), 3600);
    EXPECT_DOUBLE_EQ(FlowArithmetic::instFlowRate(h, 2, 0, true), 3600);
    EXPECT_EQ(FlowArithmetic::instFlowRate(h, 0, 0, true), 0);
}

TEST(InstFlowRate, ReachesBackHalfASecond) {
    // Samples a quarter second apart: the span goes back to the first sample at least 128 ticks older.
    const auto h = historyOf({{64, 10}, {128, 20}, {192, 30}, {256, 100}, {320, 110}});
    // Sample 4 (256 ticks, 100) against sample 2 (128 ticks, 20): 80 units over 128 ticks.
    EXPECT_DOUBLE_EQ(FlowArithmetic::instFlowRate(h, 4, 0, true), FlowArithmetic::ulFlowRate(128, 80));
    // A falling volume gives 0.
    const auto down = historyOf({{256, 100}, {512, 50}, {768, 60}});
    EXPECT_EQ(FlowArithmetic::instFlowRate(down, 2, 0, true), 0);
}

TEST(InstFlowRate, NegativeStepIsAVolumeDistance) {
    const auto h = historyOf({{256, 100}, {512, 200}, {768, 300}, {1024, 400}, {1280, 500}});
    // At least 250 units back from sample 4 (400): sample 1 (100); 300 units over 768 ticks.
    EXPECT_DOUBLE_EQ(FlowArithmetic::instFlowRate(h, 4, -250, true), FlowArithmetic::ulFlowRate(768, 300));
}

TEST(InstFlowRate, IndexesBeyond16BitsWork) {
    ChannelHistory h;
    for (uint32_t k = 1; k <= 40000; ++k)
        h.append(*vti::LiveRecord::parse(recordText(0, 'F', k * 256, k * 100)));
    EXPECT_DOUBLE_EQ(FlowArithmetic::instFlowRate(h, 39999, 0, true), 3600);
}

} // namespace
