// The measurement's limit side: the check of one limit, the strictest limit of a standard, the
// host's formatted limit and result values; its "Measurement" element and its report rows.
#include "host/ELimitValue.h"
#include "host/HostError.h"
#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/HostXmlValues.h"
#include "host/IReport.h"
#include "host/IStandards.h"
#include "host/IXmlNodeList.h"
#include "host/XmlDocument.h"
#include "host/XmlElement.h"
#include "plugin/foundation/CLimitData.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/foundation/MUtils.h"
#include "tests/host/HostStubs.h"
#include "tests/host/StoredXml.h"
#include "tests/plugin/LimitsFixtures.h"
#include "tests/support/CoreAppEnvironment.h"

#include <gtest/gtest.h>

#include <optional>

using namespace limitstest;
using orvex::Variant;
namespace MUtils = OrvexQuelo4::MUtils;

namespace {

constexpr int kHigh = 0;
constexpr int kLow = 1;

// The host errors raised while the object lives.
struct RaisedErrors {
    RaisedErrors() {
        orvex::HostErrorService::clear();
        orvex::HostErrorService::setReporter(
            [this](const orvex::HostError& e) { codes.push_back(e.code()); });
    }
    ~RaisedErrors() { orvex::HostErrorService::setReporter(nullptr); }
    std::vector<uint32_t> codes;
};

QString elementXml(const std::shared_ptr<orvex::IXmlElement>& element) {
    auto document = orvex::XmlDocument::create();
    document->setDocumentElement(element);
    return document->xml();
}

std::shared_ptr<orvex::IXmlElement> parsed(const QString& xml) {
    auto document = orvex::XmlDocument::parse(xml);
    return document->documentElement();
}

// A report writer that only answers what the rows ask of it.
class RowsReport : public orvex::test::ReportStub {
public:
    RowsReport(long flags, long mode) : flags(flags), mode(mode) {}
    QString Translate(const QString&, const QString& text, const QStringList& = {}) override {
        const int at = text.indexOf(QStringLiteral("::"));
        return at >= 0 ? text.mid(at + 2) : text;
    }
    long ContentFlags() const override { return flags; }
    long ReportMode() const override { return mode; }
    long flags;
    long mode;
};

} // namespace

// ------------------------------------------------------------------ judgement

TEST(MeasurementLimits, CheckOfOneLimit) {
    struct Case {
        const char* what;
        Variant value;
        std::optional<float> high, low;
        long expected;
    } cases[] = {
        {"equal to the high limit passes", 100.0f, 100.0f, {}, 0},
        {"above the high limit fails", 100.5f, 100.0f, {}, 2},
        {"equal to the low limit passes", 10.0f, {}, 10.0f, 0},
        {"below the low limit fails", 9.9f, {}, 10.0f, 2},
        {"between both passes", 50.0f, 100.0f, 10.0f, 0},
        {"a limit with no side set never fails", -1e6f, {}, {}, 0},
        {"a time text is seconds: 00:05:00 fails 240", "00:05:00", 240.0f, {}, 2},
        {"a time text is seconds: 00:05:00 passes 300", "00:05:00", 300.0f, {}, 0},
        {"an empty value is 0 and fails a low limit of 1", Variant(), {}, 1.0f, 2},
        {"a decimal comma text is a number", "12,5", 12.4f, {}, 2},
        {"a number text with blanks", "1 234.5", 1234.0f, {}, 2},
        {"a text without a number is 0", "abc", {}, 0.0f, 0},
        {"a double is read as single", 100.0000001, 100.0f, {}, 0},
        {"a whole number", 101, 100.0f, {}, 2},
    };
    for (const auto& c : cases) {
        auto m = makeMeasurement(QStringLiteral("MAVGFR1Pump"), c.value);
        auto standard =
            makeStandard(QStringLiteral("S"), {makeLimit(QStringLiteral("MAVGFR"), c.high, c.low)});
        EXPECT_EQ(m->ValidateLimits(standard), c.expected) << c.what;
    }
}

// A value is judged against its limits as they were set, and prints with as many more places as
// it takes to show a failed value apart from its limit. The PCA basal row of 8 ml/h (limits 6.00
// to 10.00 ml/h) against a pump of 10 ml/h read 10.004: judged at the printed places it passed;
// judged as set it fails, and printed "10.00" it would look inside its limit.
TEST(MeasurementLimits, AValueIsJudgedAsSetAndPrintsApartFromItsLimit) {
    struct Case {
        Variant value;
        const char* format;
        long expected;
        const char* printed;
        const char* high; // the high limit as the row prints it beside the value
    } cases[] = {
        {10.004f, "# ##0.00", 2, "10.004", "10.000"},
        {10.006f, "# ##0.00", 2, "10.01", "10.00"},
        {10.0f, "# ##0.00", 0, "10.00", "10.00"},
        {9.996f, "# ##0.00", 0, "10.00", "10.00"},
        {5.996f, "# ##0.00", 2, "5.996", "10.000"},
        {5.994f, "# ##0.00", 2, "5.99", "10.00"},
        {"10.004", "# ##0.00", 2, "10.004", "10.000"},
        {10.04f, "# ##0.0", 2, "10.04", "10.00"},
        {10.0004f, "# ##0.0", 2, "10.0004", "10.0000"},
        {10.06f, "# ##0.0", 2, "10.1", "10.0"},
        // Without a format the number itself is judged and printed.
        {10.004f, "", 2, "10.004", "10"},
    };
    const QString percent = QStringLiteral("X+(X*Y%)");
    auto standard =
        makeStandard(QStringLiteral("S"), {makeLimit(QStringLiteral("MEBFR"), 25.0f, -25.0f, percent)});
    for (const auto& c : cases) {
        auto m = makeMeasurement(QStringLiteral("MEBFR1A"), c.value);
        m->setValueFormat(QString::fromLatin1(c.format));
        m->setPresetValue(8);
        EXPECT_EQ(m->ValidateLimits(standard), c.expected) << c.printed << " " << c.format;
        m->setExtraPlaces(m->ExtraPlacesFor(*standard));
        EXPECT_EQ(m->GetResultValue(2).toString(), QString::fromLatin1(c.printed)) << c.format;
        EXPECT_EQ(m->GetLimitValue(standard, orvex::elvHigh, 3).toString(), QString::fromLatin1(c.high))
            << c.printed << " " << c.format;
    }
}

// Limits with more places than the row prints print as set, the row with them, a few places more
// at most; limits the row's places show leave it as it is. Printed at the row's places, limits of
// 0.1 ml/h ± 5 % read "0.10 to 0.11" beside a passed 0.10.
TEST(MeasurementLimits, LimitsPrintAsSet) {
    const QString percent = QStringLiteral("X+(X*Y%)");
    struct Case {
        const char* what;
        float preset;
        float high, low;
        const char* format;
        const char* printed; // the value, equal to its preset, as the row prints it
        const char* limits;  // low and high, as they print beside it
    } cases[] = {
        {"computed from a tenth of a ml", 0.1f, 5.0f, -5.0f, "# ##0.00", "0.100", "0.095 to 0.105"},
        {"computed, at the row's places", 500.0f, 25.0f, -25.0f, "# ##0.00", "500.00", "375.00 to 625.00"},
        {"a whole row", 25.0f, 2.0f, -2.0f, "# ##0", "25.0", "24.5 to 25.5"},
        {"a third, three places more at most", 1.0f, 100.0f / 3, -100.0f / 3, "# ##0.00", "1.00000",
         "0.66667 to 1.33333"},
    };
    for (const auto& c : cases) {
        auto standard =
            makeStandard(QStringLiteral("S"), {makeLimit(QStringLiteral("MAVGFR"), c.high, c.low, percent)});
        auto m = makeMeasurement(QStringLiteral("MAVGFR1A"), c.preset);
        m->setValueFormat(QString::fromLatin1(c.format));
        m->setPresetValue(c.preset);
        m->setExtraPlaces(m->ExtraPlacesFor(*standard));
        EXPECT_EQ(m->GetResultValue(2).toString(), QString::fromLatin1(c.printed)) << c.what;
        EXPECT_EQ(m->GetLimitValue(standard, orvex::elvLow, 3).toString() + QStringLiteral(" to ") +
                      m->GetLimitValue(standard, orvex::elvHigh, 3).toString(),
                  QString::fromLatin1(c.limits))
            << c.what;
    }
}

TEST(MeasurementLimits, CalculatedLimitsTakeThePresetOrZero) {
    const QString percent = QStringLiteral("X+(X*Y%)");
    auto standard =
        makeStandard(QStringLiteral("S"), {makeLimit(QStringLiteral("MAVGFR"), 25.0f, -25.0f, percent)});
    auto m = makeMeasurement(QStringLiteral("MAVGFR1"), 625.0f);
    m->setPresetValue(500);
    EXPECT_EQ(m->ValidateLimits(standard), 0);
    m->setValue(625.1f);
    EXPECT_EQ(m->ValidateLimits(standard), 2);
    m->setValue(374.9f);
    EXPECT_EQ(m->ValidateLimits(standard), 2);
    // Without a preset both sides are computed at 0.
    auto noPreset = makeMeasurement(QStringLiteral("MAVGFR1"), 1.0f);
    EXPECT_EQ(noPreset->ValidateLimits(standard), 2);
    noPreset->setValue(0.0f);
    EXPECT_EQ(noPreset->ValidateLimits(standard), 0);
    EXPECT_FLOAT_EQ(m->CalculateLimitValue(standard->Limits()[0], kHigh), 625.0f);
    EXPECT_FLOAT_EQ(m->CalculateLimitValue(standard->Limits()[0], kLow), 375.0f);
}

TEST(MeasurementLimits, OnlyLimitsWhoseKeyBeginsTheMeasurementKeyApply) {
    auto m = makeMeasurement(QStringLiteral("MAVGFR1Pump"), 1000.0f);
    m->setValueFormat(QStringLiteral("# ##0.00"));
    auto other = makeStandard(QStringLiteral("S"), {makeLimit(QStringLiteral("MIFR"), 10.0f, 5.0f)});
    EXPECT_EQ(m->ValidateLimits(other), 0);
    EXPECT_TRUE(m->GetLimitValue(other, kHigh, 0).isEmpty());
    // The judgement compares with case, the strictest-limit search without.
    auto lower = makeStandard(QStringLiteral("S"), {makeLimit(QStringLiteral("mavgfr"), 10.0f, {})});
    EXPECT_EQ(m->ValidateLimits(lower), 0);
    EXPECT_EQ(m->GetLimitValue(lower, kHigh, 0), Variant(10.0f));
    // An empty limit key applies to every measurement.
    auto any = makeStandard(QStringLiteral("S"), {makeLimit(QString(), 10.0f, {})});
    EXPECT_EQ(m->ValidateLimits(any), 2);
    EXPECT_EQ(m->ValidateLimits(nullptr), 0);
    EXPECT_TRUE(m->GetLimitValue(nullptr, kHigh, 0).isEmpty());
}

TEST(MeasurementLimits, StrictestLimitOfAStandardInEitherOrder) {
    struct Case {
        int side;
        float first, second, expected;
    } cases[] = {
        {kHigh, 10, 8, 8}, {kHigh, 8, 10, 8}, {kLow, 2, 3, 3}, {kLow, 3, 2, 3}, {kHigh, 8, 8, 8},
    };
    for (const auto& c : cases) {
        auto m = makeMeasurement(QStringLiteral("VOL2"), 5.0f);
        auto limitOf = [&](float v) {
            return c.side == kHigh ? makeLimit(QStringLiteral("VOL"), v, {})
                                   : makeLimit(QStringLiteral("VOL"), {}, v);
        };
        auto standard = makeStandard(QStringLiteral("S"), {limitOf(c.first), limitOf(c.second)});
        EXPECT_EQ(m->GetLimitValue(standard, c.side, 0), Variant(c.expected))
            << c.side << " " << c.first << " " << c.second;
    }
}

TEST(MeasurementLimits, LimitValueFlags) {
    struct Case {
        const char* key;
        const char* format;
        float limit;
        int flags;
        Variant expected;
    } cases[] = {
        {"MAVGFR1", "# ##0.00", 120.5f, 6, "120.50"},
        {"MAVGFR1", "# ##0.00", 120.5f, 7, "120.50 ml/h"},
        {"MAVGFR1", "# ##0.00", 120.5f, 4, 120.5f},
        {"MAVGFR1", "# ##0.00", 120.5f, 0, 120.5f},
        {"MAVGFR1", "# ##0.00", 1810.5f, 2, "1 810.50"},
        {"MAVGFR1", "", 120.5f, 2, "120.5"},
        // A time-to-peak limit is a time text, on the exact key or under a time pattern.
        {"TIMPEAK", "", 300.0f, 2, "00:05:00"},
        {"TIMPEAK1", "HH:MM:SS", 3723.0f, 2, "01:02:03"},
        // The bolus duration's limit stays a plain number.
        {"MEBD1", "HH:MM:SS", 90.0f, 2, "90"},
        {"MEBD1", "HH:MM:SS", 90.5f, 7, "90.5 ml/h"},
    };
    for (const auto& c : cases) {
        auto m = makeMeasurement(QString::fromLatin1(c.key), 0.0f, QStringLiteral("ml/h"),
                                 QString::fromLatin1(c.format));
        auto standard =
            makeStandard(QStringLiteral("S"), {makeLimit(QString::fromLatin1(c.key), c.limit, {})});
        EXPECT_EQ(m->GetLimitValue(standard, kHigh, c.flags), c.expected) << c.key << " flags " << c.flags;
    }
    // Flag 1 evaluates a calculated limit at the preset; without it the limit's own value counts.
    auto m =
        makeMeasurement(QStringLiteral("MAVGFR1"), 0.0f, QStringLiteral("ml/h"), QStringLiteral("# ##0.00"));
    m->setPresetValue(500);
    auto percent =
        makeStandard(QStringLiteral("S"), {makeLimit(QStringLiteral("MAVGFR"), 25.0f, -25.0f, "X+(X*Y%)")});
    EXPECT_EQ(m->GetLimitValue(percent, kHigh, 7), Variant("625.00 ml/h"));
    EXPECT_EQ(m->GetLimitValue(percent, kLow, 3), Variant("375.00"));
    EXPECT_EQ(m->GetLimitValue(percent, kHigh, 6), Variant("25.00"));
}

TEST(MeasurementLimits, SupportedSides) {
    struct Case {
        const char* key;
        bool high, low;
    } cases[] = {
        {"MAFR", true, false},     {"MIFR", false, true}, {"MAFR1", true, true},
        {"MIFR2Pump", true, true}, {"VOL", true, true},
    };
    for (const auto& c : cases) {
        auto m = makeMeasurement(QString::fromLatin1(c.key), 0.0f);
        EXPECT_EQ(m->SupportsLimit(kHigh), c.high) << c.key;
        EXPECT_EQ(m->SupportsLimit(kLow), c.low) << c.key;
    }
    // A side the measurement does not take never counts as its strictest limit.
    auto mafr = makeMeasurement(QStringLiteral("MAFR"), 0.0f);
    auto standard = makeStandard(QStringLiteral("S"), {makeLimit(QStringLiteral("MAFR"), 30.0f, 10.0f)});
    EXPECT_EQ(mafr->GetLimitValue(standard, kHigh, 0), Variant(30.0f));
    EXPECT_TRUE(mafr->GetLimitValue(standard, kLow, 0).isEmpty());
}

TEST(MeasurementLimits, ResultValue) {
    struct Case {
        const char* key;
        Variant value;
        const char* format;
        int flags;
        Variant expected;
    } cases[] = {
        {"MAVGFR1", "12,5", "", 0, 12.5f},
        {"MAVGFR1", 12.5f, "", 0, 12.5f},
        {"TIMPEAK1", "00:01:30", "", 0, Variant()},
        {"MAVGFR1", Variant(), "", 0, Variant()},
        {"MAVGFR1", 1234.5f, "# ##0.00", 2, "1 234.50"},
        {"MAVGFR1", 1234.5f, "# ##0.00", 6, "1 234.50 ml/h"},
        {"MAVGFR1", 1234.5f, "# ##0.00", 5, 1234.5f},
        {"ALTI", 90.0f, "", 2, "00:01:30"},
        {"TIMPEAK1", "00:01:30", "HH:MM:SS", 2, "00:01:30"},
    };
    for (const auto& c : cases) {
        auto m = makeMeasurement(QString::fromLatin1(c.key), c.value, QStringLiteral("ml/h"),
                                 QString::fromLatin1(c.format));
        // "ALTI" answers its mean value to the host.
        if (QString::fromLatin1(c.key) == QLatin1String("ALTI")) m->setMeanValue(c.value);
        OrvexQuelo4::MDeclares::mfResultValueAsked = false;
        EXPECT_EQ(m->GetResultValue(c.flags), c.expected) << c.key << " flags " << c.flags;
        EXPECT_TRUE(OrvexQuelo4::MDeclares::mfResultValueAsked);
    }
    OrvexQuelo4::MDeclares::mfResultValueAsked = false;
}

// ------------------------------------------------------------------ the "Measurement" element

TEST(MeasurementXml, ChildrenInOrderOptionalOnesLeftOut) {
    auto document = orvex::XmlDocument::create();
    auto bare = std::make_shared<CMeasurement>();
    bare->Initialize(QStringLiteral("VOL1"), QStringLiteral("   Volume"), QString(), 1);
    bare->setValue(19.95f);
    auto element = bare->Save(document);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->TagName(), "Measurement");
    EXPECT_EQ(element->GetAttribute("Key"), "VOL1");
    EXPECT_EQ(orvex::test::childTags(element), (QStringList{"Description", "Value", "Status"}));

    auto full = makeMeasurement(QStringLiteral("MAVGFR1Pump A"), 499.87f, QStringLiteral("ml/h"),
                                QStringLiteral("# ##0.00"));
    full->setPresetValue(500);
    full->setMaxValue(QStringLiteral("512,25"));
    full->setMeanValue(499.5f);
    full->setStatus(2);
    element = full->Save(document);
    ASSERT_TRUE(element);
    EXPECT_EQ(orvex::test::childTags(element),
              (QStringList{"Description", "PresetValue", "Value", "MaxValue", "AverageValue", "ValueFormat",
                           "Unit", "Status"}));
    EXPECT_EQ(element->FindChild("PresetValue")->Text(), "500");
    EXPECT_EQ(element->FindChild("MaxValue")->Text(), "512.25");
    EXPECT_EQ(element->FindChild("AverageValue")->Text(), "499.5");
    EXPECT_EQ(element->FindChild("Unit")->Text(), "ml/h");
    // Save keeps the stored texts in the measurement.
    EXPECT_EQ(full->StoredValue(), Variant("499.87"));
    EXPECT_EQ(full->ValueType(), 5);
    EXPECT_EQ(full->MaxValue(), Variant("512.25"));

    Variant value;
    long type = 0;
    orvex::HostXmlValues::ReadValue(element->FindChild("Value"), value, type);
    EXPECT_EQ(value, Variant("499.87"));
    EXPECT_EQ(type, 5);
    long status = 0;
    QString remark;
    orvex::HostXmlValues::ReadStatus(element->FindChild("Status"), status, remark);
    EXPECT_EQ(status, 2);
}

TEST(MeasurementXml, ValueIsStoredWithAPointWhateverTheLocale) {
    auto m = makeMeasurement(QStringLiteral("MAVGFR1"), 1234.5, QStringLiteral("ml/h"),
                             QStringLiteral("# ##0.00"));
    auto element = m->Save(orvex::XmlDocument::create());
    ASSERT_TRUE(element);
    EXPECT_EQ(m->StoredValue(), Variant("1 234.50"));
    EXPECT_TRUE(element->FindChild("Value")->Text().contains("1 234.50"));
}

TEST(MeasurementXml, HeaderRows) {
    auto document = orvex::XmlDocument::create();
    auto header = std::make_shared<CMeasurement>();
    header->Initialize(QStringLiteral("CHNAME1Pump A"), QStringLiteral("Pump A"), QString(), 1);
    header->setValue(QStringLiteral("anything"));
    auto element = header->Save(document);
    ASSERT_TRUE(element);
    EXPECT_EQ(header->StoredValue(), Variant(" "));

    CMeasurement loaded;
    loaded.Load(element, nullptr);
    EXPECT_EQ(loaded.DescriptionText(), "Pump A");
    EXPECT_EQ(loaded.StoredValue(), Variant(" "));
    EXPECT_EQ(loaded.ValueType(), 5);

    // A measurement row is shown indented by six blanks once loaded.
    auto row = makeMeasurement(QStringLiteral("VOL1"), 2.0f);
    CMeasurement loadedRow;
    loadedRow.Load(row->Save(document), nullptr);
    EXPECT_EQ(loadedRow.DescriptionText(), "      " + row->DescriptionText());
    EXPECT_EQ(loadedRow.ValueType(), 1);
}

TEST(MeasurementXml, SaveLoadSaveGivesTheSameElement) {
    auto original = makeMeasurement(QStringLiteral("MAVGFR1Pump A"), 499.87f, QStringLiteral("ml/h"),
                                    QStringLiteral("# ##0.00"));
    original->setPresetValue(500);
    original->setMaxValue(512.25f);
    original->setMeanValue(QStringLiteral("499,5"));
    original->setStatus(1);
    const QString first = elementXml(original->Save(orvex::XmlDocument::create()));

    // Twice round: a description that grew by six blanks per load would show on the second.
    QString again = first;
    for (int round = 0; round < 2; ++round) {
        CMeasurement loaded;
        loaded.Load(parsed(again), nullptr);
        EXPECT_EQ(loaded.Key(), "MAVGFR1Pump A");
        EXPECT_TRUE(loaded.HasPresetValue());
        EXPECT_EQ(loaded.Status(), 1);
        again = elementXml(loaded.Save(orvex::XmlDocument::create()));
        EXPECT_EQ(again, first) << "round " << round;
    }
    EXPECT_TRUE(first.contains("<Description>Row MAVGFR1Pump A</Description>")) << first.toStdString();
}

// A value is stored as it is shown with its format, and every save formats the stored text again.
// A format the plug-in never gives may show another number (a digit among its literals, a comma
// taken for a grouping mark): its text is stored only when it reads back as the value, else the
// plain number is, and no open and save changes the value. The plug-in's own formats keep their
// texts exactly.
TEST(MeasurementXml, AValueNeverDriftsWhateverItsStoredFormat) {
    const struct {
        const char* format;
        const char* value; // as stored
        const char* saved; // after every open and save
    } cases[] = {
        {"# ##0.00", "2.00", "2.00"},  {"# ##0.00", "1 234.50", "1 234.50"},
        {"# ##0.00", "2.004", "2.00"}, {"# ##0.0", "-0.04", "0.0"},
        {"# ##0", "12.6", "13"},       {"HH:MM:SS", "00:01:02", "00:01:02"},
        {"#01.00", "2.00", "2.00"},                             // shown as 21.00, then 211.00, ...
        {"# ##0,00", "0.20", "0.20"},                           // shown as 0.00
        {"0.0", "2.04", "2.04"},                                // shown as 2.0
        {"0.000", "2.5", "2.500"},     {"hh:mm", "0.5", "0.5"}, // a number is no time of day
        {"# ##0,00", "text", "text"},
    };
    for (const auto& c : cases) {
        QString xml = QStringLiteral("<Measurement Key=\"VOL1\"><Value Type=\"5\">%1</Value>"
                                     "<ValueFormat>%2</ValueFormat></Measurement>")
                          .arg(QLatin1String(c.value), QLatin1String(c.format));
        for (int round = 0; round < 3; ++round) {
            CMeasurement m;
            m.Load(parsed(xml), nullptr);
            const auto element = m.Save(orvex::XmlDocument::create());
            ASSERT_TRUE(element);
            EXPECT_EQ(element->FindChild("Value")->Text(), QLatin1String(c.saved))
                << c.format << " " << c.value << " round " << round;
            xml = elementXml(element);
        }
    }

    // A value measured in a run: the plain number where its format would change it.
    auto measured =
        makeMeasurement(QStringLiteral("VOL1"), 2.0f, QStringLiteral("ml"), QStringLiteral("#01.00"));
    auto element = measured->Save(orvex::XmlDocument::create());
    ASSERT_TRUE(element);
    EXPECT_EQ(element->FindChild("Value")->Text(), "2");
}

TEST(MeasurementXml, LoadEdgeCases) {
    {
        // A wrong tag or an empty key is told to the host, and the children are read anyway.
        RaisedErrors errors;
        CMeasurement m;
        m.Load(parsed(R"(<Measure Key="VOL1"><Unit>ml</Unit><ValueFormat>0.00</ValueFormat></Measure>)"),
               nullptr);
        EXPECT_EQ(errors.codes, (std::vector<uint32_t>{orvex::hosterr::BadMeasurementElement}));
        EXPECT_EQ(m.Key(), "VOL1");
        EXPECT_EQ(m.Unit(), "ml");
        EXPECT_EQ(m.ValueFormat(), "0.00");
    }
    {
        RaisedErrors errors;
        CMeasurement m;
        m.Load(parsed(R"(<Measurement><Unit>ml</Unit><Other>x</Other></Measurement>)"), nullptr);
        EXPECT_EQ(errors.codes, (std::vector<uint32_t>{orvex::hosterr::BadMeasurementElement}));
        EXPECT_EQ(m.Unit(), "ml");
    }
    {
        // An empty preset is still a preset, of 0; "." is the decimal point, the leading number counts.
        RaisedErrors errors;
        CMeasurement m;
        m.Load(parsed(R"(<Measurement Key="VOL1"><PresetValue/></Measurement>)"), nullptr);
        EXPECT_TRUE(errors.codes.empty());
        EXPECT_TRUE(m.HasPresetValue());
        EXPECT_EQ(m.StoredPresetValue(), 0.0f);
        CMeasurement n;
        n.Load(
            parsed(R"(<Measurement Key="VOL1"><PresetValue>12.5ml</PresetValue><MaxValue/></Measurement>)"),
            nullptr);
        EXPECT_EQ(n.StoredPresetValue(), 12.5f);
        EXPECT_TRUE(n.MaxValue().isEmpty());
    }
    {
        // No document to make the element in: nothing comes back, the host hears of it.
        RaisedErrors errors;
        auto m = makeMeasurement(QStringLiteral("VOL1"), 1.0f);
        EXPECT_EQ(m->Save(nullptr), nullptr);
        EXPECT_EQ(errors.codes, (std::vector<uint32_t>{orvex::hosterr::MeasurementNotCreated}));
    }
}

// ------------------------------------------------------------------ report rows

namespace {

struct ReportRows : ::testing::Test {
    void TearDown() override { MUtils::maStandards.clear(); }

    // The report's standards as the limit data's report preparation leaves them.
    void useStandards(std::initializer_list<std::shared_ptr<orvex::IStandard>> standards) {
        MUtils::maStandards.assign(standards);
        MUtils::maStandards.push_back(nullptr);
    }
    QString rows(const std::shared_ptr<CMeasurement>& m, long flags = 2, long mode = 0) {
        return m->CreateReportBody(std::make_shared<RowsReport>(flags, mode));
    }
    std::shared_ptr<CMeasurement> averageFlow() {
        auto m = makeMeasurement(QStringLiteral("MAVGFR1Pump A"), 499.87f, QStringLiteral("ml/h"),
                                 QStringLiteral("# ##0.00"));
        m->setDescriptionText(QStringLiteral("Average flow"));
        m->setPresetValue(500);
        return m;
    }
    std::shared_ptr<orvex::IStandard> iso =
        makeStandard(QStringLiteral("ISO"),
                     {makeLimit(QStringLiteral("MAVGFR"), 25.0f, -25.0f, QStringLiteral("X+(X*Y%)")),
                      makeLimit(QStringLiteral("VOL"), {}, {})});
    std::shared_ptr<orvex::IStandard> house =
        makeStandard(QStringLiteral("House"),
                     {makeLimit(QStringLiteral("MAVGFR"), 10.0f, -10.0f, QStringLiteral("X+(X*Y%)"))});
};

} // namespace

TEST_F(ReportRows, PlainRowWithoutLimitColumns) {
    const QString plain = "|      Average flow|500.00|499.87|ml/h;";
    MUtils::maStandards.clear();
    EXPECT_EQ(rows(averageFlow()), plain);
    useStandards({});
    EXPECT_EQ(rows(averageFlow()), plain);
    useStandards({iso});
    EXPECT_EQ(rows(averageFlow(), 0), plain);
    EXPECT_EQ(rows(averageFlow(), 2, 2), plain);
    // A header row has no preset of its own: its Preset cell stays empty in a plain row (it
    // printed the 0 it holds).
    auto header = makeMeasurement(QStringLiteral("CHNAME1"), QStringLiteral("Pump A"), QString());
    header->setDescriptionText(QStringLiteral("Pump A"));
    EXPECT_EQ(rows(header, 0), "|      Pump A||Pump A|;");
}

// A measurement loaded from a stored result gives the rows it gave before its save, with limits
// and without: its loaded indent is the views', the rows indent it themselves. Printed later
// from the stored document, a report stood six blanks further in than the run's own.
TEST_F(ReportRows, ALoadedMeasurementGivesTheRowsItGaveBeforeItsSave) {
    auto document = orvex::XmlDocument::create();
    for (bool withLimits : {false, true}) {
        if (withLimits) useStandards({iso});
        auto original = averageFlow();
        original->setDescriptionText(QStringLiteral("   Average flow"));
        auto element = original->Save(document);
        ASSERT_TRUE(element);
        const QString before = rows(original);
        auto loaded = std::make_shared<CMeasurement>();
        loaded->Load(element, nullptr);
        EXPECT_EQ(loaded->DescriptionText().toStdString(), "         Average flow")
            << "the views' indent stays";
        EXPECT_EQ(rows(loaded).toStdString(), before.toStdString()) << (withLimits ? "with limits" : "plain");
    }
}

TEST_F(ReportRows, RowsWithOneAndTwoStandards) {
    useStandards({iso});
    EXPECT_EQ(rows(averageFlow()), "|      Average flow|500.00|499.87|ml/h|625.00|375.00|ISO;");
    useStandards({iso, house});
    EXPECT_EQ(rows(averageFlow()),
              "|      Average flow|500.00|499.87|ml/h|625.00|375.00|ISO;|||||550.00|450.00|House;");
    // The second standard alone: the first standard that matches gives the full row.
    useStandards({iso, house});
    auto volume = makeMeasurement(QStringLiteral("VOL1Pump A"), 19.95f, QStringLiteral("ml"),
                                  QStringLiteral("# ##0.00"));
    volume->setPresetValue(20);
    EXPECT_EQ(rows(volume), "|      Row VOL1Pump A|20.00|19.95|ml|||ISO;");
    useStandards({house, iso});
    EXPECT_EQ(rows(volume), "|      Row VOL1Pump A|20.00|19.95|ml|||ISO;");
    // No standard limits it: left out of the table.
    auto minimum = makeMeasurement(QStringLiteral("MIFR1Pump A"), 480.0f);
    EXPECT_EQ(rows(minimum), "");
}

// A limit is rounded once: the report table's cells say what the limit texts of the result view
// and of the run's "failed:" line say (the table printed 28.42 where the line said 28.43).
TEST_F(ReportRows, LimitsPrintAsTheLimitTextsSayThem) {
    for (float preset : {22.74f, 11.37f, 0.1f, 33.3f, 56.85f, 100.0f, 7.77f}) {
        useStandards({iso});
        auto m = makeMeasurement(QStringLiteral("MAVGFR1Pump A"), preset, QStringLiteral("ml/h"),
                                 QStringLiteral("# ##0.00"));
        m->setDescriptionText(QStringLiteral("Average flow"));
        m->setPresetValue(preset);
        const QString high = m->GetLimitValue(iso, orvex::elvHigh, 3).toString().trimmed();
        const QString low = m->GetLimitValue(iso, orvex::elvLow, 3).toString().trimmed();
        const QStringList cells = rows(m).chopped(1).split(QLatin1Char('|'));
        ASSERT_EQ(cells.size(), 8) << preset;
        EXPECT_EQ(cells[5], high) << preset;
        EXPECT_EQ(cells[6], low) << preset;
    }
}

// A value printed with more places than its row's to show it apart from its limit has its limits
// beside it at those places, in the run's report and in one printed from the stored document
// (whose format holds the places: the reopened row printed 0.107 under limits of 0.11 and 0.10).
// Limits with more places than the row prints print as set, and the row's value and preset with
// them, passed or failed: at the row's places the band judged, 0.095 to 0.105, read "0.10 to
// 0.11" beside a passed 0.10 and a failed 0.09.
TEST_F(ReportRows, LimitsPrintAtTheValuesPlaces) {
    const auto set =
        makeStandard(QStringLiteral("Set"), {makeLimit(QStringLiteral("MAVGFR"), 0.105f, 0.095f)});
    useStandards({set});
    auto document = orvex::XmlDocument::create();
    struct Case {
        const char* what;
        Variant value;
        const char* format;
        const char* printed;
    } cases[] = {
        {"failed above, judged in the run", 0.107f, "# ##0.00", "0.107"},
        {"failed above, reopened from its stored text", "0.107", "# ##0.000", "0.107"},
        {"passed", 0.1f, "# ##0.00", "0.100"},
        {"failed below", 0.094f, "# ##0.00", "0.094"},
    };
    for (const auto& c : cases) {
        auto m = makeMeasurement(QStringLiteral("MAVGFR1Pump A"), c.value, QStringLiteral("ml/h"),
                                 QString::fromLatin1(c.format));
        m->setDescriptionText(QStringLiteral("Average flow"));
        m->setPresetValue(0.1f);
        m->setExtraPlaces(m->ExtraPlacesFor(*set));
        const QString row = rows(m);
        const QStringList cells = row.chopped(1).split(QLatin1Char('|'));
        ASSERT_EQ(cells.size(), 8) << c.what;
        EXPECT_EQ(cells[2], "0.100") << c.what;
        EXPECT_EQ(cells[3], c.printed) << c.what;
        EXPECT_EQ(cells[5], "0.105") << c.what;
        EXPECT_EQ(cells[6], "0.095") << c.what;
        // Stored and reopened, the row prints as the run printed it.
        auto loaded = std::make_shared<CMeasurement>();
        loaded->Load(m->Save(document), nullptr);
        EXPECT_EQ(loaded->ValueFormat(), "# ##0.000") << c.what;
        EXPECT_EQ(rows(loaded), row) << c.what;
    }
}

TEST_F(ReportRows, SpecialRows) {
    auto pressure =
        makeStandard(QStringLiteral("Occl"), {makeLimit(QStringLiteral("PKPR"), {}, 0.0f, {}, "mmHg"),
                                              makeLimit(QStringLiteral("TIMPEAK"), 300.0f, {})});
    useStandards({pressure});
    struct Case {
        const char* key;
        Variant value;
        const char* expected;
    } cases[] = {
        // A low limit of exactly 0 is a limit; a side no limit takes part on stays empty.
        {"PKPR1", 512.0f, "|      Row PKPR1||512|mmHg||0.00|Occl;"},
        {"TIMPEAK1", "00:04:10", "|      Row TIMPEAK1||00:04:10|mmHg|00:05:00||Occl;"},
        // Header and percent-error rows match as soon as the standard has a limit.
        {"CHNAME1", "Pump A", "|      Row CHNAME1|||mmHg|||;"},
        {"OERR1", 1.5f, "|      Row OERR1||1.5|mmHg|||Occl;"},
        // Bolus rows are always printed, without a preset.
        {"MEB-D1", "00:00:12", "|      Row MEB-D1||00:00:12|mmHg|||;"},
        {"MEBN1", 3, "|      Row MEBN1||3|mmHg|||;"},
        // So are a PCA channel's verdict rows, which no limit judges: a bolus in the lockout and
        // what followed each demand, failed or passed (a failed test's table shows what failed it).
        {"BolusLock1", Variant(), "|      Row BolusLock1|||mmHg|||;"},
        {"DemandUnanswered1_2", Variant(), "|      Row DemandUnanswered1_2|||mmHg|||;"},
        {"DemandInLockout1_1", Variant(), "|      Row DemandInLockout1_1|||mmHg|||;"},
        // A document stored before kept the demand's second as the row's value: it is no
        // figure, and prints nothing ("... found as no bolus 150").
        {"DemandUnanswered1_3", 150, "|      Row DemandUnanswered1_3|||mmHg|||;"},
        {"DemandInLockout1_4", 54, "|      Row DemandInLockout1_4|||mmHg|||;"},
    };
    for (const auto& c : cases) {
        auto m = makeMeasurement(QString::fromLatin1(c.key), c.value, QStringLiteral("mmHg"));
        m->setPresetValue(100);
        EXPECT_EQ(rows(m), QString::fromLatin1(c.expected)) << c.key;
    }
}

TEST_F(ReportRows, ATestWithoutStandardsDoesNotPrintThoseOfTheTestBefore) {
    auto withStandards = std::make_shared<CLimitData>();
    auto without = std::make_shared<CLimitData>();
    withStandards->CreateStandard(QStringLiteral("ISO"), QStringLiteral("ISO"));
    withStandards->Standards()->Items()[0]->AddLimit(
        makeLimit(QStringLiteral("MAVGFR"), 25.0f, -25.0f, "X+(X*Y%)"));
    withStandards->PrintReport(nullptr, nullptr);
    ASSERT_EQ(MUtils::maStandards.size(), 2u);
    EXPECT_EQ(rows(averageFlow()), "|      Average flow|500.00|499.87|ml/h|625.00|375.00|ISO;");
    without->PrintReport(nullptr, nullptr);
    EXPECT_EQ(MUtils::maStandards.size(), 1u);
    EXPECT_EQ(rows(averageFlow()), "|      Average flow|500.00|499.87|ml/h;");
}
