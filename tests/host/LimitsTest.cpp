/*
 * Checks how limits are calculated, how measurements are judged against them and how they are
 * stored. A LimitExpression combines a preset X with a limit value Y, a Limit applies it to its
 * high and low side, a Standard groups limits, and Standards asks which of its members a
 * measurement fails. Small helpers build limits and standards, and two fake measurements stand for
 * the two ways of judging: by the host or by the measurement itself. The remaining tests cover
 * saving to XML, loading damaged XML and cloning.
 */
#include "HostErrorOf.h"
#include "host/HostError.h"
#include "host/HostErrorCodes.h"
#include "host/IMeasurement.h"
#include "host/IMeasurement2.h"
#include "host/Limit.h"
#include "host/LimitExpression.h"
#include "host/ProgressLog.h"
#include "host/Standard.h"
#include "host/Standards.h"
#include "host/XmlDocument.h"
#include "host/XmlElement.h"

#include <gtest/gtest.h>

using namespace orvex;

namespace {
// Builds a limit with either side optional. A side given as nullopt is left unset, which is not
// the same as 0. The expression is set at index 0 alone and still serves the low side, as the
// Calculate checks show.
std::shared_ptr<Limit> limit(const QString& key, const QString& unit, std::optional<float> high,
                             std::optional<float> low, const QString& expression) {
    auto l = std::make_shared<Limit>();
    l->Initialize(key, unit, "", "");
    if (high)
        l->SetValue(0, *high);
    if (low)
        l->SetValue(1, *low);
    l->SetExpression(0, expression);
    return l;
}

std::shared_ptr<Standard> standard(const QString& alpha, const QString& complete,
                                   std::initializer_list<std::shared_ptr<Limit>> limits) {
    auto s = std::make_shared<Standard>();
    s->Initialize(alpha, complete, 1);
    for (const auto& l : limits)
        s->AddLimit(l);
    return s;
}

// A measurement that leaves the judgement to the host.
class PlainMeasurement : public IMeasurement {
public:
    // The one key answers for both Key and LimitKey, so the cases below steer the matching of
    // limits through it.
    PlainMeasurement(QString key, Variant value, Variant preset)
        : m_key(std::move(key)), m_value(std::move(value)), m_preset(std::move(preset)) {}
    QString Description() const override { return {}; }
    QString Key() const override { return m_key; }
    QString LimitKey() const override { return m_key; }
    long Status() const override { return 0; }
    QString Unit() const override { return {}; }
    Variant Value() const override { return m_value; }
    Variant PresetValue() const override { return m_preset; }
    long ValueType() const override { return 1; }
    QString ValueFormat() const override { return {}; }
    QString Flags() const override { return {}; }
    QString ToolTipText() const override { return {}; }
    void Load(const std::shared_ptr<IXmlElement>&, const std::shared_ptr<IProgressLog>&) override {}
    std::shared_ptr<IXmlElement> Save(const std::shared_ptr<IXmlDocument>&) override { return nullptr; }

private:
    QString m_key;
    Variant m_value;
    Variant m_preset;
};

// A measurement that judges itself: the host must ask it.
class SelfJudgingMeasurement : public PlainMeasurement, public IMeasurement2 {
public:
    // Value and preset stay empty, so the host has nothing to compare and a failure can only come
    // from ValidateLimits.
    explicit SelfJudgingMeasurement(QString failOn) : PlainMeasurement("X1", Variant(), Variant()), m_failOn(failOn) {}
    Variant GetLimitValue(const std::shared_ptr<IStandard>&, int, int) override { return {}; }
    Variant GetResultValue(int) override { return {}; }
    bool SupportsLimit(int) override { return true; }
    float CalculateLimitValue(const std::shared_ptr<ILimit>&, int) override { return 0; }
    // A result of 2 makes FindFailed list the standard and 0 leaves it out. The counter shows how
    // often the host asked.
    long ValidateLimits(const std::shared_ptr<IStandard>& s) override {
        ++asked;
        return s->AlphaName() == m_failOn ? 2 : 0;
    }
    int asked = 0;

private:
    QString m_failOn;
};
} // namespace

// Y% means a hundredth of Y, so X+(X*Y%) at 500 and 25 is 500 + 500 * 0.25 = 625, and at -25 it is
// 375. Letter case and blanks do not matter.
TEST(LimitExpression, EvaluatesWithThePresetAsXAndTheValueAsY) {
    struct Case {
        const char* expression;
        double x, y, expected;
    } cases[] = {
        {"X+(X*Y%)", 500, 25, 625},  {"X+(X*Y%)", 500, -25, 375}, {"X+Y", 500, 25, 525},
        {"X+Y", 500, -25, 475},      {"Y", 500, 25, 25},          {"Y", 500, -25, -25},
        {"", 500, 25, 25},           {"x + ( x * y % )", 200, 10, 220}, {"(X-Y)/2", 10, 4, 3},
        {"-Y", 1, 2, -2},            {"X*1.5", 2, 0, 3},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(LimitExpression::evaluate(c.expression, c.x, c.y), c.expected) << c.expression;
    // A missing operand, an unknown name, unbalanced brackets, a division by zero, a malformed
    // number and a missing operator share one error code. An expression that was accepted would
    // give 0 here and fail the check.
    for (const char* bad : {"X+", "Z", "(X", "X)", "X/0", "1..2", "X Y"})
        EXPECT_EQ(hostErrorOf([&] { LimitExpression::evaluate(bad, 1, 1); }), hosterr::BadLimitExpression) << bad;
}

TEST(Limit, CalculatesBothSidesAtThePreset) {
    auto flow = limit("MAVGFR", "ml/h", 25, -25, "X+(X*Y%)");
    EXPECT_FLOAT_EQ(flow->Calculate(500, 0), 625);
    EXPECT_FLOAT_EQ(flow->Calculate(500, 1), 375);
    // A percentage limit shrinks with its preset: at 0 the result is 0 + 0 * 25% = 0.
    EXPECT_FLOAT_EQ(flow->Calculate(0, 0), 0);
    auto onlyLow = limit("MIFR", "ml/h", std::nullopt, -25, "X+(X*Y%)");
    EXPECT_FALSE(onlyLow->HasValue(0));
    // An unset side also calculates to 0, so HasValue is what tells it from a real limit of 0.
    EXPECT_FLOAT_EQ(onlyLow->Calculate(500, 0), 0);
    EXPECT_FLOAT_EQ(onlyLow->Calculate(500, 1), 375);
    // Sides are 0 and 1; another index throws instead of reading as unset.
    EXPECT_THROW(onlyLow->Value(2), RuntimeError);
    EXPECT_EQ(hostErrorOf([&] { onlyLow->SetExpression(0, "X+"); }), hosterr::BadLimitExpression);
    // The refused expression has not replaced the earlier one.
    EXPECT_EQ(onlyLow->Expression(0), "X+(X*Y%)");
    onlyLow->ClearValue(1);
    EXPECT_FALSE(onlyLow->HasValue(1));
}

// A limit applies when the measurement's limit key begins with the limit's key, so MAVGFR covers
// "MAVGFR1Ch 1". At a preset of 500, ISO allows 375 to 625 and Strict 495 to 505: 510 fails Strict
// alone, 700.5 fails both, and 505 lies on the edge and passes. Values may come as texts,
// including times: 00:05:00 is 300 seconds and exceeds 240. A measurement without a matching limit
// fails nothing.
TEST(Standards, FindFailedReturnsTheFailingStandards) {
    Standards standards;
    standards.Add(standard("ISO", "IEC 60601-2-24", {limit("MAVGFR", "ml/h", 25, -25, "X+(X*Y%)")}));
    standards.Add(standard("Strict", "In-house", {limit("MAVGFR", "ml/h", 1, -1, "X+(X*Y%)"),
                                                  limit("TIMPEAK", "hh:mm:ss", 240, std::nullopt, "")}));
    struct Case {
        const char* key;
        Variant value;
        Variant preset;
        QStringList failed;
    } cases[] = {
        {"MAVGFR1Ch 1", Variant(510.0), Variant(500.0f), {"Strict"}},
        {"MAVGFR1Ch 1", Variant("700.5"), Variant(500.0f), {"ISO", "Strict"}},
        {"MAVGFR1Ch 1", Variant(499.0), Variant(500.0f), {}},
        {"MAVGFR1Ch 1", Variant(505.0), Variant(500.0f), {}},   // on the limit passes
        {"mavgfr1Ch 1", Variant(700.0), Variant(500.0f), {}},   // keys begin case-sensitively
        {"TIMPEAK2Ch 2", Variant("00:05:00"), Variant(), {"Strict"}},
        {"TIMPEAK2Ch 2", Variant("00:04:00"), Variant(), {}},
        {"VOL1Ch 1", Variant(1e6), Variant(1.0f), {}},
    };
    for (const auto& c : cases) {
        auto m = std::make_shared<PlainMeasurement>(c.key, c.value, c.preset);
        auto failed = standards.FindFailed(m, nullptr);
        QStringList names;
        // When no standard fails, the result is null and not an empty collection, so callers must
        // test it before use.
        if (failed)
            for (const auto& s : failed->Items())
                names << s->AlphaName();
        EXPECT_EQ(names, c.failed) << c.key << " " << c.value.toString().toStdString();
        if (c.failed.isEmpty()) {
            EXPECT_EQ(failed, nullptr);
        }
    }

    // Only the selected standards are checked.
    Standards selected;
    // The selection works by the standards' names: this ISO has no limits of its own, and 510
    // breaks only Strict, which is not selected. A null selection means every standard, an empty
    // one means none.
    selected.Add(standard("ISO", "IEC 60601-2-24", {}));
    auto m = std::make_shared<PlainMeasurement>("MAVGFR1", Variant(510.0), Variant(500.0f));
    auto selectedPtr = std::make_shared<Standards>(selected);
    EXPECT_EQ(standards.FindFailed(m, selectedPtr), nullptr);
    EXPECT_EQ(standards.FindFailed(m, std::make_shared<Standards>()), nullptr);

    // A measurement that judges itself is asked, once per standard.
    auto self = std::make_shared<SelfJudgingMeasurement>("ISO");
    auto failed = standards.FindFailed(self, nullptr);
    ASSERT_TRUE(failed);
    ASSERT_EQ(failed->Count(), 1);
    EXPECT_EQ(failed->Items()[0]->AlphaName(), "ISO");
    // Neither standard has a limit for X1, yet both are put to the measurement: its own judgement
    // does not depend on a matching limit.
    EXPECT_EQ(self->asked, 2);
}

// The XML is turned into text and parsed again, so escaping counts as well as structure: the "&"
// in a complete name has to come back unchanged.
TEST(Standards, XmlRoundTripKeepsNamesLimitsSidesAndValues) {
    Standards standards;
    standards.Add(standard("ISO", "IEC 60601-2-24",
                           {limit("MAVGFR", "ml/h", 25, -25, "X+(X*Y%)"), limit("MIFR", "ml/h", std::nullopt, -25, "X+(X*Y%)"),
                            limit("VOL", "ml", std::nullopt, std::nullopt, "")}));
    standards.Add(standard("Occl", "Occlusion & more", {limit("PKPR", "kPa", 39.99672f, std::nullopt, "")}));

    auto doc = XmlDocument::create();
    auto element = standards.Save(doc);
    // The caller names the element that Save returns and makes it the root; until then the
    // document's text would not contain it.
    element->SetTagName("ExpectedResult");
    doc->setDocumentElement(element);
    auto reread = XmlDocument::parse(doc->xml());

    Standards loaded;
    auto log = std::make_shared<ProgressLog>();
    loaded.Load(reread->documentElement(), log);
    EXPECT_TRUE(log->entries().empty());
    ASSERT_EQ(loaded.Count(), 2);
    auto iso = loaded.Find(0, "ISO", "IEC 60601-2-24");
    ASSERT_TRUE(iso);
    ASSERT_EQ(iso->Limits().size(), 3u);
    EXPECT_EQ(iso->Limits()[0]->Key(), "MAVGFR");
    EXPECT_EQ(iso->Limits()[0]->Expression(0), "X+(X*Y%)");
    EXPECT_FLOAT_EQ(iso->Limits()[0]->Value(1), -25);
    // An unset side must be read back as unset. If it came back as 0, it would turn into a limit
    // that measurements could fail.
    EXPECT_FALSE(iso->Limits()[1]->HasValue(0));
    EXPECT_TRUE(iso->Limits()[1]->HasValue(1));
    EXPECT_FALSE(iso->Limits()[2]->HasValue(0));
    EXPECT_FALSE(iso->Limits()[2]->HasValue(1));
    auto occl = loaded.Find(0, "Occl", "");
    ASSERT_TRUE(occl);
    EXPECT_EQ(occl->CompleteName(), "Occlusion & more");
    // Compared with plain equality on purpose: the stored text needs enough digits to restore the
    // same float, not just a near one.
    EXPECT_EQ(occl->Limits()[0]->Value(0), 39.99672f); // exactly the single-precision value
    // The short name alone does not decide: ISO exists, but under another complete name.
    EXPECT_EQ(loaded.Find(0, "ISO", "Other"), nullptr);
}

// Four entries are expected in the log: the High that is no number, the broken expression and the
// two unknown elements. A limit with one bad attribute is dropped whole, so MIFR goes despite its
// readable Low, and loading carries on to VOL.
TEST(Standards, LoadSkipsWhatItCannotReadAndSaysSo) {
    auto doc = XmlDocument::parse(
        "<ExpectedResult><Standard AlphaName=\"A\" CompleteName=\"B\">"
        "<Limit Key=\"MAVGFR\" High=\"abc\"/><Limit Key=\"MIFR\" Expression=\"X+\" Low=\"1\"/>"
        "<Limit Key=\"VOL\" High=\"10\"/><Other/></Standard><Junk/></ExpectedResult>");
    Standards loaded;
    // Loading replaces the content, so this standard has to be gone afterwards.
    loaded.Add(standard("Old", "", {}));
    auto log = std::make_shared<ProgressLog>();
    loaded.Load(doc->documentElement(), log);
    ASSERT_EQ(loaded.Count(), 1);
    ASSERT_EQ(loaded.Items()[0]->Limits().size(), 1u);
    EXPECT_EQ(loaded.Items()[0]->Limits()[0]->Key(), "VOL");
    EXPECT_EQ(log->entries().size(), 4u);
    // A null element is accepted and leaves the collection empty, not as it was.
    loaded.Load(nullptr, log);
    EXPECT_EQ(loaded.Count(), 0);
}

// The clone reaches down to the single limits: changing the value and unit of the source limit, or
// clearing the source collection, must not show in the copy.
TEST(Standards, CloneIsIndependent) {
    Standards standards;
    auto l = limit("PKPR", "mmHg", 300, std::nullopt, "");
    standards.Add(standard("S", "", {l}));
    auto copy = standards.Clone();
    l->SetValue(0, 1);
    l->SetUnit("kPa");
    auto copied = copy->Items()[0]->Limits()[0];
    EXPECT_FLOAT_EQ(copied->Value(0), 300);
    EXPECT_EQ(copied->Unit(), "mmHg");
    standards.Clear();
    EXPECT_EQ(copy->Count(), 1);
}
