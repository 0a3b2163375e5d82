// The plug-in's helpers, by the tables of their rules; the program also runs under a
// decimal-comma locale, where every number text must still use ".".
#include "plugin/foundation/MUtils.h"
#include "platform/automation/RuntimeError.h"
#include "tests/support/CoreAppEnvironment.h"

#include <clocale>
#include <gtest/gtest.h>

using namespace OrvexQuelo4;
using orvex::Variant;

// Pins the exact results of the unit, time, key, range and number helpers, mostly by running rows
// of input and expected output through one loop. The helpers are called directly, without a
// fixture, so the tests after this one need no order among themselves. This first test is a guard:
// it skips unless the environment asks for a decimal comma, and then fails if the C library's
// locale has none, since the number tests would otherwise pass without meeting one.
TEST(PluginLocale, DecimalCommaLocaleIsActiveWhenAskedFor) {
    if (qEnvironmentVariableIsEmpty("ORVEX_EXPECT_DECIMAL_COMMA"))
        GTEST_SKIP() << "runs in the decimal-comma variant of this test program";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the de_DE.UTF-8 locale is not installed";
}

TEST(MUtils, PressureUnitsMatchExactly) {
    EXPECT_EQ(MUtils::PressureStringToEnum("mmHg"), 1);
    EXPECT_EQ(MUtils::PressureStringToEnum("kPa"), 2);
    EXPECT_EQ(MUtils::PressureStringToEnum("psi"), 3);
    // Near misses in case or with a leading blank give 0, the number that turns back into an empty
    // text below.
    for (const char* other : {"MMHG", "", "kpa", " psi"})
        EXPECT_EQ(MUtils::PressureStringToEnum(other), 0) << other;
    EXPECT_EQ(MUtils::PressureEnumToString(1), "mmHg");
    EXPECT_EQ(MUtils::PressureEnumToString(2), "kPa");
    EXPECT_EQ(MUtils::PressureEnumToString(3), "psi");
    EXPECT_EQ(MUtils::PressureEnumToString(0), "");
    EXPECT_EQ(MUtils::PressureEnumToString(4), "");
}

TEST(MUtils, ShortTimeTextDropsTheSeconds) {
    // Minutes are cut, not rounded, and the sign stands before the whole text. INT32_MIN is
    // 2147483648 seconds below zero, 596523 hours and 848 seconds, so 14 minutes; its magnitude
    // does not fit in 32 bits.
    const struct {
        int32_t seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"},    {59, "00:00"},      {3599, "00:59"},           {3600, "01:00"},
        {-90, "-00:01"}, {360000, "100:00"}, {INT32_MIN, "-596523:14"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MUtils::SecondsToTimeStringAltered(c.seconds), c.text) << c.seconds;
}

TEST(MUtils, TimeTextsReadIntoSeconds) {
    // The minus covers the whole time: "-01:30:00" is -(3600 + 1800). A wrong number of parts
    // gives -1, and the minus turns even that round, so "-5" gives 1. Minutes may pass 59, half
    // seconds go to the even number (2.5 to 2, 3.5 to 4), and 596524 hours, 2147486400 seconds,
    // exceed 32 bits and give 0.
    const struct {
        const char* text;
        int32_t seconds;
    } cases[] = {
        {"01:02:03", 3723},
        {" 01 : 02 : 03 ", 3723},
        {"1:90:00", 9000},
        {"-00:30:00", -1800},
        {"-01:30:00", -5400},
        {"12:30", -1},
        {"", -1},
        {"-5", 1},
        {"a:b:c", 0},
        {"1::2", 0},
        {"0:0:2.5", 2},
        {"0:0:3.5", 4},
        {"1:2:3:4", -1},
        {"596524:00:00", 0},
        {"0:0:2,5", 0},
        {"-0:0:0", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MUtils::TimeStringToSeconds(c.text), c.seconds) << '"' << c.text << '"';
}

TEST(MUtils, KeyFilterLetsListedCharactersEnterAndPointPass) {
    const QString number = MUtils::numberBoxCharacters();
    const QString time = MUtils::timeBoxCharacters();
    // A refused key gives 0, an accepted one its own code. 300 must not be cut to a byte: 300 -
    // 256 is 44, the comma, which the number box accepts.
    const struct {
        int16_t code;
        int16_t number;
        int16_t time;
    } cases[] = {
        {'a', 0, 0},   {13, 13, 13},    {'.', '.', '.'}, {8, 8, 8},  {',', ',', 0},
        {':', 0, ':'}, {'7', '7', '7'}, {'-', 0, 0},     {-3, 0, 0}, {300, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MUtils::ValidateChar(c.code, number), c.number) << c.code;
        EXPECT_EQ(MUtils::ValidateChar(c.code, time), c.time) << c.code;
    }
}

TEST(MUtils, ApplyRangeReturnsTheChosenArgumentWithItsType) {
    const Variant low(0.1f), high(1000.0f);
    const Variant atLow = MUtils::ApplyRange(Variant(0), low, high);
    EXPECT_EQ(atLow.type(), Variant::Type::Single);
    EXPECT_FLOAT_EQ(atLow.toSingle(), 0.1f);
    const Variant atHigh = MUtils::ApplyRange(Variant(1001), low, high);
    EXPECT_EQ(atHigh.type(), Variant::Type::Single);
    EXPECT_EQ(atHigh.toLong(), 1000);
    // At equality the value itself comes back, not the bound; only the Long type tells the two
    // apart here.
    const Variant inside = MUtils::ApplyRange(Variant(1000), low, high);
    EXPECT_EQ(inside.type(), Variant::Type::Long);
    EXPECT_EQ(inside.toLong(), 1000);
    EXPECT_EQ(MUtils::ApplyRange(Variant(5), Variant(30), Variant(359999)).toLong(), 30);
    // The callers store the result as a whole number: a bound of 0.1 arrives as 0.
    EXPECT_EQ(atLow.toLong(), 0);
    // A comparison that cannot be made gives that bound.
    EXPECT_EQ(MUtils::ApplyRange(Variant("x"), Variant(1), Variant(999)).toLong(), 1);
    // The lower bound is tested first: 5 passes 1, and only then does the comparison with "y"
    // fail.
    EXPECT_EQ(MUtils::ApplyRange(Variant(5), Variant(1), Variant("y")).toString(), "y");
}

TEST(MUtils, LeadingNumberReadsTheDigitsAtTheStart) {
    // Only an empty text gives -1; a text that starts with anything but a digit, even a blank,
    // gives 0.
    const struct {
        const char* text;
        int32_t n;
    } cases[] = {{"12abc", 12}, {"007", 7}, {"abc", 0}, {" 12", 0}, {"", -1}, {"2147483647", INT32_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(MUtils::LeadingNumber(c.text), c.n) << '"' << c.text << '"';
    // Beyond 32 bits the error reaches the caller.
    try {
        MUtils::LeadingNumber("2147483648");
        // Without this line a call that returned normally would pass the test.
        ADD_FAILURE() << "no overflow";
    } catch (const orvex::RuntimeError& e) {
        EXPECT_EQ(e.number(), orvex::err::Overflow);
    }
}

TEST(MUtils, PercentTextsReadWithPointOrComma) {
    // Grouping marks are not known: in "1.234,5" the point is the decimal sign and reading ends at
    // the comma.
    const struct {
        const char* text;
        double value;
    } cases[] = {{"12,5%", 12.5}, {"1.234,5", 1.234}, {"abc", 0},
                 {"", 0},         {" 7.25 % ", 7.25}, {"-3,5", -3.5}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(MUtils::PercentTextToDouble(c.text), c.value) << '"' << c.text << '"';
}

TEST(MUtils, ValuesFormatWithADecimalPointWhateverTheLocale) {
    // The blank in the pattern groups thousands. 3.25 is exact in binary, so "3.3" shows a half
    // rounded up, unlike the half seconds above. A value that rounds to zero loses its minus, and
    // under a time pattern a number counts as days, 0.5 being noon.
    const struct {
        Variant value;
        const char* pattern;
        const char* text;
    } cases[] = {
        {Variant(12.5), "# ##0.00", "12.50"},
        {Variant("12,5"), "# ##0.00", "12.50"},
        {Variant(1810.5f), "# ##0.00", "1 810.50"},
        {Variant(3.25), "# ##0.0", "3.3"},
        {Variant(-0.004), "# ##0.00", "0.00"},
        {Variant(42), "# ##0", "42"},
        {Variant("00:01:30"), "HH:MM:SS", "00:01:30"},
        {Variant(0.5), "HH:MM:SS", "12:00:00"},
        {Variant("Channel 1"), "# ##0.00", "Channel 1"},
        {Variant(), "# ##0.00", ""},
        {Variant(7.125), "", "7.125"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MUtils::ValToOS_DOT(c.value, c.pattern), c.text)
            << c.value.toString().toStdString() << " / " << c.pattern;
}

TEST(MUtils, TimeTextsOfTheSharedModule) {
    EXPECT_EQ(MUtils::SecondsToTimeString(3723), "01:02:03");
    // With zero hours the sign cannot come from the hour figure, so it has to be written
    // separately.
    EXPECT_EQ(MUtils::SecondsToTimeString(-59), "-00:00:59");
    EXPECT_EQ(MUtils::PrependZero(7), "07");
    EXPECT_EQ(MUtils::PrependZero(10), "10");
}
