// One Flow channel at 500 mL/h for an hour of simulated time at scale 100, read through the
// serial control as the link server reads it.

#include "SerialLine.h"
#include "sim/LiveRecord.h"
#include "tests/support/CoreAppEnvironment.h"
#include "tests/support/SimulatorFixture.h"

#include <gtest/gtest.h>

using orvex::sim::LiveRecord;
using orvex::test::SimulatorFixture;

TEST(SimulatorFlow, FiveHundredMillilitresInAnHourWithinTheNoise) {
    constexpr double kNoisePercent = 2;
    SimulatorFixture::Options o;
    // An hour in some twelve seconds: at this pace a wake sends several seconds' records at once,
    // which is the simulator's way at any high scale, and each must still be there, in order.
    o.scale = 300;
    o.extraArguments = {"--noise", QString::number(kNoisePercent), "--seed", "7"};
    SimulatorFixture sim(o);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    SerialLine line(3);
    ASSERT_TRUE(line.open());
    ASSERT_EQ(line.exchange("[C1F,123456,Brenk,500]"), "[OK]\r\n");
    ASSERT_TRUE(orvex::waitUntil([&] { return line.exchange("[STATUS]").mid(6, 1) == " "; }, 5000));

    // Lines are split as the receive path splits them: on CR LF, across reads.
    QByteArray pending;
    std::vector<LiveRecord> records;
    QObject::connect(&line.control, &orvex::SerialPortControl::receive, [&] {
        pending += line.control.input().toLatin1();
        qsizetype end;
        while ((end = pending.indexOf("\r\n")) >= 0) {
            const QByteArray text = pending.left(end);
            pending.remove(0, end + 2);
            if (const auto r = LiveRecord::parse(text)) records.push_back(*r);
        }
    });
    line.control.setOutput(QStringLiteral("[C1F]\r\n"));
    line.control.setReceiveThreshold(1);
    ASSERT_TRUE(
        orvex::waitUntil([&] { return !records.empty() && records.back().ticks >= 3600 * 256; }, 90000))
        << records.size() << " records";

    ASSERT_GE(records.size(), 3600u);
    const LiveRecord& hour = records[3599];
    EXPECT_EQ(hour.ticks, 3600 * 256);
    // Per-second spread of 2 % averages out over 3600 seconds to about 0.2 mL.
    EXPECT_NEAR(hour.volume / 10000.0, 500.0, 1.0);
    for (size_t i = 0; i < 3600; ++i)
        ASSERT_EQ(records[i].ticks, static_cast<int>(256 * (i + 1)))
            << "one record per simulated second, none lost";
}
