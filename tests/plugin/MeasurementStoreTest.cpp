// The measurement's data side and the channel store: defaults, the percentage error, the number
// text rule, the host's view, the store's rows and look-ups, its waveform buffers and the exact
// channel-key match.
#include "graph/data/CDynamicArray.h"
#include "host/HostTranslator.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/ChannelKey.h"
#include "plugin/foundation/MeasurementChanges.h"
#include "tests/support/CoreAppEnvironment.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace OrvexQuelo4;
using orvex::Variant;

namespace {

// The unit and value type are fixed because the store tests that use this helper look at keys and
// identity; with no description given, the text stays empty.
std::shared_ptr<CMeasurement> measurement(const QString& key, const QString& description = QString()) {
    auto m = std::make_shared<CMeasurement>();
    m->Initialize(key, description, QStringLiteral("ml/h"), 1);
    return m;
}

} // namespace

TEST(Measurement, NewMeasurementIsEmpty) {
    CMeasurement m;
    EXPECT_TRUE(m.StoredValue().isEmpty());
    EXPECT_TRUE(m.MaxValue().isEmpty());
    EXPECT_TRUE(m.MeanValue().isEmpty());
    EXPECT_EQ(m.ValueType(), 0);
    EXPECT_EQ(m.Status(), 0);
    EXPECT_EQ(m.StoredPresetValue(), 0.0f);
    EXPECT_FALSE(m.HasPresetValue());
    EXPECT_TRUE(m.PresetValue().isEmpty());
    EXPECT_EQ(m.ErrorPct(), 0.0f);
    EXPECT_EQ(m.Key(), "");
    EXPECT_EQ(m.Flags(), "");
    EXPECT_EQ(m.ToolTipText(), "");
}

// The format is set before Initialize runs, so finding it unchanged afterwards shows that
// Initialize does not reset fields outside its own four arguments.
TEST(Measurement, InitializeSetsItsFourFieldsOnly) {
    CMeasurement m;
    m.setValueFormat("# ##0.00");
    // The three leading blanks matter: the text then does not begin with its key, so Description
    // hands it back as it is. Further down the same text without blanks loses its "20507::" prefix
    // in Description, while DescriptionText still returns what was stored.
    m.Initialize("MAVGFR3Pump", "   20507::Average flow", "ml/h", 1);
    EXPECT_EQ(m.Key(), "MAVGFR3Pump");
    // LimitKey was not passed in; it takes the same text as the key.
    EXPECT_EQ(m.LimitKey(), "MAVGFR3Pump");
    EXPECT_EQ(m.DescriptionText(), "   20507::Average flow");
    EXPECT_EQ(m.Description(), "   20507::Average flow")
        << "the translator looks up texts that begin with a key";
    EXPECT_EQ(m.Unit(), "ml/h");
    EXPECT_EQ(m.ValueType(), 1);
    EXPECT_EQ(m.ValueFormat(), "# ##0.00");
    m.setDescriptionText("20507::Average flow");
    EXPECT_EQ(m.Description(), "Average flow");
    EXPECT_EQ(m.DescriptionText(), "20507::Average flow");
}

// The expected figure is (value - preset) / preset, rounded to four decimals and then multiplied
// by 100. For 100.006 at 100 the ratio 0.00006 rounds to 0.0001, which gives 0.01; for 100.004 it
// rounds to 0. The half-way cases agree with rounding to even: 0.00005 gives 0 and 0.00015 gives
// 0.0002, so 0.02. An empty value counts as 0 and gives -100, whereas a text that is no number
// gives 0, as does a preset of 0.
TEST(Measurement, ErrorPctRoundsTheRatioToFourDecimals) {
    const struct {
        Variant value;
        float preset;
        float error;
    } cases[] = {
        {Variant(103.0), 100, 3.0f},   {Variant(99.5), 100, -0.5f},   {Variant(100.006), 100, 0.01f},
        {Variant(100.004), 100, 0.0f}, {Variant(100.005), 100, 0.0f}, {Variant(100.015), 100, 0.02f},
        {Variant("103.5"), 100, 3.5f}, {Variant(), 100, -100.0f},     {Variant(5), 0, 0.0f},
        {Variant("abc"), 100, 0.0f},   {Variant(110.0f), 100, 10.0f}, {Variant(250), 500, -50.0f},
    };
    for (const auto& c : cases) {
        // A fresh measurement for each case keeps the preset and its flag from carrying over into
        // the next one.
        CMeasurement m;
        m.setValue(c.value);
        m.setPresetValue(c.preset);
        EXPECT_FLOAT_EQ(m.ErrorPct(), c.error) << c.value.toString().toStdString() << " at " << c.preset;
    }
}

TEST(Measurement, PresetFlagKeepsThePreset) {
    CMeasurement m;
    // A preset of 0 is still a preset: setting it raises the flag, so the flag and not the number
    // tells whether there is one.
    m.setPresetValue(0);
    EXPECT_TRUE(m.HasPresetValue());
    EXPECT_EQ(m.PresetValue().type(), Variant::Type::Single);
    m.setValue(Variant(3.0));
    EXPECT_EQ(m.ErrorPct(), 0.0f) << "division by zero";
    m.setPresetValue(2.5f);
    // Clearing the flag hides the preset from PresetValue and ErrorPct but keeps the stored 2.5.
    // Raising it again brings the old figure back: (3.0 - 2.5) / 2.5 is 0.2, so 20 percent.
    m.setHasPresetValue(false);
    EXPECT_TRUE(m.PresetValue().isEmpty());
    EXPECT_EQ(m.ErrorPct(), 0.0f);
    EXPECT_EQ(m.StoredPresetValue(), 2.5f);
    m.setHasPresetValue(true);
    EXPECT_FLOAT_EQ(m.PresetValue().toSingle(), 2.5f);
    EXPECT_FLOAT_EQ(m.ErrorPct(), 20.0f);
}

// Value chooses between two sources by the exact key. A channel number behind the code (STPR1) or
// another case (stpr) is enough to get the plain value, while StoredValue ignores the key. The
// numbers 1.5 and 7.0 differ so that a wrong source shows at once.
TEST(Measurement, HostValueIsTheMeanOnlyForTheFourBareKeys) {
    const struct {
        const char* key;
        bool mean;
    } cases[] = {{"STPR", true},   {"ALPR", true},  {"ALTI", true},    {"BOLU", true},
                 {"STPR1", false}, {"stpr", false}, {"MAVGFR1", false}};
    for (const auto& c : cases) {
        auto m = measurement(c.key);
        m->setValue(Variant(1.5));
        m->setMeanValue(Variant(7.0));
        EXPECT_DOUBLE_EQ(m->Value().toDouble(), c.mean ? 7.0 : 1.5) << c.key;
        EXPECT_DOUBLE_EQ(m->StoredValue().toDouble(), 1.5) << c.key;
    }
}

// The rule turns a decimal comma into a point, drops blanks inside the number and cuts off what
// follows it, so "-3,25 ml" becomes "-3.25". Text without a number becomes "0", but an empty text
// stays empty, and a time with colons passes through unchanged.
TEST(Measurement, NumberTextsAreNormalised) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"", ""},
                 {"12,5", "12.5"},
                 {"abc", "0"},
                 {"1:30", "1:30"},
                 {"1 234,5", "1234.5"},
                 {"1 234.5", "1234.5"},
                 {"00:01:30", "00:01:30"},
                 {"-3,25 ml", "-3.25"}};
    for (const auto& c : cases)
        EXPECT_EQ(CMeasurement::NormalizeNumberText(c.in), c.out) << '"' << c.in << '"';
}

// Every change a view or a judgement reads makes the measurement the newest change, once in the
// list whatever it went through; a status set to the one it has, or a measurement that went,
// leaves the list as it was.
TEST(Measurement, ChangesAreListedNewestLastAndOnce) {
    // The change list is reached through static calls and so is shared by the measurements of the
    // whole process. Taking the stamp first limits Since to what happens from here on;
    // measurements changed before it do not appear.
    const uint64_t start = MeasurementChanges::Now();
    auto a = std::make_shared<CMeasurement>();
    auto b = std::make_shared<CMeasurement>();
    auto gone = std::make_shared<CMeasurement>();
    // Creation counts as a change, so three untouched measurements are listed in the order they
    // were made.
    EXPECT_EQ(MeasurementChanges::Since(start), (std::vector<CMeasurement*>{a.get(), b.get(), gone.get()}));
    EXPECT_GT(b->BornStamp(), a->BornStamp());
    // Dropping the last owner destroys the measurement. The list hands out plain pointers, so an
    // entry that outlived its object would dangle.
    gone.reset();
    EXPECT_EQ(MeasurementChanges::Since(start), (std::vector<CMeasurement*>{a.get(), b.get()}));

    struct Case {
        const char* what;
        std::function<void(CMeasurement&)> change;
        bool listed;
    };
    // The cases run in this order on one object, and some build on earlier ones: the preset flag
    // is switched off after the preset case has raised it. The "same" cases read the current value
    // or status at the time they run. Passing the value as a text counts as a change although the
    // number is equal, because the variant's type differs.
    const Case cases[] = {
        {"Initialize", [](CMeasurement& m) { m.Initialize("K1", "Key", "ml", 1); }, true},
        {"value", [](CMeasurement& m) { m.setValue(2.5f); }, true},
        {"the same value", [](CMeasurement& m) { m.setValue(m.StoredValue()); }, false},
        {"the value as a text", [](CMeasurement& m) { m.setValue(m.StoredValue().toString()); }, true},
        {"max value", [](CMeasurement& m) { m.setMaxValue(3.5f); }, true},
        {"mean value", [](CMeasurement& m) { m.setMeanValue(1.5f); }, true},
        {"status", [](CMeasurement& m) { m.setStatus(2); }, true},
        {"the same status", [](CMeasurement& m) { m.setStatus(m.Status()); }, false},
        {"unit", [](CMeasurement& m) { m.setUnit("mL"); }, true},
        {"value type", [](CMeasurement& m) { m.setValueType(5); }, true},
        {"preset", [](CMeasurement& m) { m.setPresetValue(4); }, true},
        {"preset flag", [](CMeasurement& m) { m.setHasPresetValue(false); }, true},
        {"format", [](CMeasurement& m) { m.setValueFormat("0.000"); }, true},
        {"description", [](CMeasurement& m) { m.setDescriptionText("Key (a)"); }, true},
        {"the judgement's note", [](CMeasurement& m) { m.setJudged(7, true); }, false},
    };
    // The number grows with each round (101, 102 and so on), so the two setValue calls below are
    // real changes; setting an equal value again would list nothing.
    float next = 100;
    for (const Case& c : cases) {
        const uint64_t before = MeasurementChanges::Now();
        a->setValue(++next); // a change after which b's is the newest
        b->setValue(next);
        // This stamp lies after both preparing changes, so what Since(mark) returns can come only
        // from the case itself. The earlier stamp covers the preparation too: there a has changed
        // twice in the listed cases, yet the size stays 2, one entry for each object.
        const uint64_t mark = MeasurementChanges::Now();
        c.change(*a);
        const auto since = MeasurementChanges::Since(mark);
        EXPECT_EQ(since, c.listed ? std::vector<CMeasurement*>{a.get()} : std::vector<CMeasurement*>{})
            << c.what;
        EXPECT_EQ(MeasurementChanges::Since(before).size(), 2u) << c.what;
        // The measurement's own stamp must agree with the list: it passes the mark for a listed
        // change and stays put for the others.
        EXPECT_EQ(a->ChangeStamp() > mark, c.listed) << c.what;
    }
}

// Both waveform pointers start out null, so a caller has to ask for the buffers through
// WaveObjInitialize before using them.
TEST(ChannelStore, NewStoreHoldsNothing) {
    CChannelStore s;
    EXPECT_EQ(s.Count(), 0);
    EXPECT_FALSE(s.WaveData());
    EXPECT_FALSE(s.AVGWaveData());
    EXPECT_FALSE(s.ArchivedData());
    EXPECT_FALSE(s.TimeReached() || s.VolumeReached() || s.TimeRemainCheck() || s.BolusDetectedInLockout() ||
                 s.BolusRaisingEdgeDetected() || s.BolusFallingEdgeDetected() || s.LockOutTimeFinished() ||
                 s.StartLockOutTime());
    EXPECT_EQ(s.BolusData(), "");
    EXPECT_EQ(s.ChannelKey(), "");
    EXPECT_EQ(s.Name(), "");
    EXPECT_EQ(s.OrgChnNumber(), 0);
    EXPECT_EQ(s.TimeRemaining() + s.TimeRemainingCount() + s.LockOutTime() + s.LockOutTimeDifference(), 0);
    EXPECT_EQ(s.Volume(), 0.0f);
    EXPECT_TRUE(s.PrimaryFlowValues().isEmpty() && s.SecondaryFlowValues().isEmpty() &&
                s.PrimaryVolumeTimeStart().isEmpty() && s.PrimaryVolumeTimeEnd().isEmpty() &&
                s.BolusFallingData().isEmpty());
}

TEST(ChannelStore, RowsAreKeyedWithoutRegardToCase) {
    CChannelStore s;
    const auto header = measurement("CHNAME1");
    const auto first = measurement("MAVGFR1");
    s.AddMeasurement(header);
    s.AddMeasurement(first);
    // This add is dropped without an error. The caller learns of it only by the count or by
    // looking the row up.
    s.AddMeasurement(measurement("mavgfr1"));
    EXPECT_EQ(s.Count(), 2) << "a key that is there in another case is refused";
    EXPECT_EQ(s.MeasurementData("mavgfr1", false), first) << "the row already there stays";
    // The second argument chooses how the text is read: true takes it as a position counted from
    // 1, false as a key. That is why "2" finds a row here, while an unknown key such as "VOL1"
    // finds none.
    EXPECT_EQ(s.MeasurementData("2", true), first);
    EXPECT_EQ(s.MeasurementData("1", true), header);
    EXPECT_EQ(s.MeasurementData("2.5", true), first) << "positions round halves to even";
    // Positions past the end, position 0 and a text that is no number all give a null pointer
    // instead of failing, so callers must test the result.
    EXPECT_FALSE(s.MeasurementData("3", true));
    EXPECT_FALSE(s.MeasurementData("0", true));
    EXPECT_FALSE(s.MeasurementData("two", true));
    EXPECT_FALSE(s.MeasurementData("VOL1", false));
    EXPECT_FALSE(s.MeasurementData("99999", true));
    // An object that is not the plug-in's adds nothing; nor does none.
    s.AddMeasurement(nullptr);
    EXPECT_EQ(s.Count(), 2);
}

TEST(ChannelStore, RowsAddedStraightIntoTheCollectionAreTheStores) {
    CChannelStore s;
    s.AddMeasurement(measurement("CHNAME1"));
    s.AddMeasurement(measurement("VOL1"));
    // The reference is needed: rows added or removed through it must show up in the store's own
    // count and look-ups.
    auto& rows = s.MeasurementColl();
    // The last argument puts the new row behind CHNAME1, and the 0 before it leaves the other
    // placing unused. The order becomes CHNAME1, MEBN1, VOL1, so position 2 now finds MEBN1 and
    // VOL1 moves to position 3.
    rows.Add(measurement("MEBN1"), "MEBN1", 0, rows.IndexOf("CHNAME1"));
    EXPECT_EQ(s.Count(), 3);
    ASSERT_TRUE(s.MeasurementData("mebn1", false));
    EXPECT_EQ(s.MeasurementData("2", true)->Key(), "MEBN1");
    rows.Remove("MEBN1");
    EXPECT_EQ(s.Count(), 2);
}

TEST(ChannelStore, WaveformBuffersAreMadeOnRequest) {
    CChannelStore s;
    // The first flag asks for the average buffer as well; the second is passed on to the waveform
    // buffer as CalculateTC.
    s.WaveObjInitialize(false, false);
    ASSERT_TRUE(s.WaveData());
    EXPECT_FALSE(s.WaveData()->CalculateTC());
    EXPECT_FALSE(s.AVGWaveData());
    // Kept for comparison: the second call must put a new, empty buffer in place and not go on
    // using this one, so a pointer fetched before the call no longer names the store's buffer.
    const auto firstWave = s.WaveData();
    s.WaveObjInitialize(true, true);
    ASSERT_TRUE(s.WaveData() && s.AVGWaveData());
    EXPECT_NE(s.WaveData(), firstWave);
    EXPECT_TRUE(s.WaveData()->CalculateTC());
    EXPECT_EQ(s.WaveData()->Count(), 0);
    EXPECT_EQ(s.AVGWaveData()->Count(), 0);
    // Without the average flag the average buffer stays as it was.
    const auto avg = s.AVGWaveData();
    s.WaveObjInitialize(false, true);
    EXPECT_EQ(s.AVGWaveData(), avg);
}

TEST(ChannelStore, CheckTheKeyComparesExactly) {
    // Slot 0 is left null on purpose, so the search has to step over an empty slot before it
    // reaches the two stores.
    std::vector<std::shared_ptr<CChannelStore>> stores(3);
    stores[1] = std::make_shared<CChannelStore>();
    stores[1]->setChannelKey("CHNAME1");
    stores[2] = std::make_shared<CChannelStore>();
    stores[2]->setChannelKey("CHNAME2");
    // Unlike the row look-up inside a store, this match respects case and takes no positions:
    // "chname2" and "2" find nothing, and neither does the beginning of a key, "CHNAME".
    const struct {
        const char* key;
        bool found;
    } cases[] = {{"CHNAME2", true}, {"chname2", false}, {"2", false}, {"", false}, {"CHNAME", false}};
    for (const auto& c : cases)
        EXPECT_EQ(CChannelStore::CheckTheKey(c.key, stores), c.found) << c.key;
    EXPECT_FALSE(CChannelStore::CheckTheKey("CHNAME1", {}));
}

// channelKey simply joins code, number and name, so MAVGFR, 10 and "0B" give MAVGFR100B. The
// joined text does not show where the number ends, which is why isKeyOfChannel needs the channel's
// name too.
TEST(ChannelKey, MatchesTheChannelAloneOrWithItsOwnName) {
    EXPECT_EQ(channelKey("CHNAME", 3), "CHNAME3");
    EXPECT_EQ(channelKey("MAVGFR", 10, "0B"), "MAVGFR100B");
    // A key matches if it equals the code with its number, or that text followed by the whole
    // name. CHNAME10B is therefore channel 1 when the name is "0B", but not when it is "B", since
    // that would make CHNAME1B. Part of a name is not enough, and an empty code with number
    // matches nothing, even if the name equals the key.
    const struct {
        const char* key;
        const char* codeAndNumber;
        const char* name;
        bool match;
    } cases[] = {
        {"CHNAME1", "CHNAME1", "", true},
        {"CHNAME1Pump A", "CHNAME1", "Pump A", true},
        {"CHNAME10B", "CHNAME1", "", false}, // the old "contains" match found channel 10
        {"CHNAME10B", "CHNAME1", "B", false},
        {"CHNAME10B", "CHNAME1", "0B", true}, // a name that begins with a digit
        {"CHNAME10B", "CHNAME10", "B", true},
        {"CHNAME1Pump A", "CHNAME1", "Pump", false},
        {"chname1", "CHNAME1", "", false},
        {"XCHNAME1", "CHNAME1", "", false},
        {"CHNAME1", "", "CHNAME1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isKeyOfChannel(c.key, c.codeAndNumber, c.name), c.match)
            << c.key << " / " << c.codeAndNumber;

    // The store applies the same rule with its own key and name: CHNAME10 plus "B" is the key,
    // while CHNAME1 plus "B" is not.
    CChannelStore s;
    s.setChannelKey("CHNAME10B");
    s.setName("B");
    EXPECT_TRUE(s.IsChannel("CHNAME10"));
    EXPECT_FALSE(s.IsChannel("CHNAME1"));
}
