/*
 * Checks how span texts for the trumpet curve are parsed, expanded into window lengths and stored
 * in the registry. Two parameterised tables drive parsing and expansion; their rows set the unit
 * before the text, since the unit decides which characters and values are accepted. A text
 * rejected by parsing leaves the earlier one in place, whereas a rejected preset keeps its stored
 * text and is held in check by the capped expansion. Registry tests work on a file in a temporary
 * directory, chosen through an environment variable that is put back afterwards.
 */
#include "QtPrinters.h"
#include "graph/data/CTrumpetCurveSetting.h"
#include "graph/data/MUtils.h"
#include "platform/registry/RegistryKey.h"

#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

// One row of the parse tables; "OLD" in spans is a marker that the test replaces with the earlier
// text.
struct ParseCase {
    ETCTimeUnit unit;
    const char* text;
    EParseStatus status;
    const char* spans; // span text after Parse (the old text "OLD" when rejected)
};

std::ostream& operator<<(std::ostream& os, const ParseCase& c) {
    return os << "unit " << c.unit << " \"" << c.text << "\"";
}

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, StatusAndSpanText) {
    const ParseCase& c = GetParam();
    CTrumpetCurveSetting setting;
    setting.setUnit(c.unit);
    // An accepted earlier text shows whether a rejected one leaves it alone.
    const QString old = c.unit == etu_HHMM ? "00:30" : "7";
    // Fatal, because without an accepted earlier text the rows marked "OLD" would prove nothing.
    ASSERT_EQ(setting.Parse(old), epsSuccess);
    EXPECT_EQ(setting.Parse(QString::fromUtf8(c.text)), c.status);
    EXPECT_EQ(setting.Status(), c.status);
    const QString expected = QString::fromUtf8(c.spans) == "OLD" ? old : QString::fromUtf8(c.spans);
    EXPECT_EQ(setting.TimeSpansString(), expected);
}

// Spaces around spans are dropped from the stored text. A range must rise, so "5-5" is refused as
// well as "10-5". An illegal range outranks a syntax error: "1-2-3" alone is a syntax error, yet
// "1-2-3,9-4" reports the backward range.
INSTANTIATE_TEST_SUITE_P(Minutes, ParseTable,
                         ::testing::Values(ParseCase{etu_Minutes, "5,10,15", epsSuccess, "5,10,15"},
                                           ParseCase{etu_Minutes, "5, 10 , 15", epsSuccess, "5,10,15"},
                                           ParseCase{etu_Minutes, "2,5,10-12", epsSuccess, "2,5,10-12"},
                                           ParseCase{etu_Minutes, "5;10", epsInvalidChar, "OLD"},
                                           ParseCase{etu_Minutes, "5.5", epsInvalidChar, "OLD"},
                                           ParseCase{etu_Minutes, "00:30", epsInvalidChar, "OLD"},
                                           ParseCase{etu_Minutes, "5,,10", epsSyntaxError, "OLD"},
                                           ParseCase{etu_Minutes, "0,5", epsSyntaxError, "OLD"},
                                           ParseCase{etu_Minutes, "5,", epsSyntaxError, "OLD"},
                                           ParseCase{etu_Minutes, "1-2-3", epsSyntaxError, "OLD"},
                                           ParseCase{etu_Minutes, "10-5", epsIllegalRange, "OLD"},
                                           ParseCase{etu_Minutes, "5-5", epsIllegalRange, "OLD"},
                                           ParseCase{etu_Minutes, "1-2-3,9-4", epsIllegalRange, "OLD"},
                                           ParseCase{etu_Minutes, "", epsNoString, "OLD"},
                                           ParseCase{etu_Minutes, "   ", epsNoString, "OLD"},
                                           // A range from 0 would make a window of no samples.
                                           ParseCase{etu_Minutes, "-5", epsSyntaxError, "OLD"},
                                           ParseCase{etu_Minutes, "2,-5", epsSyntaxError, "OLD"},
                                           ParseCase{etu_Minutes, "0-5", epsSyntaxError, "OLD"}));

// The largest span is 999999 and a text may expand into at most 1000 windows. "1-500,501-1000,5"
// makes 500 + 500 + 1 = 1001 and is refused as a whole. An invalid character is reported ahead of
// a range fault, as "1-2000000000,x" shows.
INSTANTIATE_TEST_SUITE_P(SampleCounts, ParseTable,
                         ::testing::Values(ParseCase{etu_dT, "1-100", epsSuccess, "1-100"},
                                           ParseCase{etu_dT, "999999", epsSuccess, "999999"},
                                           // Caps: span values and the number of windows a text expands into.
                                           ParseCase{etu_dT, "1000000", epsIllegalRange, "OLD"},
                                           ParseCase{etu_dT, "1-2000000000", epsIllegalRange, "OLD"},
                                           ParseCase{etu_dT, "99999999999999999999999", epsIllegalRange,
                                                     "OLD"},
                                           ParseCase{etu_dT, "1-1000", epsSuccess, "1-1000"},
                                           ParseCase{etu_dT, "1-1001", epsIllegalRange, "OLD"},
                                           ParseCase{etu_dT, "1-500,501-1000,5", epsIllegalRange, "OLD"},
                                           ParseCase{etu_dT, "1-2000000000,x", epsInvalidChar, "OLD"}));

// Both parts need two digits, but minutes above 59 are reported first: "1:30" is a syntax error
// while "1:75" is an invalid time. The dash isn't accepted in this unit, so spans can't be given
// as ranges here.
INSTANTIATE_TEST_SUITE_P(HoursAndMinutes, ParseTable,
                         ::testing::Values(ParseCase{etu_HHMM, "00:30,01:00", epsSuccess, "00:30,01:00"},
                                           ParseCase{etu_HHMM, " 00:30 , 99:59 ", epsSuccess, "00:30,99:59"},
                                           ParseCase{etu_HHMM, "1:30", epsSyntaxError, "OLD"},
                                           ParseCase{etu_HHMM, "01:60", epsInvalidTime, "OLD"},
                                           ParseCase{etu_HHMM, "1:75", epsInvalidTime, "OLD"},
                                           ParseCase{etu_HHMM, "01:30,1:30", epsSyntaxError, "OLD"},
                                           ParseCase{etu_HHMM, "01-30", epsInvalidChar, "OLD"},
                                           ParseCase{etu_HHMM, "01:30:00", epsSyntaxError, "OLD"},
                                           ParseCase{etu_HHMM, "01:30,", epsSyntaxError, "OLD"},
                                           // A window of no time.
                                           ParseCase{etu_HHMM, "00:00", epsInvalidTime, "OLD"},
                                           ParseCase{etu_HHMM, "00:30,00:00", epsInvalidTime, "OLD"}));

// Expected spans are not yet converted to samples; for hours and minutes they are in minutes.
struct ExpandCase {
    ETCTimeUnit unit;
    const char* text;
    std::vector<int32_t> spans;
};

class ExpandTable : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandTable, TimeSpansArray) {
    const ExpandCase& c = GetParam();
    CTrumpetCurveSetting setting;
    setting.setUnit(c.unit);
    ASSERT_EQ(setting.Parse(QString::fromUtf8(c.text)), epsSuccess);
    EXPECT_EQ(setting.TimeSpansArray(), c.spans);
}

// Order and repeats are kept: "5,2,2" stays three spans and "3-5,1" ends with the 1. "01:15" gives
// 1 * 60 + 15 = 75 and "99:59" gives 99 * 60 + 59 = 5999.
INSTANTIATE_TEST_SUITE_P(Parsed, ExpandTable,
                         ::testing::Values(ExpandCase{etu_Minutes, "2,5,10-12", {2, 5, 10, 11, 12}},
                                           ExpandCase{etu_Minutes, "5,2,2", {5, 2, 2}},
                                           ExpandCase{etu_HHMM, "00:30,01:15", {30, 75}},
                                           ExpandCase{etu_HHMM, "99:59", {5999}},
                                           ExpandCase{etu_dT, "3-5,1", {3, 4, 5, 1}}));

// Texts stored in documents or the registry before they were checked: the expansion keeps to
// spans of 1..999999 and to 1000 windows, whatever the text asks for.
TEST(TrumpetCurveSetting, StoredTextsExpandWithinTheCaps) {
    struct Case {
        ETCTimeUnit unit;
        const char* text;
        size_t count;
        int32_t first;
        int32_t last;
    };
    // "-5" expands like a range from 0, and without the 0 it leaves 1 to 5. "1-2000000000" stops
    // after 1000 windows, while "1999990-2000000000" lies wholly above 999999 and gives none.
    // Single zero spans are dropped too, so "0,3" leaves 3.
    const Case cases[] = {
        {etu_Minutes, "-5", 5, 1, 5},
        {etu_dT, "1-2000000000", 1000, 1, 1000},
        {etu_dT, "1999990-2000000000", 0, 0, 0},
        {etu_HHMM, "00:00,00:05", 1, 5, 5},
        {etu_Minutes, "0,3", 1, 3, 3},
        {etu_dT, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The static expansion takes the text directly, so texts that Parse would refuse can reach
        // it.
        const std::vector<int32_t> spans = CTrumpetCurveSetting::expandSpans(
            c.unit, QString::fromUtf8(c.text), CTrumpetCurveSetting::SpanUse::Windows);
        ASSERT_EQ(spans.size(), c.count) << c.text;
        if (c.count) {
            EXPECT_EQ(spans.front(), c.first) << c.text;
            EXPECT_EQ(spans.back(), c.last) << c.text;
        }
    }
}

// The lock makes the setters for name, description and unit do nothing, without an error; Parse
// still works. A clone carries over key, name, unit, spans and status but starts unlocked.
TEST(TrumpetCurveSetting, LockedGuardsOnlyTheThreeLets) {
    CTrumpetCurveSetting setting;
    setting.setName("A");
    setting.setUnit(etu_Minutes);
    setting.Initialize("K3");
    setting.setLocked(true);
    setting.setName("B");
    setting.setDescription("text");
    setting.setUnit(etu_HHMM);
    EXPECT_EQ(setting.Name(), "A");
    EXPECT_EQ(setting.Description(), "");
    EXPECT_EQ(setting.Unit(), etu_Minutes);
    EXPECT_EQ(setting.Parse("4,8"), epsSuccess);
    EXPECT_EQ(setting.TimeSpansString(), "4,8");

    const std::shared_ptr<CTrumpetCurveSetting> copy = setting.Clone();
    EXPECT_FALSE(copy->Locked());
    EXPECT_EQ(copy->Key(), "K3");
    EXPECT_EQ(copy->Name(), "A");
    EXPECT_EQ(copy->Unit(), etu_Minutes);
    EXPECT_EQ(copy->TimeSpansString(), "4,8");
    EXPECT_EQ(copy->Status(), epsSuccess);
}

// Points ORVEX_REGISTRY at a file in a fresh temporary directory for each test, so keys written by
// one test aren't seen by the next.
class RegistryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_old = qgetenv("ORVEX_REGISTRY");
        qputenv("ORVEX_REGISTRY", m_dir.filePath("registry.ini").toUtf8());
    }
    void TearDown() override {
        // qgetenv gives an empty array both for an unset variable and for an empty one, so both
        // end up unset.
        if (m_old.isEmpty())
            qunsetenv("ORVEX_REGISTRY");
        else
            qputenv("ORVEX_REGISTRY", m_old);
    }

    static QString presetKey(const QString& name) {
        return QString::fromLatin1(CTrumpetCurveSetting::PresetsKey) + "\\" + name;
    }

    // Deletes the directory with the registry file when the fixture is destroyed, which is after
    // TearDown.
    QTemporaryDir m_dir;
    QByteArray m_old;
};

TEST_F(RegistryFixture, PresetRoundTrip) {
    CTrumpetCurveSetting setting;
    setting.setName("IEC");
    setting.setDescription("Standard windows");
    setting.setUnit(etu_Minutes);
    ASSERT_EQ(setting.Parse("2,5,11,19,31"), epsSuccess);
    setting.RegSave(orvex::RegistryRoot::HKEY_LOCAL_MACHINE, presetKey("1"));

    orvex::RegistryKey key;
    ASSERT_TRUE(key.OpenKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE, presetKey("1")));
    EXPECT_TRUE(key.IsNumberValue("TimeUnit"));

    CTrumpetCurveSetting loaded;
    // RegLoad fills in name, description and unit in spite of the lock, unlike the setters.
    loaded.setLocked(true);
    EXPECT_TRUE(loaded.RegLoad(&key));
    EXPECT_EQ(loaded.Name(), "IEC");
    EXPECT_EQ(loaded.Description(), "Standard windows");
    EXPECT_EQ(loaded.Unit(), etu_Minutes);
    EXPECT_THAT(loaded.TimeSpansArray(), ElementsAre(2, 5, 11, 19, 31));
}

TEST_F(RegistryFixture, RejectedPresetsStayAsStoredAndExpandWithinTheCaps) {
    struct Case {
        const char* spans;
        int unit;
        size_t windows;
    };
    // The unit is the raw number as stored. "5;10" is refused, yet the expansion still makes one
    // window of it.
    const Case cases[] = {{"5;10", 1, 1}, {"1-2000000000", 0, 1000}, {"-5", 1, 5}, {"00:00", 2, 0}};
    for (const Case& c : cases) {
        orvex::RegistryKey key;
        // The rows share one key; all three values are written again each time, so nothing carries
        // over from the row before.
        ASSERT_TRUE(key.CreateKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE, presetKey("bad")));
        key.SetValue("Name", "Bad");
        key.SetValue("TimeUnit", c.unit);
        key.SetValue("TimeSpans", c.spans);

        CTrumpetCurveSetting setting;
        EXPECT_FALSE(setting.RegLoad(&key)) << c.spans;
        EXPECT_NE(setting.Status(), epsSuccess) << c.spans;
        // Unlike Parse, RegLoad takes over the text even when it refuses it.
        EXPECT_EQ(setting.TimeSpansString(), c.spans);
        EXPECT_EQ(setting.TimeSpansArray().size(), c.windows) << c.spans;
    }
}

TEST_F(RegistryFixture, RegLoadOfAKeyThatIsNotOpenFails) {
    orvex::RegistryKey key;
    // The failed OpenKey leaves a key object with nothing open, which RegLoad must report as a
    // failure.
    EXPECT_FALSE(key.OpenKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE, presetKey("missing")));
    CTrumpetCurveSetting setting;
    EXPECT_FALSE(setting.RegLoad(&key));
}

TEST(MUtils, Texts) {
    EXPECT_EQ(MUtils::SecondsToTime(3725), "01:02:05");
    EXPECT_EQ(MUtils::SecondsToTime(-59), "00:00:59");
    // Hours are neither wrapped at 24 nor cut to two digits: 360000 / 3600 = 100.
    EXPECT_EQ(MUtils::SecondsToTime(360000), "100:00:00");
    // The magnitude 2147483648 doesn't fit in a signed 32-bit integer, so plain negation in that
    // type would overflow. 596523 * 3600 + 14 * 60 + 8 gives it back.
    EXPECT_EQ(MUtils::SecondsToTime(INT32_MIN), "596523:14:08");
    EXPECT_EQ(MUtils::PadTwoDigits(7), "07");
    EXPECT_EQ(MUtils::PadTwoDigits(10), "10");
    EXPECT_EQ(MUtils::TimeUnitCaption(etu_dT), "[dT]");
    EXPECT_EQ(MUtils::TimeUnitCaption(etu_Minutes), "[minutes]");
    EXPECT_EQ(MUtils::TimeUnitCaption(etu_HHMM), "[hh:mm]");
    EXPECT_EQ(MUtils::TimeUnitCaption(7), "");
}

} // namespace
