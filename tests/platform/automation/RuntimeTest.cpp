#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"

#include <QCoreApplication>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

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

// The scale of a rounding comes from a table: every entry must be the double std::pow gives, or
// a rounding at that many places would land on a neighbouring double (or another digit).
TEST(Runtime, RoundingScalesAreThePowersOfTenStdPowGives) {
    for (int exponent = -30; exponent <= 30; ++exponent)
        EXPECT_EQ(rt::powerOfTen(exponent), std::pow(10.0, exponent)) << "10^" << exponent;
    // The rounding as it was with std::pow on every call, halves within 1e-9 counted as halves.
    const auto withPow = [](double value, int digits) {
        const double scale = std::pow(10.0, digits);
        const double x = value * scale;
        const double fl = std::floor(x);
        const double frac = x - fl;
        const double tolerance = 1e-9 * std::max(1.0, std::fabs(x));
        double r = std::fabs(frac - 0.5) <= tolerance ? (std::fmod(fl, 2.0) == 0.0 ? fl : fl + 1.0)
                                                      : (frac < 0.5 ? fl : fl + 1.0);
        if (r == 0.0) r = 0.0;
        return digits == 0 ? r : r / scale;
    };
    const double values[] = {
        0.0,  -0.0,          0.5,           -0.5,  2.675,  1.005,   -1.25, 1234.5,
        1e-7, -3.4999999999, 123456789.125, 0.045, 7.0e15, -2.5e-3, 1e300, 0.30000000000000004};
    std::mt19937_64 random(71);
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    std::vector<double> all(std::begin(values), std::end(values));
    for (int i = 0; i < 200; ++i)
        all.push_back(spread(random));
    for (const double value : all)
        for (int digits = -25; digits <= 25; ++digits) {
            const double got = rt::roundHalfEven(value, digits);
            const double want = withPow(value, digits);
            // Bit for bit, the sign of a zero and NaN from an overflowing scale included.
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got)) << value << " at " << digits;
            else
                EXPECT_EQ(std::signbit(got), std::signbit(want)) << value << " at " << digits;
            if (!std::isnan(want)) {
                EXPECT_EQ(got, want) << value << " at " << digits;
            }
        }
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

TEST(Runtime, MorePlaces) {
    EXPECT_EQ(rt::morePlaces("# ##0.00", 1), "# ##0.000");
    EXPECT_EQ(rt::morePlaces("###0.000", 2), "###0.00000");
    EXPECT_EQ(rt::morePlaces("0", 1), "0.0");
    EXPECT_EQ(rt::morePlaces("0.0 %", 1), "0.00 %");
    EXPECT_EQ(rt::morePlaces("# ##0.00", 0), "# ##0.00");
    EXPECT_EQ(rt::morePlaces("HH:MM:SS", 1), "HH:MM:SS");
    EXPECT_EQ(rt::morePlaces("", 1), "");
    EXPECT_EQ(rt::format(10.004, rt::morePlaces("# ##0.00", 1)), "10.004");
    EXPECT_EQ(rt::decimalPlaces("# ##0.000"), 3);
    EXPECT_EQ(rt::decimalPlaces("###0.0#"), 2);
    EXPECT_EQ(rt::decimalPlaces("0"), 0);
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

namespace {

// The number reading and writing as first written, one text copy per call: the quick forms must
// answer exactly the same, since stored files are read and written with them.
double referenceLeadingNumber(const QString& text) {
    QString s;
    for (QChar c : text)
        if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r')) s.append(c);
    int i = 0;
    const int n = s.size();
    if (i + 1 < n && s[i] == QLatin1Char('&') &&
        (s[i + 1].toUpper() == QLatin1Char('H') || s[i + 1].toUpper() == QLatin1Char('O')))
        return rt::leadingNumber(text); // the hexadecimal and octal forms kept their reading
    const int start = i;
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) ++i;
    int mantissaDigits = 0;
    while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
        ++i;
        ++mantissaDigits;
    }
    if (i < n && s[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) return 0.0;
    int end = i;
    if (i < n && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        int j = i + 1;
        if (j < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-'))) ++j;
        int expDigits = 0;
        while (j < n && s[j].isDigit() && s[j].unicode() < 128) {
            ++j;
            ++expDigits;
        }
        if (expDigits > 0) end = j;
    }
    std::string num = s.mid(start, end - start).toStdString();
    for (char& c : num)
        if (c == 'd' || c == 'D') c = 'e';
    if (!num.empty() && num[0] == '+') num.erase(0, 1);
    double v = 0.0;
    if (std::from_chars(num.data(), num.data() + num.size(), v).ec == std::errc::result_out_of_range)
        raise(err::Overflow);
    return v;
}

QString referenceGeneralText(double value, int significant) {
    if (value == 0.0) return QStringLiteral("0");
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, significant);
    QString text = QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
    const int e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        QString exponent = text.mid(e + 1);
        QString digits = exponent.mid(1);
        while (digits.size() > 2 && digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        while (digits.size() < 2)
            digits.prepend(QLatin1Char('0'));
        text = text.left(e) + QLatin1Char('E') + exponent[0] + digits;
    }
    return text;
}

// The answer of a reading: its value, or the error it raised.
std::string reading(const std::function<double()>& read) {
    try {
        const double v = read();
        char buf[64];
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    } catch (const RuntimeError& e) {
        return "error " + std::to_string(e.number());
    }
}

} // namespace

TEST(Runtime, LeadingNumberOfPartsAndOddTexts) {
    // Texts that end a number in every way, long ones and ones beyond ASCII included.
    const QString long200 = QString(200, QLatin1Char('1'));
    const QString cases[] = {"1e400",
                             "-1e400",
                             "1e-400",
                             "1d3",
                             "2D-2",
                             "1e+",
                             "1e-x",
                             "+.5",
                             "-.e1",
                             ". 5",
                             "1 e 3",
                             " + 7",
                             "12\u00e95",
                             "3\u0663",
                             "\u0663",
                             "4\u00a05",
                             "7" + QString(QChar(0)) + "1",
                             "&",
                             "&H",
                             "&h1F",
                             "&O9",
                             "&x1",
                             "0x10",
                             "inf",
                             "nan",
                             "1_0",
                             "9.99999999999999999999",
                             long200,
                             long200 + "e5",
                             "1." + long200,
                             "1e" + long200,
                             QString(130, QLatin1Char(' ')) + "42",
                             "1" + QString(127, QLatin1Char('0')) + "e-127",
                             "3.4028235e38",
                             "3.4028236e38"};
    for (const QString& text : cases) {
        EXPECT_EQ(reading([&] { return rt::leadingNumber(text); }),
                  reading([&] { return referenceLeadingNumber(text); }))
            << text.toStdString();
        // A part of a longer text reads as the part alone.
        const QString around = "|" + text + "|";
        EXPECT_EQ(reading([&] { return rt::leadingNumber(QStringView(around).sliced(1, text.size())); }),
                  reading([&] { return referenceLeadingNumber(text); }))
            << text.toStdString();
    }
    // Random texts over the characters a number is made of.
    std::mt19937 random(7);
    const QString alphabet = QStringLiteral("0123456789+-.eEdD &\t,x\u00e9");
    for (int k = 0; k < 20000; ++k) {
        QString text;
        const int length = static_cast<int>(random() % 14);
        for (int c = 0; c < length; ++c)
            text += alphabet[static_cast<int>(random() % alphabet.size())];
        ASSERT_EQ(reading([&] { return rt::leadingNumber(text); }),
                  reading([&] { return referenceLeadingNumber(text); }))
            << text.toStdString();
    }
}

TEST(Runtime, NumberTextsIntoABufferAreTheSameTexts) {
    std::mt19937 random(11);
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> doubles = {0.0,      -0.0, 1e-300, 5e-324,      1.7976931348623157e308, 1e100, 1e-5,
                                   123456.0, inf,  -inf,   std::nan("")};
    std::vector<float> floats = {0.0f,
                                 -0.0f,
                                 1e-45f,
                                 3.4028235e38f,
                                 1e-5f,
                                 12345678.0f,
                                 0.1f,
                                 static_cast<float>(inf),
                                 static_cast<float>(-inf),
                                 std::nanf("")};
    for (int k = 0; k < 20000; ++k) {
        const uint64_t bits = (uint64_t(random()) << 32) | random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        doubles.push_back(d);
        const uint32_t fbits = static_cast<uint32_t>(random());
        float f;
        std::memcpy(&f, &fbits, sizeof f);
        floats.push_back(f);
    }
    char buf[rt::kNumberChars];
    for (const double d : doubles) {
        EXPECT_EQ(QString::fromLatin1(buf, rt::doubleText(d, buf)), referenceGeneralText(d, 15)) << d;
        EXPECT_EQ(rt::doubleText(d), referenceGeneralText(d, 15)) << d;
    }
    for (const float f : floats) {
        EXPECT_EQ(QString::fromLatin1(buf, rt::singleText(f, buf)), referenceGeneralText(f, 7)) << f;
        EXPECT_EQ(rt::singleText(f), referenceGeneralText(f, 7)) << f;
        // The double text of a sample, as the averaged waveform stores it.
        EXPECT_EQ(QString::fromLatin1(buf, rt::doubleText(f, buf)), referenceGeneralText(f, 15)) << f;
    }
    // Measured values (two decimals) read back as the same single-precision number.
    for (int k = 0; k < 200000; k += 7) {
        const float f = static_cast<float>(k) / 100.0f;
        EXPECT_EQ(rt::toSingle(rt::leadingNumber(rt::singleText(f))), f) << k;
    }
}
