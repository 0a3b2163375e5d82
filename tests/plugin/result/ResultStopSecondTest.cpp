// A stop rule is met in the analyzer's second that met it, however late the run reads that second:
// a batch of records that holds the second a channel's volume or stop time was reached is cut
// there, its figures are that second's, the run's batch ends there for the tick's stop rules, and
// the result names a stop it read late. A run that reads on time is judged as it always was.
#include "ResultFixture.h"

#include "graph/data/CDynamicArray.h"
#include "host/XmlDocument.h"
#include "plugin/element/CTestDualFlow.h"
#include "plugin/result/CResultDualFlow.h"
#include "plugin/result/CResultFlow.h"
#include "plugin/result/CResultPCA.h"
#include "plugin/result/StopSecond.h"
#include "sim/AnalyzerModel.h"
#include "tests/host/StoredXml.h"
#include "vti/decode/BolusDetector.h"
#include "vti/decode/LiveRecord.h"
#include "vti/decode/RecordDecoder.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <type_traits>

using namespace resulttest;
using OrvexQuelo4::StopSecond;

namespace {

QString elapsed(int second) {
    return QStringLiteral("00:%1:%2")
        .arg(second / 60, 2, 10, QLatin1Char('0'))
        .arg(second % 60, 2, 10, QLatin1Char('0'));
}

// A record of the test type at `second` that has delivered `ml`, as the decoder writes it.
QString record(long type, int second, double ml) {
    const QString v = QString::number(ml, 'f', 2);
    switch (type) {
    case 300: {
        // The primary phase until second 30, the secondary one after it.
        const bool primary = second <= 30;
        const QString exact = QString::number(ml, 'f', 4);
        return primary ? QStringLiteral("0|||m|%1|20.000|%2|20.000|%2|True|20|%3|%4")
                             .arg(elapsed(second), v, exact)
                             .arg(second)
                       : QStringLiteral("0|50|%2|m|%1|0|0|50|%2|False|50|%3|%4")
                             .arg(elapsed(second), v, exact)
                             .arg(second);
    }
    case 400:
        return QStringLiteral("0|120.000|%2|m|%1|^^0^^0|120|%3|%4|")
            .arg(elapsed(second), v)
            .arg(second)
            .arg(ml);
    case 200:
        return QStringLiteral("0|00:00:00|%1|m|%2").arg(second * 2).arg(elapsed(second));
    default:
        return QStringLiteral("0|120.000|%2|m|%1|120").arg(elapsed(second), v);
    }
}

// Records of seconds from..to delivering `perSecond` ml each second, each ended by ";".
QString batch(long type, int from, int to, double perSecond) {
    QString text;
    for (int s = from; s <= to; ++s)
        text += record(type, s, s * perSecond) + u';';
    return text;
}

struct RuleCase {
    const char* name;
    long type;
    float volume;       // the volume to deliver (0: none)
    int32_t stopTime;   // the stop time (s)
    bool timeCheck;     // the stop time is switched on
    bool volumeReached; // the volume rule acted before
    int from, to;       // the batch's seconds
    double perSecond;   // ml a second
    int metSecond;      // -1: no record meets a rule
    StopSecond::Rule rule;
    bool single = false; // the batch is one record without its ";"
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstRecordThatMeets : public ::testing::TestWithParam<RuleCase> {};

TEST_P(FirstRecordThatMeets, EndsTheBatch) {
    const RuleCase& c = GetParam();
    CChannelStore store;
    store.setVolume(c.volume);
    store.setTimeRemaining(c.stopTime);
    store.setTimeRemainingCount(c.stopTime);
    store.setTimeRemainCheck(c.timeCheck);
    store.setVolumeReached(c.volumeReached);
    const QString whole =
        c.single ? record(c.type, c.from, c.from * c.perSecond) : batch(c.type, c.from, c.to, c.perSecond);
    const StopSecond::Met met = StopSecond::firstMet(c.type, store, whole);
    // The newest record's second goes with a stop; without one nothing needs it.
    EXPECT_EQ(met.readSecond, c.metSecond < 0 ? -1 : c.to);
    if (c.metSecond < 0) {
        EXPECT_EQ(met.record, -1);
        EXPECT_EQ(met.rule, StopSecond::None);
        EXPECT_EQ(met.kept, whole);
        return;
    }
    EXPECT_EQ(met.rule, c.rule);
    EXPECT_EQ(met.second, c.metSecond);
    EXPECT_EQ(met.record, c.metSecond - c.from);
    // The batch ends with the record that met it; a batch whose last record met it stays whole.
    const QString kept = c.single ? whole : batch(c.type, c.from, c.metSecond, c.perSecond);
    EXPECT_EQ(met.kept, kept);
}

INSTANTIATE_TEST_SUITE_P(
    StopSecond, FirstRecordThatMeets,
    ::testing::Values(
        // 2 ml at 1/30 ml a second: reached in second 60.
        RuleCase{"Flow volume reached mid-batch", 100, 2, 0, false, false, 40, 106, 1.0 / 30, 60,
                 StopSecond::Volume},
        RuleCase{"Flow volume reached on the last record", 100, 2, 0, false, false, 58, 60, 1.0 / 30, 60,
                 StopSecond::Volume},
        RuleCase{"Flow volume not reached", 100, 2, 0, false, false, 40, 59, 1.0 / 30, -1, StopSecond::None},
        RuleCase{"Flow volume reached before: no second stop", 100, 2, 0, false, true, 40, 106, 1.0 / 30, -1,
                 StopSecond::None},
        RuleCase{"Flow stop time mid-batch", 100, 0, 75, true, false, 40, 106, 1.0 / 30, 75,
                 StopSecond::Time},
        RuleCase{"Flow stop time switched off", 100, 0, 75, false, false, 40, 106, 1.0 / 30, -1,
                 StopSecond::None},
        RuleCase{"Flow stop time of 0: its first record", 100, 0, 0, true, false, 40, 106, 1.0 / 30, 40,
                 StopSecond::Time},
        RuleCase{"Flow stop time before the volume", 100, 2, 55, true, false, 40, 106, 1.0 / 30, 55,
                 StopSecond::Time},
        RuleCase{"Flow volume before the stop time", 100, 2, 90, true, false, 40, 106, 1.0 / 30, 60,
                 StopSecond::Volume},
        RuleCase{"Flow one record without its end", 100, 2, 0, false, false, 61, 61, 1.0 / 30, 61,
                 StopSecond::Volume, true},
        // 1.5 ml at 1/40 ml a second: reached in second 60, past the change of rate in second 30.
        RuleCase{"Dual Flow volume of both phases mid-batch", 300, 1.5, 0, false, false, 20, 106, 1.0 / 40,
                 60, StopSecond::Volume},
        RuleCase{"Dual Flow volume in the primary phase", 300, 0.5, 0, false, false, 10, 106, 1.0 / 40, 20,
                 StopSecond::Volume},
        RuleCase{"PCA total volume mid-batch", 400, 2, 0, false, false, 40, 106, 1.0 / 30, 60,
                 StopSecond::Volume},
        RuleCase{"PCA stop time mid-batch", 400, 0, 80, true, false, 40, 106, 1.0 / 30, 80, StopSecond::Time},
        RuleCase{"Occlusion has no volume or time rule", 200, 0, 0, false, false, 40, 106, 0, -1,
                 StopSecond::None}),
    [](const auto& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(StopSecond, ADualFlowRecordWithoutItsExactVolumeSumsItsPhases) {
    // The placeholder record carries no unrounded volume: its primary plus its secondary volume.
    EXPECT_DOUBLE_EQ(StopSecond::recordVolume(300, QStringLiteral("0|||m|00:00:00|0|0.30|0|0.30|True")),
                     0.30);
    EXPECT_DOUBLE_EQ(StopSecond::recordVolume(300, QStringLiteral("0|50|1.20|m|00:01:00|0|0|50|1.20|False")),
                     1.20);
    // Its unrounded volume where it has one: 0.1951 ml did not reach 0.2 ml.
    EXPECT_DOUBLE_EQ(
        StopSecond::recordVolume(300, QStringLiteral("0|||m|00:00:35|20|0.20|20|0.20|True|20|0.1951|35.0")),
        0.1951);
}

using TrailingRecords = SimulatedRun;

// Records that come after a stop the tick's rules have not acted on yet (a tick nested in the waits
// of another channel's stop stores, and stops nothing) are not the channel's either: none is
// stored, the stop's seconds stay as they were, and the run's batch holds a record that meets the
// rule, for the stop rules to act on.
TEST_F(TrailingRecords, AreNotStoredBeforeTheStopActs) {
    auto config = configWith<CConfigFlow>({"120#2#0#00:00:00"});
    auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);
    const auto run = useRuns({{1, "A"}})[0];
    result->ClearNAddInitailMeasurements(config);
    const auto store = result->ChannelStoreData(1);
    const auto pass = [&](int from, int to) {
        deliver(run, batch(100, from, to, 1.0 / 30));
        result->StoreValues(tick(), true);
    };
    pass(1, 39);
    pass(40, 106);
    const QString volume = text(row(store, "VOL1A"));
    EXPECT_EQ(volume, "2.00");
    EXPECT_EQ(store->WaveData()->Count(), 61);
    EXPECT_EQ(run->StoreData(), batch(100, 40, 60, 1.0 / 30));
    const QStringList notes = result->LateStopNotes();
    ASSERT_EQ(notes.size(), 1);

    pass(107, 110);
    EXPECT_EQ(text(row(store, "VOL1A")), volume);
    EXPECT_EQ(store->WaveData()->Count(), 61);
    EXPECT_EQ(run->StoreData(), batch(100, 107, 107, 1.0 / 30));
    EXPECT_EQ(result->LateStopNotes(), notes);
}

// ------------------------------------------------------------------ whole runs of the simulated pump

// What a channel's run left in its result: every row's value, the waveforms' lengths, the batch
// the tick's stop rules read last and the notes.
struct Outcome {
    QStringList rows;
    int32_t samples = 0;
    int32_t averageSamples = 0;
    QString lastRecord;
    QStringList notes;
    QStringList storedNotes;
};

struct PumpCase {
    const char* name;
    long type;
    const char* row;
    double rate;          // the pump's rate (Dual Flow: its primary rate)
    double secondaryRate; // Dual Flow
    double primaryVolume; // Dual Flow
    int standStillFrom;   // the program reads nothing from this second ...
    int standStillTo;     // ... to this one, whose pass brings them all
    int stopSecond;       // the second the rule met (the run on time stops there)
    StopSecond::Rule rule;
};

void PrintTo(const PumpCase& c, std::ostream* os) {
    *os << c.name;
}

class ARunThatReadLate : public SimulatedRun, public ::testing::WithParamInterface<PumpCase> {
protected:
    template <class Config, class Result> Outcome runAs(bool late) {
        const PumpCase& c = GetParam();
        const QString settings = QString::fromLatin1(c.row);
        auto config = configWith<Config>({settings});
        auto result = std::make_shared<Result>();
        result->Initialize(0, config);
        const auto runs = useRuns({{1, "A"}});
        const auto run = runs[0];
        result->ClearNAddInitailMeasurements(config);
        const auto store = result->ChannelStoreData(1);

        orvex::sim::SimOptions pump;
        pump.configureSeconds = 0;
        pump.primeSeconds = 0;
        // Without noise the second that meets each rule is known.
        pump.noisePercent = 0;
        pump.dualPrimaryVolume = c.primaryVolume;
        pump.dualSecondaryRate = c.secondaryRate;
        pump.pcaBasalRate = c.rate;
        orvex::sim::AnalyzerModel analyzer(3, 0, pump);
        const QByteArray letters = c.type == 300 ? "D" : c.type == 400 ? "PCA" : "F";
        const QByteArray parameter = c.type == 400 ? "0" : QByteArray::number(c.rate);
        EXPECT_EQ(analyzer.handleCommand("[C1" + letters + ",240512,Brenk," + parameter + "]", 0),
                  "[OK]\r\n");
        EXPECT_EQ(analyzer.handleCommand("[C1" + letters + "]", 0), "[OK]\r\n");
        const QString testId = QString::number(c.type);
        QString unit = QStringLiteral("m");
        vti::RecordDecoder::Context context{testId,
                                            &unit,
                                            vti::BolusDetector::referenceRate(testId, settings),
                                            vti::RecordDecoder::secondaryRate(testId, settings),
                                            vti::BolusDetector::bolusVolume(testId, settings),
                                            vti::RecordDecoder::primaryVolume(testId, settings)};

        // A pass a second, as the run has them, except while the program stands still: the
        // pass after it brings every record of the standstill at once.
        QString pending;
        for (int second = 1; second < 2000; ++second) {
            for (const QByteArray& line : analyzer.records(int64_t(second) * 1000).split('\n')) {
                const auto record = vti::LiveRecord::parse(QString::fromLatin1(line).trimmed());
                if (!record || !vti::RecordDecoder::applyEventLetter(*run, record->letter, testId)) continue;
                pending += vti::RecordDecoder::decode(*run, *record, context);
                vti::RecordDecoder::fallingEdgeCheck(*run);
            }
            if (late && second >= c.standStillFrom && second < c.standStillTo) continue;
            deliver(run, pending);
            pending.clear();
            result->StoreValues(tick(), true);
            // The tick's stop rules on the newest record of the run's batch, as the test
            // element reads them.
            const QStringList records = run->StoreData().split(u';', Qt::SkipEmptyParts);
            if (records.isEmpty()) continue;
            const QString newest = records.last();
            const int32_t at = StopSecond::recordSecond(c.type, newest);
            const bool volume =
                store->Volume() != 0 &&
                static_cast<float>(c.type == 300
                                       ? CTestDualFlow::volumeOfRecord(newest)
                                       : StopSecond::recordVolume(c.type, newest)) >= store->Volume();
            const bool time = store->TimeRemainCheck() && at >= store->TimeRemaining();
            if (!volume && !time) continue;
            store->setVolumeReached(true);
            store->setTimeReached(true);
            if constexpr (std::is_same_v<Result, CResultDualFlow>) result->UpdatePrimaryFlow();
            if constexpr (std::is_same_v<Result, CResultPCA>) result->CloseBolusUnderWay(store);
            break;
        }

        Outcome o;
        for (const auto& m : store->MeasurementColl())
            o.rows << m->Key() + QLatin1Char('=') + m->StoredValue().toString();
        o.samples = store->WaveData() ? store->WaveData()->Count() : 0;
        o.averageSamples = store->AVGWaveData() ? store->AVGWaveData()->Count() : 0;
        const QStringList records = run->StoreData().split(u';', Qt::SkipEmptyParts);
        o.lastRecord = records.isEmpty() ? QString() : records.last();
        o.notes = result->LateStopNotes();

        auto doc = orvex::XmlDocument::create();
        doc->setDocumentElement(result->Save(doc));
        auto loaded = std::make_shared<Result>();
        loaded->Initialize(0, config);
        loaded->Load(orvex::test::storedElement(doc->xml()), nullptr);
        o.storedNotes = loaded->LateStopNotes();
        // Stored before the stops were kept: none is named.
        if (late) {
            QString earlier = doc->xml();
            EXPECT_TRUE(earlier.contains(QStringLiteral("<LateStop")));
            earlier.remove(QRegularExpression(QStringLiteral("\\s*<LateStop[^>]*>")));
            auto before = std::make_shared<Result>();
            before->Initialize(0, config);
            before->Load(orvex::test::storedElement(earlier), nullptr);
            EXPECT_TRUE(before->LateStopNotes().isEmpty());
        }
        return o;
    }

    Outcome run(bool late) {
        switch (GetParam().type) {
        case 300:
            return runAs<CConfigDualFlow, CResultDualFlow>(late);
        case 400:
            return runAs<CConfigPCA, CResultPCA>(late);
        default:
            return runAs<CConfigFlow, CResultFlow>(late);
        }
    }
};

TEST_P(ARunThatReadLate, HasTheFiguresOfTheRunThatReadOnTime) {
    const PumpCase& c = GetParam();
    const Outcome onTime = run(false);
    const Outcome late = run(true);
    ASSERT_TRUE(onTime.lastRecord.contains(elapsed(c.stopSecond))) << onTime.lastRecord.toStdString();
    // The figures of the second that met the rule, not of the newest record the pass brought.
    EXPECT_EQ(late.rows, onTime.rows);
    EXPECT_EQ(late.samples, onTime.samples);
    EXPECT_EQ(late.averageSamples, onTime.averageSamples);
    // The tick's stop rules find the stop at the end of the run's batch.
    EXPECT_EQ(late.lastRecord, onTime.lastRecord);
    // Named: in which second, and after which one the run stopped the channel.
    EXPECT_TRUE(onTime.notes.isEmpty()) << onTime.notes.join('\n').toStdString();
    ASSERT_EQ(late.notes.size(), 1);
    const QString what = c.rule == StopSecond::Volume ? QStringLiteral("reached its volume")
                                                      : QStringLiteral("reached its stop time");
    EXPECT_EQ(
        late.notes.front(),
        QStringLiteral("channel 1 %1 in second %2 (%3) while the program stood still or fell behind, and the "
                       "analyzer's channel was stopped after second %4: the records after second %2 are not "
                       "judged")
            .arg(what)
            .arg(c.stopSecond)
            .arg(elapsed(c.stopSecond))
            .arg(c.standStillTo));
    EXPECT_EQ(late.storedNotes, late.notes);
    EXPECT_TRUE(onTime.storedNotes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    StopSecond, ARunThatReadLate,
    ::testing::Values(
        // 120 ml/h to 2 ml: second 60.
        PumpCase{"Flow volume", 100, "120#2#0#00:00:00", 120, 0, 0, 40, 106, 60, StopSecond::Volume},
        PumpCase{"Flow stop time", 100, "120#0#1#00:01:15", 120, 0, 0, 40, 106, 75, StopSecond::Time},
        // 20 ml/h for 0.5 ml (90 s), then 50 ml/h for 1 ml (72 s): second 162. A standstill past
        // the change of rate and the stop, and one past the stop alone.
        PumpCase{"Dual Flow volume past its change", 300, "20#50#0.5#1#0#00:00:00", 20, 50, 0.5, 60, 300, 162,
                 StopSecond::Volume},
        PumpCase{"Dual Flow volume", 300, "20#50#0.5#1#0#00:00:00", 20, 50, 0.5, 100, 300, 162,
                 StopSecond::Volume},
        // A basal 120 ml/h to a total of 2 ml: second 60.
        PumpCase{"PCA total volume", 400, "0#120#00:10#2#1#0#0#00:00:00", 120, 0, 0, 40, 106, 60,
                 StopSecond::Volume}),
    [](const auto& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

} // namespace
