// The simulator's records read by the instrument library's own decoder: the pump shapes must be
// what the receiving side recognises (dual-flow change, PCA bolus start and end, events).

#include "sim/AnalyzerModel.h"
#include "vti/CChannelRun.h"
#include "vti/decode/BolusDetector.h"
#include "vti/decode/LiveRecord.h"
#include "vti/decode/RecordDecoder.h"

#include <gtest/gtest.h>

using orvex::sim::AnalyzerModel;
using orvex::sim::SimOptions;

namespace {

struct DecodedRun {
    SimOptions options;
    std::unique_ptr<AnalyzerModel> model;
    CChannelRun channel;
    QString unit = QStringLiteral("m");
    QString lastRecord;
    int64_t now = 0;

    explicit DecodedRun(SimOptions o) : options(std::move(o)) {
        options.configureSeconds = 0;
        options.primeSeconds = 0;
        model = std::make_unique<AnalyzerModel>(3, 0, options);
    }
    void send(const QByteArray& command) {
        ASSERT_EQ(model->handleCommand(command, now), "[OK]\r\n") << command.constData();
    }
    // Runs the clock and decodes every record of key 1 as the link server would deliver it.
    void runFor(int seconds, const QString& testId, double referenceRate, double secondaryRate = 0,
                double primaryVolume = 0) {
        now += seconds * 1000LL;
        const QByteArray bytes = model->records(now);
        for (const QByteArray& line : bytes.split('\n')) {
            const QString text = QString::fromLatin1(line).trimmed();
            if (text.isEmpty()) continue;
            const auto record = vti::LiveRecord::parse(text);
            ASSERT_TRUE(record.has_value()) << text.toStdString();
            if (!vti::RecordDecoder::applyEventLetter(channel, record->letter, testId)) continue;
            vti::RecordDecoder::Context ctx{testId, &unit, referenceRate, secondaryRate, 0, primaryVolume};
            lastRecord = vti::RecordDecoder::decode(channel, *record, ctx);
        }
    }
    QStringList fields() const { return lastRecord.chopped(1).split('|'); }
};

} // namespace

TEST(SimulatorAgainstDecoder, FlowRecordsDecodeToTheSetRate) {
    DecodedRun run{SimOptions{}};
    run.send("[C1F,123456,Brenk,500]");
    run.send("[C1F]");
    run.runFor(72, "100", 500);
    const QStringList f = run.fields();
    ASSERT_EQ(f.size(), 6);
    EXPECT_EQ(f[1], "500.000"); // average rate
    EXPECT_EQ(f[2], "10.00");   // volume after 72 s
    EXPECT_EQ(f[4], "00:01:12");
    EXPECT_NEAR(f[5].toDouble(), 500, 1); // instant rate
}

TEST(SimulatorAgainstDecoder, DualFlowChangeIsFoundAtThePrimaryVolume) {
    SimOptions o;
    o.dualPrimaryVolume = 0.1; // 36 s at 10 mL/h
    o.dualSecondaryRate = 50;
    DecodedRun run{o};
    run.send("[C1D,123456,Brenk,10]");
    run.send("[C1D]");
    run.runFor(30, "300", 10, 50);
    EXPECT_TRUE(run.channel.Vol2Flag());
    EXPECT_EQ(run.fields().value(9), "True");
    run.runFor(30, "300", 10, 50);
    EXPECT_FALSE(run.channel.Vol2Flag()) << "the change to the secondary rate was not recognised";
    const QStringList marker = run.channel.PrimaryVolumeTime().split('$');
    ASSERT_EQ(marker.size(), 2);
    EXPECT_NEAR(marker[0].toDouble(), 0.1, 0.02);
    EXPECT_NEAR(marker[1].toDouble(), 36, 2);
    EXPECT_EQ(run.fields().value(9), "False");
    EXPECT_NEAR(run.fields().value(1).toDouble(), 50, 1);
}

// The change from the primary to the secondary rate, rising or falling, by any ratio: each pump
// delivers its primary volume in 18 s and runs its secondary rate from second 19 on. The primary
// phase ends at 18 s with its volume; a rate that did not more than double was never found (100
// to 150, 50 to 20 and 20 to 0 ml/h stayed in the primary phase).
struct DualFlowChange {
    const char* name;
    double primary, secondary, primaryVolume; // ml/h, ml/h, ml
};

class DualFlowChangeFound : public ::testing::TestWithParam<DualFlowChange> {};

TEST_P(DualFlowChangeFound, WhereThePumpGoesToTheSecondaryRate) {
    const DualFlowChange& c = GetParam();
    SimOptions o;
    o.dualPrimaryVolume = c.primaryVolume;
    o.dualSecondaryRate = c.secondary;
    DecodedRun run{o};
    run.send("[C1D,123456,Brenk," + QByteArray::number(c.primary) + "]");
    run.send("[C1D]");
    const QString row = QString::number(c.primary) + '#' + QString::number(c.secondary) + '#' +
                        QString::number(c.primaryVolume) + QStringLiteral("#15#0#00:00:00");
    const double reference = vti::BolusDetector::referenceRate("300", row);
    const double secondary = vti::RecordDecoder::secondaryRate("300", row);
    EXPECT_EQ(secondary, c.secondary);
    const double volume = vti::RecordDecoder::primaryVolume("300", row);
    EXPECT_EQ(volume, c.primaryVolume);
    run.runFor(17, "300", reference, secondary, volume);
    EXPECT_TRUE(run.channel.Vol2Flag()) << "changed inside the primary phase";
    run.runFor(13, "300", reference, secondary, volume);
    ASSERT_FALSE(run.channel.Vol2Flag()) << "the change to the secondary rate was not found";
    const QStringList marker = run.channel.PrimaryVolumeTime().split('$');
    ASSERT_EQ(marker.size(), 2);
    EXPECT_NEAR(marker[0].toDouble(), c.primaryVolume, 0.0001);
    EXPECT_NEAR(marker[1].toDouble(), 18, 0.01);
    EXPECT_EQ(run.fields().value(9), "False");
    EXPECT_NEAR(run.fields().value(1).toDouble(), c.secondary, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Rates, DualFlowChangeFound,
                         ::testing::Values(DualFlowChange{"TwentyToFifty", 20, 50, 0.1},
                                           DualFlowChange{"HundredTo150", 100, 150, 0.5},
                                           DualFlowChange{"FiftyToTwenty", 50, 20, 0.25},
                                           DualFlowChange{"TwentyToNothing", 20, 0, 0.1},
                                           DualFlowChange{"TenToEleven", 10, 11, 0.05}),
                         [](const auto& info) { return std::string(info.param.name); });

// A first second slower than the primary rate is no change to a lower secondary rate.
TEST(SimulatorAgainstDecoder, DualFlowSlowFirstSecondIsNoChange) {
    CChannelRun channel;
    QString unit = QStringLiteral("m");
    // 50 ml/h after a first second at 10 ml/h, set to change to 20 ml/h.
    int32_t volume = 0;
    for (int k = 1; k <= 20; ++k) {
        volume += k == 1 ? 28 : 139;
        vti::LiveRecord r;
        r.digit = '0';
        r.letter = 'D';
        r.time = k * 256;
        r.volume = volume;
        vti::RecordDecoder::Context ctx{QStringLiteral("300"), &unit, 50, 20, 0};
        vti::RecordDecoder::decode(channel, r, ctx);
    }
    EXPECT_TRUE(channel.Vol2Flag()) << channel.PrimaryVolumeTime().toStdString();
}

TEST(SimulatorAgainstDecoder, PcaBolusIsCountedStartedAndCompleted) {
    // The loading dose (the configure command's parameter) varies from run to run; the edge test
    // measures from the row's basal rate.
    for (double loadingDose : {0.0, 1.0, 5.0, 10.0}) {
        const double reference = vti::BolusDetector::referenceRate(
            "400", QString::number(loadingDose) + QStringLiteral("#10#01:00#10#5#0#0#00:00:00"));
        SimOptions o;
        o.pcaBasalRate = 10;
        o.pcaBolusVolume = 0.5;
        o.pcaBolusRate = 300;
        o.pcaPause = 3;
        DecodedRun run{o};
        run.send("[C1PCA,123456,Brenk," + QByteArray::number(loadingDose) + "]");
        run.send("[C1PCA]");
        run.runFor(20, "400", reference);
        EXPECT_TRUE(run.fields().value(5).endsWith("^^0^^0"))
            << loadingDose << ": " << run.lastRecord.toStdString();
        run.send("[PCATRIG,1]");
        run.runFor(30, "400", reference);
        const QString bolus = run.fields().value(5);
        EXPECT_TRUE(bolus.endsWith("^^1^^1")) << loadingDose << ": " << bolus.toStdString();
        const QStringList entry = bolus.split("##").first().split('@');
        ASSERT_EQ(entry.size(), 4) << bolus.toStdString();
        EXPECT_EQ(entry[0], "1");
        EXPECT_NEAR(entry[1].toDouble(), 0.5, 0.02) << "bolus volume";
        EXPECT_NEAR(entry[3].toDouble(), 300, 30) << "bolus rate";
    }
}

TEST(SimulatorAgainstDecoder, InjectedEventsSetTheChannelFlags) {
    {
        DecodedRun run{SimOptions{}};
        run.send("[C1F,123456,Brenk,100]");
        run.send("[C1F]");
        run.runFor(3, "100", 100);
        run.model->channel(1).injectEvent('b');
        run.runFor(1, "100", 100);
        EXPECT_TRUE(run.channel.BubbleDetected());
    }
    {
        DecodedRun run{SimOptions{}};
        run.send("[C1F,123456,Brenk,100]");
        run.send("[C1F]");
        run.model->channel(1).injectEvent('Y');
        run.runFor(1, "100", 100);
        EXPECT_TRUE(run.channel.InvalidFlag());
        EXPECT_FALSE(run.lastRecord.isEmpty()) << "an invalid record is still stored";
    }
    {
        SimOptions o;
        o.occlusionLimit = 100;
        DecodedRun run{o};
        run.send("[C1O,123456,Brenk,100]");
        run.send("[C1O]");
        run.runFor(10, "200", 100);
        EXPECT_TRUE(run.channel.OverPressureDetected()) << "the pump's own over-pressure alarm";
    }
}
