// The limit data of a test: its default standards per test type, the "ExpectedResult" element,
// the conversion of the peak-pressure limits, the report's standards, the judgement, and the
// pressure unit a limit-editor edit writes back into the occlusion configuration.
#include "host/BaseTestElement.h"
#include "host/HostError.h"
#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/ILimitView.h"
#include "host/IStandards.h"
#include "host/IXmlElement.h"
#include "host/XmlDocument.h"
#include "plugin/foundation/CLimitData.h"
#include "plugin/foundation/MLimitUtils.h"
#include "plugin/foundation/MUtils.h"
#include "tests/plugin/LimitsFixtures.h"
#include "tests/support/CoreAppEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cmath>

using namespace limitstest;
namespace MUtils = OrvexQuelo4::MUtils;
using orvex::Variant;

namespace {

// A test element of the host with a configuration that keeps a pressure unit, and its limit data.
struct LimitDataFixture : ::testing::Test {
    // The report's standards live in a global list that outlasts a single test, so they are
    // emptied here; otherwise one test's standards would still be there when the next one starts.
    void TearDown() override { MUtils::maStandards.clear(); }

    // Builds the chain a limit data needs: an element with its test id, then the configuration
    // with the pressure unit, then the limit data, tied to the element last. The unit codes seen
    // in these tests are 1 for mmHg, 2 for kPa and 3 for psi. Each call replaces both fixture
    // members, so limit data from an earlier call loses its owner unless the test keeps that
    // element alive itself.
    std::shared_ptr<CLimitData> limitsOf(long testId, int pressureUnit = 1) {
        element = std::make_shared<orvex::BaseTestElement>();
        element->Initialize(QStringLiteral("Quelo4"), testId, testId);
        configuration = std::make_shared<UnitConfiguration>(pressureUnit);
        element->SetConfiguration(configuration);
        auto limits = std::make_shared<CLimitData>();
        element->SetLimits(limits);
        limits->Initialize(element);
        return limits;
    }

    // The fixture must hold the element strongly, because the limit data refers to it only weakly.
    std::shared_ptr<orvex::BaseTestElement> element;
    std::shared_ptr<UnitConfiguration> configuration;
};

// One expected limit. An empty optional means the side must be unused, which is different from a
// side set to 0.
struct Expected {
    const char* key;
    const char* unit;
    std::optional<float> high, low;
    const char* expression;
};

// Compares a standard's limits one by one, so their order counts as well as their content. Side 0
// is the high limit and side 1 the low one; the expression is checked on side 0 only.
void expectLimits(const std::shared_ptr<orvex::IStandard>& standard, const std::vector<Expected>& expected,
                  const char* what) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the lines after the
    // call still run.
    ASSERT_TRUE(standard) << what;
    const auto limits = standard->Limits();
    ASSERT_EQ(limits.size(), expected.size()) << what;
    for (size_t i = 0; i < limits.size(); ++i) {
        const auto& e = expected[i];
        const auto& l = limits[i];
        EXPECT_EQ(l->Key(), e.key) << what;
        EXPECT_EQ(l->Unit(), e.unit) << what << " " << e.key;
        EXPECT_EQ(l->HasValue(0), e.high.has_value()) << what << " " << e.key;
        EXPECT_EQ(l->HasValue(1), e.low.has_value()) << what << " " << e.key;
        if (e.high) {
            // The value is read only when the side is expected to be in use, and is compared
            // exactly; whole numbers such as 25 and -25 have exact float forms.
            EXPECT_EQ(l->Value(0), *e.high) << what << " " << e.key;
        }
        if (e.low) {
            EXPECT_EQ(l->Value(1), *e.low) << what << " " << e.key;
        }
        EXPECT_EQ(l->Expression(0), e.expression) << what << " " << e.key;
    }
}

// Finds a limit by key in the standard at the given index. Standards must exist and the index must
// be in range, as neither is checked. An unknown key gives null, which the callers dereference at
// once, so they must ask for a key their test type has.
std::shared_ptr<orvex::ILimit> limitOf(const std::shared_ptr<CLimitData>& limits, int standard,
                                       const QString& key) {
    for (const auto& l : limits->Standards()->Items()[static_cast<size_t>(standard)]->Limits())
        if (l->Key() == key) return l;
    return nullptr;
}

} // namespace

TEST_F(LimitDataFixture, NewLimitData) {
    // Three entries are put in first so that the constructor's effect shows: it cuts the global
    // list down to a single null entry.
    MUtils::maStandards.assign(3, nullptr);
    CLimitData limits;
    EXPECT_EQ(MUtils::maStandards.size(), 1u);
    EXPECT_EQ(MUtils::maStandards[0], nullptr);
    EXPECT_EQ(limits.Standards(), nullptr);
    EXPECT_EQ(limits.Owner(), nullptr);
    EXPECT_TRUE(limits.HasDialog());
    EXPECT_EQ(limits.Description(), "");
    // No failed standard is told by a null result, not by an empty collection.
    EXPECT_EQ(limits.FindFailedStandards(makeMeasurement("VOL1", 1.0f), nullptr), nullptr);
    EXPECT_EQ(limits.Save(orvex::XmlDocument::create()), nullptr);
    // A clone is made even when there are no standards to copy.
    EXPECT_EQ(limits.Clone()->Standards(), nullptr);
}

TEST_F(LimitDataFixture, DefaultStandardOfEachTestType) {
    const char* percent = "X+(X*Y%)";
    // The limits are listed in the order the standard must hold them. A flow limit in percent may
    // use one side only: MIFR has just a low side and MAFR just a high one. MEBTV carries the
    // percent expression with neither side in use. Test ids 0 and 500 still get a standard, but an
    // empty one.
    struct Case {
        long testId;
        int pressureUnit;
        std::vector<Expected> limits;
    } cases[] = {
        {100,
         1,
         {{"MAVGFR", "ml/h", 25.0f, -25.0f, percent},
          {"MIFR", "ml/h", {}, -25.0f, percent},
          {"MAFR", "ml/h", 25.0f, {}, percent},
          {"VOL", "ml", {}, {}, ""}}},
        {200, 3, {{"PKPR", "psi", {}, {}, ""}, {"TIMPEAK", "hh:mm:ss", {}, {}, ""}}},
        {200, 2, {{"PKPR", "kPa", {}, {}, ""}, {"TIMPEAK", "hh:mm:ss", {}, {}, ""}}},
        {300,
         1,
         {{"DPFR", "ml/h", 25.0f, -25.0f, percent},
          {"DSFR", "ml/h", 25.0f, -25.0f, percent},
          {"DPVOL", "ml", {}, {}, ""},
          {"DSVOL", "ml", {}, {}, ""}}},
        {400,
         1,
         {{"MEBFR", "ml/h", 25.0f, -25.0f, percent},
          {"MEBTV", "ml", {}, {}, percent},
          {"MEBAVFR", "ml/h", {}, {}, ""},
          {"MEBD", "hh:mm:ss", {}, {}, ""},
          {"MEBV", "ml", {}, {}, ""}}},
        {0, 1, {}},
        {500, 1, {}},
    };
    for (const auto& c : cases) {
        auto limits = limitsOf(c.testId, c.pressureUnit);
        auto first = limits->CreateStandard(QStringLiteral("ISO"), QStringLiteral("IEC 60601-2-24"));
        // The first standard is checked only after this second one is added, which shows that
        // adding appends and leaves earlier standards as they were.
        auto second = limits->CreateStandard(QStringLiteral("House"), QString());
        const std::string what = std::to_string(c.testId);
        expectLimits(first, c.limits, what.c_str());
        EXPECT_EQ(first->AlphaName(), "ISO");
        EXPECT_EQ(first->CompleteName(), "IEC 60601-2-24");
        ASSERT_TRUE(limits->Standards());
        ASSERT_EQ(limits->Standards()->Count(), 2);
        EXPECT_EQ(limits->Standards()->Items()[1], second);
    }
    // Without an owner the standard is made, named and added, without limits.
    CLimitData orphan;
    auto standard = orphan.CreateStandard(QStringLiteral("ISO"), QStringLiteral("ISO"));
    ASSERT_TRUE(standard);
    EXPECT_TRUE(standard->Limits().empty());
    // The collection does not exist on new limit data; creating the first standard brings it into
    // being, owner or not.
    EXPECT_EQ(orphan.Standards()->Count(), 1);
}

TEST_F(LimitDataFixture, ExpectedResultElement) {
    auto limits = limitsOf(100);
    limits->CreateStandard(QStringLiteral("ISO"), QStringLiteral("IEC 60601-2-24"));
    auto document = orvex::XmlDocument::create();
    auto element = limits->Save(document);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->TagName(), "ExpectedResult");

    auto loaded = limitsOf(100);
    // The error count belongs to the whole process, so it is reset to make the check below speak
    // for this load alone.
    orvex::HostErrorService::clear();
    loaded->Load(element, nullptr);
    EXPECT_EQ(orvex::HostErrorService::errorCount(), 0);
    // The round trip must keep unused sides unused: MIFR comes back without a high side, not with
    // a high side of 0.
    expectLimits(loaded->Standards()->Items()[0],
                 {{"MAVGFR", "ml/h", 25.0f, -25.0f, "X+(X*Y%)"},
                  {"MIFR", "ml/h", {}, -25.0f, "X+(X*Y%)"},
                  {"MAFR", "ml/h", 25.0f, {}, "X+(X*Y%)"},
                  {"VOL", "ml", {}, {}, ""}},
                 "loaded");

    // Another tag is told to the host, and the standards load all the same.
    element->SetTagName(QStringLiteral("Limits"));
    auto wrongTag = limitsOf(100);
    std::vector<uint32_t> codes;
    orvex::HostErrorService::setReporter([&](const orvex::HostError& e) { codes.push_back(e.code()); });
    wrongTag->Load(element, nullptr);
    // The reporter captures a local vector by reference, so it is taken out before that vector
    // goes out of scope.
    orvex::HostErrorService::setReporter(nullptr);
    EXPECT_EQ(codes, (std::vector<uint32_t>{orvex::hosterr::BadLimitsTag}));
    ASSERT_TRUE(wrongTag->Standards());
    EXPECT_EQ(wrongTag->Standards()->Count(), 1);

    // An element without standards leaves none, and nothing is saved.
    auto empty = limitsOf(100);
    empty->CreateStandard(QStringLiteral("ISO"), QStringLiteral("ISO"));
    // Loading replaces what was there and does not merge: the standard created just above is gone
    // afterwards.
    empty->Load(document->CreateElement(QStringLiteral("ExpectedResult")), nullptr);
    EXPECT_EQ(empty->Standards(), nullptr);
    EXPECT_EQ(empty->Save(document), nullptr);
}

TEST_F(LimitDataFixture, CloneIsIndependentAndHasNoOwner) {
    auto limits = limitsOf(100);
    limits->CreateStandard(QStringLiteral("ISO"), QStringLiteral("ISO"));
    auto clone = std::dynamic_pointer_cast<CLimitData>(limits->Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->Owner(), nullptr);
    ASSERT_TRUE(clone->Standards());
    // Changing the clone's high side from 25 to 10 must leave the source at 25, so the limits
    // themselves are copied, not just the list that holds them.
    limitOf(clone, 0, "MAVGFR")->SetValue(0, 10);
    EXPECT_EQ(limitOf(limits, 0, "MAVGFR")->Value(0), 25.0f);
    // A clone has to be initialized with an element before it has an owner.
    clone->Initialize(element);
    EXPECT_EQ(clone->Owner(), element);

    // CopyCloneData takes the source's standards, or none.
    auto target = limitsOf(100);
    target->CreateStandard(QStringLiteral("Old"), QStringLiteral("Old"));
    target->CopyCloneData(std::make_shared<CLimitData>());
    EXPECT_EQ(target->Standards(), nullptr);
    target->CopyCloneData(nullptr);
    EXPECT_EQ(target->Standards(), nullptr);
    target->CopyCloneData(limits);
    ASSERT_TRUE(target->Standards());
    // The target gets a collection of its own, so later edits to it do not reach the source.
    EXPECT_NE(target->Standards(), limits->Standards());
    EXPECT_EQ(target->Standards()->Items()[0]->AlphaName(), "ISO");
    // The owner is held weakly: the element holds its limit data.
    std::weak_ptr<orvex::BaseTestElement> gone = element;
    // This is the last strong reference to the element. If the limit data held its owner strongly,
    // the two would keep each other alive and the weak pointer would not expire.
    element.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(target->Owner(), nullptr);
}

// Each limit is converted from the unit its own text names, not from one common former unit. So a
// starts as 300 mmHg and b as 40 kPa, and the first refresh to kPa changes a to 39.99672 but
// leaves b at 40.
TEST_F(LimitDataFixture, RefreshLimitsConvertsThePeakPressureLimits) {
    auto limits = limitsOf(200, 1);
    limits->CreateStandard(QStringLiteral("A"), QStringLiteral("A"));
    limits->CreateStandard(QStringLiteral("B"), QStringLiteral("B"));
    auto a = limitOf(limits, 0, "PKPR");
    auto b = limitOf(limits, 1, "PKPR");
    auto time = limitOf(limits, 0, "TIMPEAK");
    a->SetValue(0, 300);
    b->SetUnit(QStringLiteral("kPa"));
    b->SetValue(0, 40);
    // The time limit gets the same number as the pressure limit, so a conversion that ignored the
    // key would show.
    time->SetValue(0, 300);

    // Psi comes twice in a row because a refresh to the unit already in use must change nothing.
    // The last step returns to mmHg, where 40 kPa becomes 300.0246.
    struct Step {
        int unit;
        const char* unitText;
        float a, b;
    } steps[] = {
        {2, "kPa", 39.99672f, 40.0f},
        {3, "psi", 5.801036f, 5.801512f},
        {3, "psi", 5.801036f, 5.801512f},
        {1, "mmHg", 300.0f, 300.0246f},
    };
    for (const auto& s : steps) {
        limits->RefreshLimits(s.unit);
        EXPECT_EQ(a->Unit(), s.unitText);
        EXPECT_EQ(b->Unit(), s.unitText);
        // The tolerance is relative, about one or two rounding steps of a float, since the values
        // pass through several conversions.
        EXPECT_NEAR(a->Value(0), s.a, std::fabs(s.a) * 2e-7) << s.unitText;
        EXPECT_NEAR(b->Value(0), s.b, std::fabs(s.b) * 2e-7) << s.unitText;
        // A side not in use stays so; other keys are never touched.
        EXPECT_FALSE(a->HasValue(1));
        EXPECT_EQ(time->Unit(), "hh:mm:ss");
        EXPECT_EQ(time->Value(0), 300.0f);
    }
    // The exact single-precision results.
    limits->RefreshLimits(2);
    // The expected product is formed in double and rounded to float once, so arithmetic done
    // wholly in float could miss this exact comparison.
    EXPECT_EQ(a->Value(0), static_cast<float>(300 * 0.1333224));
    // An unknown unit empties the unit text and takes the values back to mmHg.
    limits->RefreshLimits(4);
    EXPECT_EQ(a->Unit(), "");
    EXPECT_NEAR(a->Value(0), 300.0f, 1e-4);

    CLimitData none;
    // Without standards a refresh does nothing and does not create a collection.
    none.RefreshLimits(2);
    EXPECT_EQ(none.Standards(), nullptr);
}

TEST_F(LimitDataFixture, ReportStandards) {
    auto limits = limitsOf(100);
    for (const char* name : {"A", "B", "C"})
        limits->CreateStandard(QString::fromLatin1(name), QString::fromLatin1(name));
    limits->PrintReport(nullptr, nullptr);
    // Three standards and a closing null entry make four, in the order of the collection.
    ASSERT_EQ(MUtils::maStandards.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(MUtils::maStandards[i], limits->Standards()->Items()[i]);
    EXPECT_EQ(MUtils::maStandards[3], nullptr);
    // Constructing any limit data resets the global list, so nothing may be constructed between
    // filling the list and reading it. The list is therefore filled again below before the next
    // check.
    auto another = std::make_shared<CLimitData>();
    EXPECT_EQ(MUtils::maStandards.size(), 1u);
    // A test without standards empties the report's standards instead of keeping the last test's.
    limits->PrintReport(nullptr, nullptr);
    another->PrintReport(nullptr, nullptr);
    ASSERT_EQ(MUtils::maStandards.size(), 1u);
    EXPECT_EQ(MUtils::maStandards[0], nullptr);
}

TEST_F(LimitDataFixture, JudgementAgainstTheStandards) {
    auto limits = limitsOf(100);
    limits->CreateStandard(QStringLiteral("Wide"), QStringLiteral("Wide"));
    limits->CreateStandard(QStringLiteral("Narrow"), QStringLiteral("Narrow"));
    // With a preset of 500 the default 25 percent allows 375 to 625, while 5 percent narrows this
    // to 475 to 525. So 540 fails only the narrow standard, 500 fails none and 700 fails both.
    limitOf(limits, 1, "MAVGFR")->SetValue(0, 5);
    limitOf(limits, 1, "MAVGFR")->SetValue(1, -5);
    // The measurement's key is longer than the limit's key, yet it must still be judged against
    // MAVGFR.
    auto m = makeMeasurement(QStringLiteral("MAVGFR1Pump A"), 540.0f);
    m->setPresetValue(500);
    auto failed = limits->FindFailedStandards(m, nullptr);
    ASSERT_TRUE(failed);
    ASSERT_EQ(failed->Count(), 1);
    EXPECT_EQ(failed->Items()[0]->AlphaName(), "Narrow");
    m->setValue(500.0f);
    EXPECT_EQ(limits->FindFailedStandards(m, nullptr), nullptr);
    m->setValue(700.0f);
    EXPECT_EQ(limits->FindFailedStandards(m, nullptr)->Count(), 2);
}

// An edit takes effect in two stages: the new unit goes into the configuration during the event,
// and the standards are converted later from the event loop. Both happen only for a "Change" of a
// pressure limit, in a peak-pressure test, to a known unit that differs from the current one.
TEST_F(LimitDataFixture, EditorChangeWritesThePressureUnitBack) {
    struct Case {
        const char* what;
        long testId;
        const char* event;
        const char* key;
        const char* unit;
        int expectedUnit;
        bool converts;
    } cases[] = {
        {"peak pressure in kPa", 200, "Change", "PKPR", "kPa", 2, true},
        {"the older key", 200, "Change", "ALPR", "psi", 3, true},
        {"the current unit", 200, "Change", "PKPR", "mmHg", 1, false},
        {"not a unit", 200, "Change", "PKPR", "bar", 1, false},
        {"another limit", 200, "Change", "TIMPEAK", "kPa", 1, false},
        {"another event", 200, "UnitChanged", "PKPR", "kPa", 1, false},
        {"a flow test", 100, "Change", "PKPR", "kPa", 1, false},
    };
    for (const auto& c : cases) {
        auto limits = limitsOf(c.testId, 1);
        limits->CreateStandard(QStringLiteral("A"), QStringLiteral("A"));
        limits->CreateStandard(QStringLiteral("B"), QStringLiteral("B"));
        auto other = makeLimit(QStringLiteral("PKPR"), 300.0f, {}, {}, QStringLiteral("mmHg"));
        // This limit goes into the second standard, so the test also shows that the conversion
        // reaches beyond the first one.
        limits->Standards()->Items()[1]->AddLimit(other);
        auto edited = makeLimit(QString::fromLatin1(c.key), 300.0f, {}, {}, QString::fromLatin1(c.unit));
        limits->ControlEvent(QString::fromLatin1(c.event), {orvex::hostArg(edited)});
        EXPECT_EQ(configuration->unit, c.expectedUnit) << c.what;
        // The conversion waits until the editor's own change event has returned.
        EXPECT_EQ(other->Unit(), "mmHg") << c.what;
        // Runs the waiting conversion. Only now may the 300 mmHg limit become, for example,
        // 39.99672 kPa.
        QCoreApplication::processEvents();
        EXPECT_EQ(other->Unit(), c.converts ? QString::fromLatin1(c.unit) : QStringLiteral("mmHg")) << c.what;
        EXPECT_EQ(other->Value(0) != 300.0f, c.converts) << c.what;
        // The edited limit belongs to no standard here and already carries its new unit, so its
        // number must stay as typed.
        EXPECT_EQ(edited->Value(0), 300.0f) << c.what;
    }
    // A "Change" without a limit (a standard was added) changes nothing.
    auto limits = limitsOf(200, 1);
    limits->ControlEvent(QStringLiteral("Change"), {});
    limits->ControlEvent(QStringLiteral("Change"), {QVariant()});
    // The configuration is new from the call above, so writes made by the earlier cases do not
    // count here.
    EXPECT_EQ(configuration->writes, 0);
}

TEST(LimitUtils, EditorFormatsAndPressureUnit) {
    EXPECT_EQ(OrvexQuelo4::MLimitUtils::operationListFormat(), "<op>Y;X+Y;X+(X*Y%)</op>");
    EXPECT_EQ(OrvexQuelo4::MLimitUtils::timeDataTypeFormat(), "<datatype>4</datatype>");
    // Called without an argument, it gives the unit of code 1.
    EXPECT_EQ(OrvexQuelo4::MLimitUtils::CreatePressureUnitString(), "mmHg");
}

namespace {
// The limit editor as the registration sees it.
class RecordingLimitView : public orvex::ILimitView {
public:
    void AddMeasurement(const QString& key, const QString& caption, const QString& unit,
                        const QString& format) override {
        // Each registration is kept as one row in the order of the calls, so a whole list can be
        // compared at once.
        rows << QStringList{key, caption, unit, format};
    }
    void ReloadLimits(const std::shared_ptr<orvex::ILimitData>&) override {}
    QList<QStringList> rows;
};
} // namespace

// The format decides what the editor offers: operations for limits that may be relative, a data
// type for times, and nothing for plain values. No pressure unit is passed in, and the
// peak-pressure row comes out in mmHg.
TEST(LimitUtils, EditorRowsOfEachTestType) {
    const QString ops = "<op>Y;X+Y;X+(X*Y%)</op>";
    const QString time = "<datatype>4</datatype>";
    struct Case {
        int32_t testId;
        QList<QStringList> rows;
    } cases[] = {
        {100,
         {{"MAVGFR", "Average flow", "ml/h", ops},
          {"MIFR", "Min instant flow", "ml/h", ops},
          {"MAFR", "Max instant flow", "ml/h", ops},
          {"VOL", "Volume", "ml", ""}}},
        {200, {{"PKPR", "Peak pressure", "mmHg", ""}, {"TIMPEAK", "Time of Peak", "hh:mm:ss", time}}},
        {300,
         {{"DPFR", "Primary Flow", "ml/h", ops},
          {"DSFR", "Secondary Flow", "ml/h", ops},
          {"DPVOL", "Primary Volume", "ml", ""},
          {"DSVOL", "Secondary Volume", "ml", ""}}},
        // The editor lists the bolus duration before the bolus flow rate.
        {400,
         {{"MEBFR", "Basal flow rate:", "ml/h", ops},
          {"MEBTV", "Total volume:", "ml", ops},
          {"MEBD", "Average bolus duration", "hh:mm:ss", time},
          {"MEBAVFR", "Average bolus flow rate", "ml/h", ""},
          {"MEBV", "Average bolus volume", "ml", ""}}},
        {0, {}},
        {500, {}},
    };
    for (const auto& c : cases) {
        // A new view for each case keeps rows from piling up across test types; ids 0 and 500 must
        // leave it empty.
        RecordingLimitView view;
        OrvexQuelo4::MLimitUtils::InitializeLimitControl(&view, c.testId);
        EXPECT_EQ(view.rows, c.rows) << c.testId;
    }
    // Without a control nothing is registered, and nothing fails.
    OrvexQuelo4::MLimitUtils::InitializeLimitControl(nullptr, 100);
}
