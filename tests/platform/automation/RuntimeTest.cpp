#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"

#include <QCoreApplication>
#include <clocale>
#include <gtest/gtest.h>

using namespace orvex;

namespace {
// Qt adopts the user's locale when the application object is made; the rules must hold then.
class QtLocale : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "runtime-test";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }
    std::unique_ptr<QCoreApplication> app;
};
const auto* const qtEnv = ::testing::AddGlobalTestEnvironment(new QtLocale);
} // namespace

TEST(Locale, DecimalCommaLocaleIsActiveWhenAskedFor) {
    if (qEnvironmentVariableIsEmpty("ORVEX_EXPECT_DECIMAL_COMMA"))
        GTEST_SKIP() << "runs in the decimal-comma variant of this test program";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the de_DE.UTF-8 locale is not installed";
}

TEST(Runtime, RoundHalfEven) {
    struct Case { double value; int digits; double expected; };
    const Case cases[] = {
        {0.5, 0, 0},     {1.5, 0, 2},      {2.5, 0, 2},     {-2.5, 0, -2},  {3.5, 0, 4},
        {-0.5, 0, 0},    {2.4999, 0, 2},   {2.5001, 0, 3},  {0.125, 2, 0.12}, {0.375, 2, 0.38},
        {2.675, 2, 2.68}, {1.005, 2, 1.0}, {-1.25, 1, -1.2},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(rt::roundHalfEven(c.value, c.digits), c.expected) << c.value << " at " << c.digits;
}

TEST(Runtime, WholeNumberConversionsRoundHalvesToEvenAndRefuseOverflow) {
    EXPECT_EQ(rt::toLong(2.5), 2);
    EXPECT_EQ(rt::toLong(3.5), 4);
    EXPECT_EQ(rt::toLong(-2147483648.0), INT32_MIN);
    EXPECT_EQ(rt::toInteger(32767.4), 32767);
    try {
        rt::toLong(2147483647.5);
        FAIL() << "no overflow";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), err::Overflow);
    }
    EXPECT_THROW(rt::toInteger(32768), RuntimeError);
    EXPECT_THROW(rt::toSingle(1e39), RuntimeError);
}

TEST(Runtime, LeadingNumber) {
    struct Case { const char* text; double expected; };
    const Case cases[] = {
        {"007", 7},     {"12,5", 12},   {"  3.5x", 3.5}, {"abc", 0},       {"", 0},
        {"-4.25", -4.25}, {"1 2 3", 123}, {"\t\n42", 42}, {"1e3", 1000},    {"2E-2mm", 0.02},
        {"5e", 5},      {".5", 0.5},    {"&HFF", 255},   {"&HFFFF", -1},   {"&O17", 15},
        {"+8", 8},      {"1.2.3", 1.2}, {"-", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(rt::leadingNumber(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(Runtime, StrictNumberTexts) {
    EXPECT_TRUE(rt::isNumeric(" 12.5 "));
    EXPECT_TRUE(rt::isNumeric("-1E+03"));
    EXPECT_FALSE(rt::isNumeric("12,5"));
    EXPECT_FALSE(rt::isNumeric(""));
    EXPECT_FALSE(rt::isNumeric("1x"));
    EXPECT_DOUBLE_EQ(rt::parseNumber("0.25"), 0.25);
    try {
        rt::parseNumber("abc");
        FAIL() << "accepted";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), err::TypeMismatch);
    }
}

TEST(Runtime, NumberTextsHaveSevenOrFifteenSignificantDigits) {
    EXPECT_EQ(rt::singleText(0.1f), "0.1");
    EXPECT_EQ(rt::singleText(1.0f / 3.0f), "0.3333333");
    EXPECT_EQ(rt::singleText(1234567.0f), "1234567");
    EXPECT_EQ(rt::singleText(12345678.0f), "1.234568E+07");
    EXPECT_EQ(rt::singleText(-2.5f), "-2.5");
    EXPECT_EQ(rt::singleText(0.0f), "0");
    EXPECT_EQ(rt::singleText(0.00001f), "1E-05");
    EXPECT_EQ(rt::doubleText(0.1 + 0.2), "0.3");
    EXPECT_EQ(rt::doubleText(1.0 / 3.0), "0.333333333333333");
    EXPECT_EQ(rt::doubleText(123456789012.5), "123456789012.5");
    EXPECT_EQ(rt::doubleText(1e20), "1E+20");
    EXPECT_EQ(rt::invariantNumber(12.5), "12.5");
    EXPECT_EQ(rt::longText(-42), "-42");
}

TEST(Runtime, FormatPatterns) {
    struct Case { double value; const char* pattern; const char* expected; };
    const Case cases[] = {
        {1810.5, "# ##0.00", "1 810.50"},
        {1234567.891, "# ##0.00", "1 234 567.89"},
        {5.5, "# ##0.00", "5.50"},
        {0.5, "# ##0.0", "0.5"},
        {-1810.5, "# ##0.00", "-1 810.50"},
        {12.3456, "###0.000", "12.346"},
        {0.0004, "###0.000", "0.000"},
        {-0.0004, "0.00", "0.00"},
        {2.675, "0.00", "2.68"},
        {2.5, "0", "3"},
        {99.996, "##0.00", "100.00"},
        {5, "00", "05"},
        {1234.5, "#,##0.00", "1,234.50"},
        {7, "0.000", "7.000"},
        {1e6, "# ##0", "1 000 000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt::format(c.value, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.expected))
            << c.value << " with " << c.pattern;
}

TEST(Runtime, TimePatterns) {
    EXPECT_EQ(rt::formatTime(3661, "HH:MM:SS"), "01:01:01");
    EXPECT_EQ(rt::formatTime(86399, "hh:mm:ss"), "23:59:59");
    EXPECT_EQ(rt::formatTime(86400 + 5, "hh:mm:ss"), "00:00:05");
    EXPECT_EQ(rt::formatTime(125, "mm:ss"), "02:05");
}

TEST(Runtime, OneBasedTextFunctions) {
    EXPECT_EQ(rt::mid("abcdef", 2, 3), "bcd");
    EXPECT_EQ(rt::mid("abc", 5), "");
    EXPECT_THROW(rt::mid("abc", 0), RuntimeError);
    EXPECT_EQ(rt::left("abc", 5), "abc");
    EXPECT_EQ(rt::right("abcdef", 2), "ef");
    EXPECT_EQ(rt::inStr("a#b#c", "#"), 2);
    EXPECT_EQ(rt::inStr("a#b#c", "#", 3), 4);
    EXPECT_EQ(rt::inStr("abc", "x"), 0);
    EXPECT_EQ(rt::inStrRev("a#b#c", "#"), 4);
    EXPECT_EQ(rt::trim("  a b  "), "a b");
}

TEST(Runtime, SplitAndEmptyArrays) {
    EXPECT_TRUE(rt::isArrayEmpty(rt::split("", ",")));
    EXPECT_TRUE(rt::isArrayEmpty(QStringList()));
    EXPECT_EQ(rt::split("3,5,", ","), (QStringList{"3", "5", ""}));
    EXPECT_FALSE(rt::isArrayEmpty(rt::split(",", ",")));
}
