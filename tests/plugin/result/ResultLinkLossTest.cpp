// Seconds whose records the link lost (its client took nothing for longer than the link server
// keeps records, or the machine stalled): the result marks them in the channel's waveforms
// before the records after them go in, takes no minimum or maximum instant flow over them, and
// names them; a stored result keeps them, and one stored before names none.
#include "PumpRun.h"

#include "graph/data/CDynamicArray.h"
#include "host/XmlDocument.h"
#include "plugin/result/CResultDualFlow.h"
#include "plugin/result/CResultFlow.h"
#include "plugin/result/CResultOcclusion.h"
#include "plugin/result/CResultPCA.h"
#include "plugin/result/LinkLosses.h"
#include "sim/AnalyzerModel.h"
#include "tests/host/StoredXml.h"
#include "tests/support/AppEnvironment.h"
#include "vti/decode/BolusDetector.h"
#include "vti/decode/LiveRecord.h"
#include "vti/decode/RecordDecoder.h"
#include "vti/decode/RecordGaps.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <optional>
#include <gtest/gtest.h>

using namespace resulttest;

namespace {

class LinkLoss : public ::testing::Test {
protected:
    void SetUp() override {
        OrvexQuelo4::MUtils::resetRunStateForTest();
        OrvexQuelo4::MUtils::setGlobalTGObj(&guide);
        config = configWith<CConfigFlow>(QStringList(2, "100#20#0#00:00:00"));
        result = std::make_shared<CResultFlow>();
        result->Initialize(0, config);
        runs = useRuns({{1, "A"}, {2, "B"}});
        result->ClearNAddInitailMeasurements(config);
    }
    void TearDown() override {
        OrvexQuelo4::MUtils::setGlobalTGObj(nullptr);
        OrvexQuelo4::MUtils::resetRunStateForTest();
    }

    std::shared_ptr<CResultFlow> storedAndReadBack() const {
        auto doc = orvex::XmlDocument::create();
        doc->setDocumentElement(result->Save(doc));
        auto loaded = std::make_shared<CResultFlow>();
        loaded->Initialize(0, config);
        loaded->Load(orvex::test::storedElement(doc->xml()), nullptr);
        return loaded;
    }
    // Flow records of seconds from..to at the instant flow, on the channels (both by default), as
    // one pass brings them; the run learns of each record's second as its collection pass does.
    void pass(int from, int to, double instant, std::vector<size_t> channels = {0, 1}) {
        for (size_t c = 0; c < runs.size(); ++c) {
            const auto& run = runs[c];
            if (std::find(channels.begin(), channels.end(), c) == channels.end()) {
                deliver(run, QString());
                run->setDataUpdated(false);
                continue;
            }
            QString records;
            for (int s = from; s <= to; ++s) {
                run->gaps().record(static_cast<int64_t>(s) * 256);
                records += QStringLiteral("0|100|%1|m|%2|%3;")
                               .arg(s / 36.0, 0, 'f', 2)
                               .arg(QStringLiteral("00:%1:%2")
                                        .arg(s / 60, 2, 10, QLatin1Char('0'))
                                        .arg(s % 60, 2, 10, QLatin1Char('0')))
                               .arg(instant);
            }
            deliver(run, records);
        }
        result->StoreValues(tick("1,2,"), true);
    }

    RecordingGuide guide;
    std::shared_ptr<CConfigFlow> config;
    std::shared_ptr<CResultFlow> result;
    std::vector<std::shared_ptr<CChannelRun>> runs;
};

TEST_F(LinkLoss, SecondsTheLinkLostAreNamedAndNoFigureIsTakenOverThem) {
    const QString note = QStringLiteral("A: records from 00:00:21 to 00:04:59 were lost at the link");
    pass(1, 20, 100);
    // Channel A's link dropped its records of seconds 21 to 299 (the link server named them);
    // B's came.
    runs[0]->gaps().noteLinkLoss(21 * 256, 299 * 256);
    pass(21, 299, 100, {1});
    // Its first record after them carries the flow over the whole gap; B's come at 100 all along.
    pass(300, 300, 140);
    pass(301, 330, 100);
    const auto a = result->ChannelStoreData(1);
    const auto b = result->ChannelStoreData(2);
    using Spans = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(a->WaveData()->Unmeasured(), (Spans{{21, 299}}));
    EXPECT_EQ(a->AVGWaveData()->Unmeasured(), (Spans{{21, 299}}));
    EXPECT_TRUE(b->WaveData()->Unmeasured().empty());
    // The graphs leave out the lost seconds and the flow over them, the reading of second 300.
    EXPECT_EQ(a->WaveData()->Gaps(), (Spans{{21, 300}}));
    EXPECT_TRUE(b->WaveData()->Gaps().empty());
    // The flow over the gap is no instant flow: B's maximum takes it, A's does not.
    EXPECT_EQ(text(row(a, "MAFR1A")), "100");
    EXPECT_EQ(text(row(b, "MAFR2B")), "140");
    EXPECT_EQ(result->LinkLossNotes(), QStringList{note});
    // The alarm notes are another matter.
    EXPECT_TRUE(result->ChannelNotes().isEmpty());

    // Stored and read back: the same seconds, the same line.
    const auto stored = storedAndReadBack();
    EXPECT_EQ(stored->LinkLossNotes(), QStringList{note});
    EXPECT_EQ(stored->ChannelStoreData(1)->WaveData()->Unmeasured(), (Spans{{21, 299}}));

    // As a result stored before the seconds were kept: the waveform without them names none.
    auto doc = orvex::XmlDocument::create();
    doc->setDocumentElement(result->Save(doc));
    QString earlier = doc->xml();
    ASSERT_TRUE(earlier.contains("<Unmeasured"));
    earlier.remove(QRegularExpression("\\s*<Unmeasured[^>]*>"));
    auto loaded = std::make_shared<CResultFlow>();
    loaded->Initialize(0, config);
    loaded->Load(orvex::test::storedElement(earlier), nullptr);
    EXPECT_TRUE(loaded->LinkLossNotes().isEmpty());
}

// The lost seconds as a row names them in its value's place: a span of one second as one.
TEST(LostSecondsText, NamesEachSpanAndOneSecondAsOne) {
    using Spans = OrvexQuelo4::LinkLosses::Spans;
    const struct {
        Spans spans;
        const char* text;
    } cases[] = {
        {{{21, 299}}, "not judged: records from 00:00:21 to 00:04:59 were lost at the link"},
        {{{151, 151}}, "not judged: the record of 00:02:31 was lost at the link"},
        {{{10, 20}, {151, 151}},
         "not judged: records from 00:00:10 to 00:00:20 and of 00:02:31 were lost at the link"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrvexQuelo4::LinkLosses::notJudged(c.spans).toStdString(), c.text);
}

TEST_F(LinkLoss, AStallTheLinkDidNotNameIsCaughtByTheLeapAndTwoSecondsAreFilled) {
    pass(1, 10, 100);
    // A second lost on the serial line: the waveform's fill, as ever.
    pass(12, 20, 100);
    EXPECT_TRUE(result->LinkLossNotes().isEmpty());
    // A minute without a record and without a word of the link.
    pass(81, 90, 100);
    EXPECT_EQ(result->LinkLossNotes(),
              (QStringList{"A: records from 00:00:21 to 00:01:20 were lost at the link",
                           "B: records from 00:00:21 to 00:01:20 were lost at the link"}));
}

} // namespace

// Whole runs of the simulated pump whose records of some seconds the link dropped, decoded as
// the instrument library decodes them (the run learns of the gap from the leap in elapsed time),
// taken in a second at a time and judged at the end: each test type names the seconds, and a
// figure that would be taken over them, and that they could have made pass or fail, is left not
// judged, saying why in its value's place; one that fails whatever they held fails, showing its
// value; the rest is judged. The stored result reads back the same, and judged again gives the
// same verdicts.
namespace {

struct LostCase {
    const char* name;
    int type;
    const char* row;
    orvex::sim::SimOptions pump;
    double pumpRate;          // the parameter of the channel's configuration command
    std::vector<int> demands; // PCA bolus demands, simulated seconds
    int seconds;              // the run's end, unless the channel's volume comes first
    int lostFrom;             // the seconds whose records the link dropped (two or fewer: filled)
    int lostTo;
    QStringList notJudged; // row keys left not judged, with why in their place
    QStringList judged;    // row keys judged (a volume of a channel stopped by no rule of its own
                           // is not: a stop cut it short)
    std::vector<std::pair<const char*, double>> values; // row keys and their values (±1 %)
    // The standard's limits set otherwise than by default: the limit's key, its high and its low
    // (none: that side left as it is).
    struct Limit {
        const char* key;
        std::optional<float> high;
        std::optional<float> low;
    };
    std::vector<Limit> limits = {};
    QStringList failed = {}; // row keys over the lost seconds that fail whatever they held
    // The channel's volume met in the lost seconds: the second of the first record after them,
    // which met it (0: none).
    int stopBy = 0;
    // The lines that name the figures left not judged, as the status line and the report's head
    // give them (none given: only their form is checked).
    QStringList lines = {};
};

void setLimits(const JudgingElement& j, const std::vector<LostCase::Limit>& limits) {
    for (const auto& l : limits)
        for (const auto& limit : j.standard->Limits()) {
            if (!limit || limit->Key() != QLatin1String(l.key)) continue;
            if (l.high) limit->SetValue(0, *l.high);
            if (l.low) limit->SetValue(1, *l.low);
        }
}

void PrintTo(const LostCase& c, std::ostream* os) {
    *os << c.name;
}

class LostSecondsAgainstTheSimulator : public SimulatedRun, public ::testing::WithParamInterface<LostCase> {};

} // namespace

TEST_P(LostSecondsAgainstTheSimulator, AreNamedAndNoFigureIsJudgedOverThem) {
    const LostCase& c = GetParam();
    const QString settings = QString::fromLatin1(c.row);
    std::shared_ptr<OrvexQuelo4::ConfigFrame> config;
    const auto result = resultOfType(c.type, settings, config);
    const auto run = useRuns({{1, "A"}})[0];
    result->ClearNAddInitailMeasurements(config);
    const auto store = result->ChannelStoreData(1);
    ASSERT_TRUE(store);

    orvex::sim::AnalyzerModel analyzer(3, 0, c.pump);
    const QByteArray type = letters(c.type);
    const QByteArray parameter = QByteArray::number(c.pumpRate);
    ASSERT_EQ(analyzer.handleCommand("[C1" + type + ",240512,Brenk," + parameter + "]", 0), "[OK]\r\n");
    ASSERT_EQ(analyzer.handleCommand("[C1" + type + "]", 0), "[OK]\r\n");
    const QString testId = QString::number(c.type);
    QString unit = QStringLiteral("m");
    vti::RecordDecoder::Context context{testId,
                                        &unit,
                                        vti::BolusDetector::referenceRate(testId, settings),
                                        vti::RecordDecoder::secondaryRate(testId, settings),
                                        vti::BolusDetector::bolusVolume(testId, settings),
                                        vti::RecordDecoder::primaryVolume(testId, settings)};

    // One collection pass and one result tick a simulated second, checked against the limits as
    // a run checks them (each check going on from the last); the records of the lost seconds
    // never reach the run.
    const auto judging = judgingElement(c.type, QStringLiteral("Std"));
    setLimits(judging, c.limits);
    int second = 0;
    for (; second < c.seconds; ++second) {
        for (int demand : c.demands)
            if (demand == second) analyzer.handleCommand("[PCATRIG,1]", int64_t(second) * 1000);
        QString records;
        double delivered = 0;
        for (const QByteArray& line : analyzer.records(int64_t(second + 1) * 1000).split('\n')) {
            const auto record = vti::LiveRecord::parse(QString::fromLatin1(line).trimmed());
            if (!record) continue;
            const int32_t at = vti::RecordGaps::secondOf(record->time);
            if (at >= c.lostFrom && at <= c.lostTo) continue;
            if (!vti::RecordDecoder::applyEventLetter(*run, record->letter, testId)) continue;
            run->gaps().record(record->time);
            records += vti::RecordDecoder::decode(*run, *record, context);
            vti::RecordDecoder::fallingEdgeCheck(*run);
            delivered = record->volume / 10000.0;
        }
        if (records.isEmpty()) continue;
        deliver(run, records);
        result->StoreValues(tick(), true);
        result->CheckLimits(judging.limits, judging.limits->Standards());
        if (store->Volume() != 0 && delivered >= store->Volume()) {
            // A stop met in the lost seconds is the channel's own, as the tick's stop rules find it.
            if (c.stopBy != 0) store->setVolumeReached(true);
            break;
        }
    }
    if (const auto pca = std::dynamic_pointer_cast<CResultPCA>(result)) pca->CloseBolusUnderWay(store);
    result->CheckLimits(judging.limits, judging.limits->Standards());
    // The live checks already leave the figures over the lost seconds not judged.
    for (const QString& key : c.notJudged) {
        if (const auto m = row(store, key)) {
            EXPECT_EQ(m->Status(), 0) << "checked: " << key.toStdString();
        }
    }
    result->UpdateResult(judging.element, judging.limits->Standards(), false, false);

    const bool lost = c.lostTo - c.lostFrom >= 2;
    const QString spans = QStringLiteral("records from %1 to %2 were lost at the link")
                              .arg(OrvexQuelo4::MUtils::SecondsToTimeString(c.lostFrom),
                                   OrvexQuelo4::MUtils::SecondsToTimeString(c.lostTo));
    EXPECT_EQ(result->LinkLossNotes(), lost ? QStringList{"A: " + spans} : QStringList());
    using Spans = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(store->WaveData()->Unmeasured(), lost ? (Spans{{c.lostFrom, c.lostTo}}) : Spans{});

    // What the grid and the report show, and the verdict, as the run left them, as the stored
    // result gives them back, and judged again.
    auto doc = orvex::XmlDocument::create();
    doc->setDocumentElement(result->Save(doc));
    const auto reopened = emptyOfType(c.type, config);
    reopened->Load(orvex::test::storedElement(doc->xml()), nullptr);
    const auto reloaded = emptyOfType(c.type, config);
    reloaded->Load(orvex::test::storedElement(doc->xml()), nullptr);
    const auto rejudging = judgingElement(c.type, QStringLiteral("Std"));
    setLimits(rejudging, c.limits);
    reloaded->UpdateResult(rejudging.element, rejudging.limits->Standards(), false, false);
    // The verdict on evidence: a figure that fails whatever the lost seconds held fails the
    // result; else one left not judged over them leaves it without a verdict (status 4, "Not
    // judged"); else it passes or fails on what was judged.
    const long lostRows = std::count_if(c.notJudged.begin(), c.notJudged.end(), [&](const QString& key) {
        const auto m = row(store, key);
        return m && result->TextInsteadOfValue(*store, *m).startsWith(QLatin1String("not judged: "));
    });
    if (!c.failed.isEmpty()) {
        EXPECT_EQ(result->Status(), 2);
        EXPECT_EQ(reloaded->Status(), 2);
    } else if (lostRows > 0) {
        EXPECT_EQ(result->Status(), 4);
        EXPECT_EQ(reloaded->Status(), 4);
        // Stored as it was judged, and read back so.
        EXPECT_EQ(reopened->Status(), 4);
        // Each line names the channel's figures left not judged, why, and what to do.
        const QStringList lines = result->NotJudgedNotes();
        ASSERT_FALSE(lines.isEmpty());
        if (!c.lines.isEmpty()) {
            EXPECT_EQ(lines, c.lines);
        }
        for (const QString& line : lines) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("A: "))) << line.toStdString();
            // Each with its reason, each figure by its name in the table.
            EXPECT_TRUE(line.endsWith(QStringLiteral(" lost at the link: run the test again")))
                << line.toStdString();
            EXPECT_FALSE(line.contains(QStringLiteral("----->"))) << line.toStdString();
        }
        EXPECT_EQ(reopened->NotJudgedNotes(), lines);
    } else {
        EXPECT_TRUE(result->Status() == 1 || result->Status() == 2) << result->Status();
        EXPECT_TRUE(result->NotJudgedNotes().isEmpty());
    }
    // A stop met in the lost seconds is named by the seconds it may have been met in: the lost
    // ones and the first after them, which met it (it named the last alone, "by second 630").
    const QString within = QStringLiteral("between second %1 and second %2 (%3 to %4)")
                               .arg(c.lostFrom)
                               .arg(c.stopBy)
                               .arg(OrvexQuelo4::MUtils::SecondsToTimeString(c.lostFrom),
                                    OrvexQuelo4::MUtils::SecondsToTimeString(c.stopBy));
    const QString stopWhy =
        c.stopBy == 0
            ? QString()
            : QStringLiteral("not judged: the channel reached its volume %1, in seconds lost at the link")
                  .arg(within);
    if (c.stopBy != 0) {
        const QStringList late = result->LateStopNotes();
        ASSERT_EQ(late.size(), 1);
        EXPECT_TRUE(late.front().startsWith(
            QStringLiteral("channel 1 reached its volume %1, in seconds lost at the link").arg(within)))
            << late.front().toStdString();
        EXPECT_EQ(reopened->LateStopNotes(), late);
    }
    for (const auto& [which, frame] :
         {std::pair{"run", result}, std::pair{"reopened", reopened}, std::pair{"judged again", reloaded}}) {
        SCOPED_TRACE(which);
        const auto s = frame->ChannelStoreData(1);
        ASSERT_TRUE(s);
        EXPECT_EQ(frame->LinkLossNotes(), lost ? QStringList{"A: " + spans} : QStringList());
        for (const QString& key : c.notJudged) {
            const auto m = row(s, key);
            ASSERT_TRUE(m) << key.toStdString() << " in " << keysOf(s).join(' ').toStdString();
            EXPECT_EQ(m->Status(), 0) << key.toStdString();
            const QString why = frame->TextInsteadOfValue(*s, *m);
            const QString shown = why.isEmpty() ? m->StoredValue().toString() : why;
            EXPECT_TRUE(shown == "not judged" || shown == "not judged: " + spans ||
                        (!stopWhy.isEmpty() && shown == stopWhy))
                << key.toStdString() << ": " << shown.toStdString();
        }
        for (const QString& key : c.judged) {
            const auto m = row(s, key);
            ASSERT_TRUE(m) << key.toStdString() << " in " << keysOf(s).join(' ').toStdString();
            EXPECT_TRUE(m->Status() == 1 || m->Status() == 2) << key.toStdString() << ": " << m->Status();
            EXPECT_EQ(frame->TextInsteadOfValue(*s, *m), QString()) << key.toStdString();
        }
        for (const QString& key : c.failed) {
            const auto m = row(s, key);
            ASSERT_TRUE(m) << key.toStdString() << " in " << keysOf(s).join(' ').toStdString();
            EXPECT_EQ(m->Status(), 2) << key.toStdString();
            // Its verdict is on the value measured, which the grid and the report show.
            EXPECT_EQ(frame->TextInsteadOfValue(*s, *m), QString()) << key.toStdString();
        }
        // The graphs draw the overall error only where the table judged it.
        if (const auto error = row(s, "OERR1A"); error && s->WaveData()) {
            EXPECT_EQ(s->WaveData()->OverallPctErrorJudged(), !c.notJudged.contains("OERR1A"));
        }
        for (const auto& [key, value] : c.values) {
            const auto m = row(s, QString::fromLatin1(key));
            ASSERT_TRUE(m) << key;
            EXPECT_NEAR(m->StoredValue().toString().replace(',', '.').toDouble(), value, std::abs(value) / 100 + 1e-6)
                << key;
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, LostSecondsAgainstTheSimulator,
    ::testing::Values(
        // PCA, 10 ml/h basal, boluses of 2 ml at 300 ml/h (24 s) with a pause of 3 s after each.
        // Stalled inside the bolus demanded at 20 s (19 s to 43 s): it read "Duration 161 sec,
        // Flow rate 53.31 ml/h, Volume 2.37 ml", judged; now its block says why it is not judged,
        // no average is left to judge, and the basal rate stands on the seconds measured.
        // The line names each figure as the table does, under its head, each with why (it named
        // them by their arrow captions, "----->Duration", and the bolus's own without a reason).
        LostCase{"PcaStalledInsideABolus", 400, "0#10#01:00#50#2#0#0#00:00:00", pcaPump(10, 2), 0, {20}, 600, 30, 300,
                 {"MEBN1A1", "MEB-D1A1", "MEB-AVFR1A1", "MEB-V1A1", "MEBD1A", "MEBAVFR1A", "MEBV1A"},
                 {"MEBFR1A"}, {{"MEBFR1A", 10 * 0.995}}, {}, {}, 0,
                 {"A: Bolus average Duration, Bolus average Flow rate, Bolus average Volume, Bolus # 1 Duration, "
                  "Bolus # 1 Flow rate, Bolus # 1 Volume not judged: records from 00:00:30 to 00:05:00 were lost at "
                  "the link: run the test again"}},
        // A bolus the link lost whole, in basal time: the flow over the gap did not read as a
        // bolus, and taken for basal flow it made the basal rate 15.5 ml/h; left out, the basal
        // rate is the pump's.
        LostCase{"PcaBolusLostWholeInBasalTime", 400, "0#10#01:00#50#2#0#0#00:00:00", pcaPump(10, 2), 0, {200}, 1300,
                 100, 1100, {}, {"MEBFR1A"}, {{"MEBFR1A", 10}}},
        // Lost seconds between two boluses: both are judged, as are their averages.
        LostCase{"PcaGapBetweenBoluses", 400, "0#10#01:00#50#2#0#0#00:00:00", pcaPump(10, 2), 0, {20, 500}, 700,
                 100, 300, {}, {"MEBN1A1", "MEB-V1A1", "MEB-V1A2", "MEBD1A", "MEBAVFR1A", "MEBV1A", "MEBFR1A"},
                 {{"MEB-V1A1", 2}, {"MEB-V1A2", 2}, {"MEBV1A", 2}}},
        // Two seconds without a record are filled, as ever: nothing is named, everything judged.
        LostCase{"PcaTwoSecondsFilled", 400, "0#10#01:00#50#2#0#0#00:00:00", pcaPump(10, 2), 0, {20}, 300,
                 30, 31, {}, {"MEBN1A1", "MEB-D1A1", "MEB-V1A1", "MEBD1A", "MEBV1A", "MEBFR1A"}, {{"MEB-V1A1", 2}}},
        // Dual Flow, 20 ml/h for 2 ml (360 s), then 50 ml/h for 1 ml. The change of rate came
        // in measured seconds: each phase's volume and rate are worked out from the analyzer's
        // running volume at its ends, which it counted across the lost seconds, and are judged
        // (they were left not judged, the phase that held the span). The secondary volume is
        // not: the test's stop is no rule of the channel's own, and cut it short.
        LostCase{"DualFlowGapInThePrimaryPhase", 300, "20#50#2#1#0#00:00:00", dualPump(2, 50), 20, {}, 2000,
                 100, 200, {}, {"DPFR1A", "DPVOL1A", "DSFR1A", "OERR1A"},
                 {{"DPFR1A", 20}, {"DPVOL1A", 2}, {"DSFR1A", 50}, {"DSVOL1A", 1}}},
        LostCase{"DualFlowGapInTheSecondaryPhase", 300, "20#50#2#1#0#00:00:00", dualPump(2, 50), 20, {}, 2000,
                 380, 400, {}, {"DPFR1A", "DPVOL1A", "DSFR1A", "OERR1A"},
                 {{"DPFR1A", 20}, {"DPVOL1A", 2}, {"DSFR1A", 50}, {"DSVOL1A", 1}}},
        // The change of rate (at 360 s) in the lost seconds: where either phase ended nobody saw,
        // and no figure of either phase is judged, the secondary's neither (they were judged
        // over the change, the span ending a few seconds before the record that told it).
        LostCase{"DualFlowChangeInTheLostSeconds", 300, "20#50#2#10#0#00:00:00", dualPump(2, 50), 20, {}, 2000,
                 300, 420, {"DPFR1A", "DPVOL1A", "DSFR1A", "DSVOL1A", "OERR1A"}, {}, {}},
        // A pump whose secondary rate is 50 ml/h where 100 is set (limits 75 to 125), its change
        // of rate lost: the secondary rate lies between 42 and 57 ml/h wherever the change came,
        // and fails; the other figures could pass or fail, and are not judged.
        LostCase{"DualFlowSecondaryRateFailingAcrossALostChange", 300, "20#100#2#10#0#00:00:00", dualPump(2, 50),
                 20, {}, 2000, 300, 420, {"DPFR1A", "DPVOL1A", "DSVOL1A", "OERR1A"}, {}, {{"DSFR1A", 50}}, {},
                 {"DSFR1A"}},
        // The opposite pump: 100 ml/h where 50 is set (limits 37.5 to 62.5), the change of rate
        // (at 360 s) lost from second 163 to 408. Wherever in them the change came, the secondary
        // rate lies between some 70 and 115 ml/h, and fails; it passed, its reach taken from the
        // volume at the latest change and the time of the earliest (some 52 to 140 ml/h).
        LostCase{"DualFlowSecondaryRateTooHighAcrossALostChange", 300, "20#50#2#10#0#00:00:00", dualPump(2, 100),
                 20, {}, 2000, 163, 408, {"DPFR1A", "DPVOL1A", "DSVOL1A", "OERR1A"}, {}, {{"DSFR1A", 100}}, {},
                 {"DSFR1A"}},
        // The right pump across the same lost change: no figure fails, none is shown to pass, and
        // the result has no verdict (it passed).
        LostCase{"DualFlowRightPumpAcrossALostChangeIsNotJudged", 300, "20#50#2#10#0#00:00:00", dualPump(2, 50),
                 20, {}, 2000, 163, 408, {"DPFR1A", "DPVOL1A", "DSFR1A", "DSVOL1A", "OERR1A"}, {}, {}},
        // Flow at 120 ml/h until 10 ml, volume limits 9.5 to 10.5, seconds 285 to 629 lost: the
        // volume was reached in them (second 300), and the first record after them, 21 ml in
        // second 630, met it. The volume at the stop is not judged (it failed at 21 ml, as if the
        // channel had stopped in second 630); the analyzer's average stands.
        LostCase{"FlowVolumeMetInTheLostSeconds", 100, "120#10#0#00:00:00", simulatedPump(), 120, {}, 2000, 285, 629,
                 {"VOL1A"}, {"MAVGFR1A", "OERR1A"}, {{"MAVGFR1A", 120}}, {{"VOL", 10.5f, 9.5f}}, {}, 630},
        // 20 ml/h for 1 ml (180 s), then 50 ml/h for 1 ml (72 s), seconds 100 to 300 lost: the
        // change and the end both fell in them, and the first record after them met the volume.
        // No figure of either phase was measured: the run has no verdict (it failed, for no
        // figure).
        LostCase{"DualFlowChangeAndEndInTheLostSeconds", 300, "20#50#1#1#0#00:00:00", dualPump(1, 50), 20, {}, 2000,
                 100, 300, {"DPFR1A", "DPVOL1A", "DSFR1A", "DSVOL1A", "OERR1A"}, {}, {}, {}, {}, 301},
        // The same loss with limits on every phase figure: the secondary volume failed on the
        // zero it started with ("Secondary Volume 0.00 ml (limits 0.95 to 1.05 ml)"), and the
        // primary rows kept the volume and average rate of the record that met the stop (some
        // 2.4 ml and 29 ml/h), which no phase of the pump gave. None is judged, none kept.
        LostCase{"DualFlowChangeAndEndInTheLostSecondsWithLimits", 300, "20#50#1#1#0#00:00:00", dualPump(1, 50), 20,
                 {}, 2000, 100, 300, {"DPFR1A", "DPVOL1A", "DSFR1A", "DSVOL1A", "OERR1A"}, {},
                 {{"DPVOL1A", 0}, {"DPFR1A", 0}, {"DSVOL1A", 0}, {"DSFR1A", 0}},
                 {{"DPVOL", 1.05f, 0.95f}, {"DSVOL", 1.05f, 0.95f}, {"DPFR", 5.0f, -5.0f}, {"DSFR", 5.0f, -5.0f}},
                 {}, 301},
        // 20 ml/h for 2 ml (360 s), then 100 ml/h where 50 is set (limits 47.5 to 52.5) for 5 ml:
        // its end (second 540) in the lost seconds 400 to 555, after 40 measured seconds of the
        // secondary phase. Wherever in them the end came, the phase's 5 ml took at most 197 s:
        // its rate is above 90 ml/h, and fails (it was left not judged). Its volume, between
        // 5 ml and the 5.44 measured after them, could pass or fail.
        LostCase{"DualFlowSecondaryTooFastWithItsEndLost", 300, "20#50#2#5#0#00:00:00", dualPump(2, 100), 20, {},
                 2000, 400, 555, {"DSVOL1A", "OERR1A"}, {"DPFR1A", "DPVOL1A"}, {{"DSFR1A", 100}, {"DPVOL1A", 2}},
                 {{"DSFR", 5.0f, -5.0f}, {"DSVOL", 5.25f, 4.75f}}, {"DSFR1A"}, 556},
        // The right pump, its end (second 720) lost from 400 to 740: its rate could be anything
        // from some 47 ml/h up, and is not judged; the primary phase's figures stand.
        LostCase{"DualFlowRightPumpWithItsEndLostIsNotJudged", 300, "20#50#2#5#0#00:00:00", dualPump(2, 50), 20,
                 {}, 2000, 400, 740, {"DSVOL1A", "DSFR1A", "OERR1A"}, {"DPFR1A", "DPVOL1A"}, {{"DPVOL1A", 2}},
                 {{"DSFR", 5.0f, -5.0f}, {"DSVOL", 5.25f, 4.75f}}, {}, 741},
        // Occlusion, the pressure rising 1 mmHg a second: its peak may have come in the seconds
        // nobody saw.
        LostCase{"OcclusionGap", 200, "100", occlusionPump(1), 100, {}, 300, 100, 200, {"PKPR1A", "TIMPEAK1A"}, {}, {}},
        // The pressure rising 2 mmHg a second to the alarm at 600 (300 s), seconds 100 to 200
        // lost. A measured peak can only be at or below the true one: above its high limit it
        // fails whatever the lost seconds held (it was left not judged, and the test passed).
        // Its time stays not judged: the peak could have come in the lost seconds.
        LostCase{"OcclusionPeakAboveItsHighLimitFails", 200, "100", occlusionPump(2), 100, {}, 400, 100, 200,
                 {"TIMPEAK1A"}, {}, {{"PKPR1A", 600}}, {{"PKPR", 500.0f, std::nullopt}}, {"PKPR1A"}},
        // A peak inside its limits could have been higher in the lost seconds, one below its low
        // limit too: neither is judged.
        LostCase{"OcclusionPeakInsideItsLimitsIsNotJudged", 200, "100", occlusionPump(2), 100, {}, 400, 100, 200,
                 {"PKPR1A", "TIMPEAK1A"}, {}, {{"PKPR1A", 600}}, {{"PKPR", 700.0f, 100.0f}}},
        LostCase{"OcclusionPeakBelowItsLowLimitIsNotJudged", 200, "100", occlusionPump(2), 100, {}, 400, 100, 200,
                 {"PKPR1A", "TIMPEAK1A"}, {}, {{"PKPR1A", 600}}, {{"PKPR", std::nullopt, 650.0f}}},
        // Flow: the analyzer's totals stand (its extremes and trumpet curve leave the gap out).
        LostCase{"FlowFiguresStand", 100, "100#20#0#00:00:00", simulatedPump(), 100, {}, 400, 100, 200, {},
                 {"MAVGFR1A", "OERR1A", "MIFR1A", "MAFR1A"}, {{"MAVGFR1A", 100}}}),
    [](const ::testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });
// clang-format on

namespace {

// An occlusion result as an earlier version stored it: the peak measured after lost seconds,
// above its high limit, kept not judged (status 0), the test passed.
TEST(LostSecondsStoredBefore, AFailingPeakKeptNotJudgedReadsAsItDidAndFailsJudgedAgain) {
    OrvexQuelo4::MUtils::resetRunStateForTest();
    const auto config = configWith<CConfigOcclusion>({"100"});
    auto run = std::make_shared<CResultOcclusion>();
    run->Initialize(config);
    const auto store = run->ChannelStoreData(1);
    ASSERT_TRUE(store && store->WaveData());
    for (int t = 1; t <= 99; ++t)
        store->WaveData()->Add(static_cast<float>(t), t);
    store->WaveData()->MarkUnmeasured(100, 400);
    for (int t = 401; t <= 420; ++t)
        store->WaveData()->Add(900.0f, t);
    const auto peak = row(store, "PKPR1");
    const auto time = row(store, "TIMPEAK1");
    ASSERT_TRUE(peak && time);
    peak->setValue(900.0);
    time->setValue(QStringLiteral("00:06:41"));
    peak->setStatus(0);
    time->setStatus(0);
    run->setStatus(1);
    auto doc = orvex::XmlDocument::create();
    doc->setDocumentElement(run->Save(doc));

    const QString why = "not judged: records from 00:01:40 to 00:06:40 were lost at the link";
    auto stored = std::make_shared<CResultOcclusion>();
    stored->initMeasurements(config);
    stored->Load(orvex::test::storedElement(doc->xml()), nullptr);
    const auto s = stored->ChannelStoreData(1);
    ASSERT_TRUE(s);
    // Opened, it reads as stored: not judged, saying why, the test passed.
    EXPECT_EQ(stored->Status(), 1);
    for (const char* key : {"PKPR1", "TIMPEAK1"}) {
        EXPECT_EQ(row(s, key)->Status(), 0) << key;
        EXPECT_EQ(stored->TextInsteadOfValue(*s, *row(s, key)), why) << key;
    }

    // Judged again against a high limit of 500 mmHg: the peak fails whatever the lost seconds
    // held, and shows its value; its time could have been any of them.
    const auto judging = judgingElement(200, QStringLiteral("Std"));
    for (const auto& limit : judging.standard->Limits())
        if (limit->Key() == QLatin1String("PKPR")) limit->SetValue(0, 500);
    stored->UpdateResult(judging.element, judging.limits->Standards(), false, false);
    EXPECT_EQ(stored->Status(), 2);
    EXPECT_EQ(row(s, "PKPR1")->Status(), 2);
    EXPECT_EQ(stored->TextInsteadOfValue(*s, *row(s, "PKPR1")), QString());
    EXPECT_EQ(row(s, "TIMPEAK1")->Status(), 0);
    EXPECT_EQ(stored->TextInsteadOfValue(*s, *row(s, "TIMPEAK1")), why);
    // Against a high limit of 1000 it could have failed or passed: not judged, as it was.
    for (const auto& limit : judging.standard->Limits())
        if (limit->Key() == QLatin1String("PKPR")) limit->SetValue(0, 1000);
    stored->UpdateResult(judging.element, judging.limits->Standards(), false, false);
    EXPECT_EQ(row(s, "PKPR1")->Status(), 0);
    EXPECT_EQ(stored->TextInsteadOfValue(*s, *row(s, "PKPR1")), why);
    OrvexQuelo4::MUtils::resetRunStateForTest();
}

} // namespace

// The reach of each Dual Flow figure over a change of rate in lost seconds, from a two-rate pump
// worked out exactly: it holds the pump's true figure, and a secondary rate fails its limits
// only where it fails wherever in the lost seconds the change came. A short span leaves the rate
// little room; one as long as the measured primary phase leaves it room enough to pass.
namespace {

struct LostChangeCase {
    const char* name;
    double primaryRate, primaryVolume, secondaryRate, secondaryVolume; // the pump
    int lostFrom, lostTo;                                              // the seconds lost
    double low, high;                                                  // the secondary rate's limits
    bool secondaryFails; // it fails them wherever the change came
};

void PrintTo(const LostChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class ReachOverALostChange : public ::testing::TestWithParam<LostChangeCase> {};

TEST_P(ReachOverALostChange, HoldsTheTrueFigureAndFailsOnlyWhereEverySecondFails) {
    const LostChangeCase& c = GetParam();
    const double changeAt = c.primaryVolume / c.primaryRate * 3600;
    const auto volume = [&](double t) {
        return t <= changeAt ? c.primaryRate * t / 3600
                             : c.primaryVolume + c.secondaryRate * (t - changeAt) / 3600;
    };
    CResultDualFlow::LostChange lost;
    lost.before = c.lostFrom - 1;
    lost.atBefore = volume(lost.before);
    lost.primaryRate = c.primaryRate;
    lost.change = c.lostTo + 1;
    lost.atChange = volume(lost.change);
    lost.toldRate = (lost.atChange - lost.atBefore) / (lost.change - lost.before) * 3600;
    lost.last = static_cast<int32_t>(std::ceil(changeAt + c.secondaryVolume / c.secondaryRate * 3600));
    lost.end = volume(lost.last);
    ASSERT_LT(lost.before, changeAt);
    ASSERT_GT(lost.change, changeAt);

    using Figure = CResultDualFlow::Figure;
    const double secondarySeconds = lost.last - changeAt;
    const std::pair<Figure, double> truth[] = {
        {Figure::PrimaryFlow, c.primaryRate},
        {Figure::PrimaryVolume, c.primaryVolume},
        {Figure::SecondaryFlow, (lost.end - c.primaryVolume) / secondarySeconds * 3600},
        {Figure::SecondaryVolume, lost.end - c.primaryVolume},
        {Figure::OverallError, ((lost.end - c.primaryVolume) / secondarySeconds * 3600 - 50) / 50 * 100},
    };
    for (const auto& [figure, value] : truth) {
        const auto reach = CResultDualFlow::reachOverALostChange(figure, lost, 50.0);
        ASSERT_TRUE(reach.lowest && reach.highest) << static_cast<int>(figure);
        EXPECT_LE(*reach.lowest, value) << static_cast<int>(figure);
        EXPECT_GE(*reach.highest, value) << static_cast<int>(figure);
    }
    const auto rate = CResultDualFlow::reachOverALostChange(Figure::SecondaryFlow, lost, std::nullopt);
    ASSERT_TRUE(rate.lowest && rate.highest);
    EXPECT_EQ(*rate.lowest > c.high || *rate.highest < c.low, c.secondaryFails)
        << *rate.lowest << " to " << *rate.highest;
    // Without the secondary preset the overall error has no reach.
    EXPECT_FALSE(CResultDualFlow::reachOverALostChange(Figure::OverallError, lost, std::nullopt).lowest);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Spans, ReachOverALostChange,
    ::testing::Values(
        // 20 ml/h for 2 ml (the change at 360 s), then 10 ml; limits 37.5 to 62.5 (50 set).
        LostChangeCase{"RightPumpShortSpan", 20, 2, 50, 10, 350, 370, 37.5, 62.5, false},
        LostChangeCase{"RightPumpLongSpan", 20, 2, 50, 10, 163, 408, 37.5, 62.5, false},
        LostChangeCase{"TooFastShortSpan", 20, 2, 100, 10, 350, 370, 37.5, 62.5, true},
        // The span that let a secondary rate of 100 pass: its reach was some 52 to 140 ml/h.
        LostChangeCase{"TooFastLongSpan", 20, 2, 100, 10, 163, 408, 37.5, 62.5, true},
        LostChangeCase{"TooSlowLongSpan", 20, 2, 25, 10, 163, 408, 37.5, 62.5, true},
        // Lost from the second second on, as long as the measured phase: the change could have
        // come almost at the start, and the rate could pass; it is not failed.
        LostChangeCase{"TooFastSpanAsLongAsThePhase", 20, 2, 100, 10, 2, 400, 37.5, 62.5, false}),
    [](const ::testing::TestParamInfo<LostChangeCase>& info) { return std::string(info.param.name); });
// clang-format on

} // namespace

// The reach of a Dual Flow secondary figure whose end, its volume rule met, fell in lost seconds
// after a change of rate that was seen, from a two-rate pump worked out exactly: it holds the
// pump's true figure, and the secondary rate fails its limits (47.5 to 52.5 ml/h) only where it
// fails wherever in the lost seconds the end came.
namespace {

struct LostEndCase {
    const char* name;
    double primaryRate, primaryVolume, secondaryRate, secondaryVolume; // the pump, until its volume
    int lostFrom, lostTo;                                              // the seconds lost
    bool secondaryFails; // the rate fails its limits wherever the end came
};

void PrintTo(const LostEndCase& c, std::ostream* os) {
    *os << c.name;
}

class ReachOverALostEnd : public ::testing::TestWithParam<LostEndCase> {};

TEST_P(ReachOverALostEnd, HoldsTheTrueFigureAndFailsOnlyWhereEverySecondFails) {
    const LostEndCase& c = GetParam();
    const double changeAt = c.primaryVolume / c.primaryRate * 3600;
    const double endAt = changeAt + c.secondaryVolume / c.secondaryRate * 3600;
    ASSERT_GT(c.lostFrom, changeAt);
    ASSERT_GT(endAt, c.lostFrom - 1);
    ASSERT_LE(endAt, c.lostTo + 1);
    CResultDualFlow::LostEnd lost;
    lost.primaryEnd = changeAt;
    lost.lastMeasured = c.lostFrom - 1;
    lost.told = c.lostTo + 1;
    lost.measured = c.secondaryRate * (lost.told - changeAt) / 3600;
    lost.least = c.secondaryVolume;

    using Figure = CResultDualFlow::Figure;
    const std::pair<Figure, double> truth[] = {
        {Figure::SecondaryVolume, c.secondaryVolume},
        {Figure::SecondaryFlow, c.secondaryRate},
        {Figure::OverallError, (c.secondaryRate - 50) / 50 * 100},
    };
    for (const auto& [figure, value] : truth) {
        const auto reach = CResultDualFlow::reachOverALostEnd(figure, lost, 50.0);
        ASSERT_TRUE(reach.lowest) << static_cast<int>(figure);
        EXPECT_LE(*reach.lowest, value) << static_cast<int>(figure);
        if (reach.highest) {
            EXPECT_GE(*reach.highest, value) << static_cast<int>(figure);
        }
    }
    const auto rate = CResultDualFlow::reachOverALostEnd(Figure::SecondaryFlow, lost, std::nullopt);
    ASSERT_TRUE(rate.lowest);
    EXPECT_EQ(*rate.lowest > 52.5 || (rate.highest && *rate.highest < 47.5), c.secondaryFails)
        << *rate.lowest << " to " << rate.highest.value_or(-1);
    // A stop-time rule holds no volume at the end: the rate is bounded from above alone.
    auto timed = lost;
    timed.least.reset();
    const auto byTime = CResultDualFlow::reachOverALostEnd(Figure::SecondaryFlow, timed, std::nullopt);
    EXPECT_EQ(byTime.lowest.value_or(-1), 0);
    EXPECT_EQ(byTime.highest.has_value(), rate.highest.has_value());
    // Without the secondary preset the overall error has no reach, nor has a primary figure.
    EXPECT_FALSE(CResultDualFlow::reachOverALostEnd(Figure::OverallError, lost, std::nullopt).lowest);
    EXPECT_FALSE(CResultDualFlow::reachOverALostEnd(Figure::PrimaryVolume, lost, 50.0).lowest);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Spans, ReachOverALostEnd,
    ::testing::Values(
        // 20 ml/h for 2 ml (the change at 360 s), then 5 ml.
        LostEndCase{"RightPump", 20, 2, 50, 5, 400, 740, false},
        LostEndCase{"RightPumpShortSpan", 20, 2, 50, 5, 710, 725, false},
        // Its end in second 540, after 40 measured seconds of the phase: above 90 ml/h wherever
        // it came.
        LostEndCase{"TooFast", 20, 2, 100, 5, 400, 555, true},
        // Too slow, the end in a short span: below 42 ml/h wherever it came.
        LostEndCase{"TooSlowShortSpan", 20, 2, 40, 5, 800, 815, true},
        // Too slow, the span reaching back to the phase's 40th second: the 5 ml could have come
        // in the span's first seconds, at any rate up to some 480 ml/h.
        LostEndCase{"TooSlowLongSpan", 20, 2, 25, 5, 400, 1100, false},
        // Too fast, the span reaching back to the change's next second: no bound from above.
        LostEndCase{"TooFastSpanFromTheChange", 20, 2, 100, 5, 362, 555, true}),
    [](const ::testing::TestParamInfo<LostEndCase>& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
