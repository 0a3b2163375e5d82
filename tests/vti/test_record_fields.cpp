/*
 * Pins the text of decoded live records and the rule list of settings rows to the position tables
 * through which both are read by name. Raw lines go through one CChannelRun and
 * vti::RecordDecoder, the last decoded text is handed to LiveRecordFields, and each field name is
 * looked up for the case's test type. The second test takes no record: it walks the test type ids
 * and compares the kind of each rule field with the name that points at it. A change to the order
 * or number of fields therefore has to be made in the decoder or rule and in the tables together.
 */
#include "RecordText.h"
#include "common/LiveRecordFields.h"
#include "common/SettingsRow.h"
#include "vti/CChannelRun.h"
#include "vti/decode/LiveRecord.h"
#include "vti/decode/RecordDecoder.h"
#include "vti/decode/SettingsRowRule.h"

#include <gtest/gtest.h>
#include <map>

using orvex::LiveRecordFields;
using orvex::RecordField;
using orvex::RowField;

namespace {

struct RecordCase {
    const char* name;
    int64_t testId;
    std::vector<QString> lines; // decoded in order; the last record is read
    // A name missing from this map is an expectation too: the test type must have no position for
    // it. An empty string says something else, that the field exists and holds nothing, as Unit
    // does for Occlusion.
    std::map<RecordField, const char*> named;
};

// One second (256 ticks) and 1 mL (10000 units). Dual Flow after its primary phase: 10 mL/h for
// four samples 36 s apart, then 50 mL/h (the primary end is found at the rise).
std::vector<QString> dualFlowPastPrimary() {
    std::vector<QString> lines;
    uint32_t volume = 0;
    for (uint32_t k = 1; k <= 6; ++k) {
        // The volume is cumulative, not per sample: 1000, 2000, 3000, 4000, 9000, 14000 units. A
        // step of 1000 units is 0.1 mL in 36 s, so 10 mL/h, and a step of 5000 is 50 mL/h. The
        // last record thus stands at 1.40 mL and 6 * 36 = 216 s, the figures the case expects.
        volume += k <= 4 ? 1000 : 5000;
        lines.push_back(recordText(0, 'D', k * 9216, volume, 0));
    }
    return lines;
}

// The single-line cases use tick 0x100 (256, one second) and volume 0x2710 (10000 units, 1 mL), so
// 1 mL in one second gives the expected rate of 3600 mL/h.
const RecordCase kRecords[] = {
    {"Flow",
     100,
     {recordText(0, 'F', 0x100, 0x2710, 5)},
     {{RecordField::Pressure, "5"},
      {RecordField::AverageRate, "3600.000"},
      {RecordField::Volume, "1.00"},
      {RecordField::Unit, "m"},
      {RecordField::Elapsed, "00:00:01"},
      {RecordField::InstantRate, "3600"}}},
    {"Occlusion",
     200,
     {recordText(0, 'O', 0x100, 0x2710, 300)},
     {{RecordField::PeakPressure, "0"},
      {RecordField::PeakTime, "00:00:00"},
      {RecordField::Pressure, "300"},
      {RecordField::Unit, ""},
      {RecordField::Elapsed, "00:00:01"}}},
    {"DualFlowPrimary",
     300,
     {recordText(0, 'D', 0x100, 0x2710, 5)},
     {{RecordField::Pressure, "5"},
      {RecordField::RateAfterPrimary, ""},
      {RecordField::VolumeAfterPrimary, ""},
      {RecordField::Unit, "m"},
      {RecordField::Elapsed, "00:00:01"},
      {RecordField::PrimaryRate, "3600.000"},
      {RecordField::PrimaryVolume, "1.00"},
      {RecordField::PhaseRate, "3600.000"},
      {RecordField::Volume, "1.00"},
      {RecordField::PrimaryPhase, "True"},
      {RecordField::InstantRate, "3600"},
      {RecordField::ExactVolume, "1"},
      {RecordField::LastSampleSeconds, "1"}}},
    {"DualFlowAfterPrimary",
     300,
     dualFlowPastPrimary(),
     {{RecordField::Pressure, "0"},
      {RecordField::RateAfterPrimary, "50"},
      {RecordField::VolumeAfterPrimary, "1.40"},
      {RecordField::Unit, "m"},
      {RecordField::Elapsed, "00:03:36"},
      {RecordField::PrimaryRate, "0"},
      {RecordField::PrimaryVolume, "0"},
      {RecordField::PhaseRate, "50"},
      {RecordField::Volume, "1.40"},
      {RecordField::PrimaryPhase, "False"},
      {RecordField::InstantRate, "50"},
      {RecordField::ExactVolume, "1.4"},
      {RecordField::LastSampleSeconds, "216"}}},
    {"Pca",
     400,
     {recordText(0, 'P', 0x100, 0x2710, 5)},
     {{RecordField::Pressure, "5"},
      {RecordField::AverageRate, "3600.000"},
      {RecordField::Volume, "1.00"},
      {RecordField::Unit, "m"},
      {RecordField::Elapsed, "00:00:01"},
      {RecordField::BolusText, "^^0^^0"},
      {RecordField::InstantRate, "3600"},
      {RecordField::LastSampleSeconds, "1"},
      {RecordField::ExactVolume, "1"},
      {RecordField::BolusStartSeconds, ""}}},
};

class DecodedRecord : public ::testing::TestWithParam<RecordCase> {};

} // namespace

// The record builder and the readers share one table of positions: a record of each type, read
// by name, gives each field the builder meant, and has no field the table does not name.
TEST_P(DecodedRecord, EveryNamedFieldHoldsWhatTheBuilderWroteThere) {
    const RecordCase& c = GetParam();
    // One run takes all lines of a case, so the sixth Dual Flow record is decoded against the
    // state left by the five before it.
    CChannelRun run;
    QString unit = QStringLiteral("m");
    const QString testId = QString::number(c.testId);
    QString text;
    for (const QString& line : c.lines) {
        vti::RecordDecoder::Context ctx{testId, &unit, 10, 50, 0};
        text = vti::RecordDecoder::decode(run, *vti::LiveRecord::parse(line), ctx);
    }
    // This has to stop the test, since the chop below would otherwise cut a character off the last
    // field instead of the closing mark.
    ASSERT_TRUE(text.endsWith(u';')) << text.toStdString();
    text.chop(1);
    const LiveRecordFields fields(c.testId, text);
    const std::size_t type = *orvex::testtype::indexOf(c.testId);
    // Catches a field that the decoder adds without a name, which the lookups by name below would
    // not notice.
    EXPECT_EQ(fields.count(), orvex::fieldpos::kRecordCounts[type]) << text.toStdString();
    for (std::size_t n = 0; n < orvex::fieldpos::kRecordNames; ++n) {
        const auto f = static_cast<RecordField>(n);
        const auto it = c.named.find(f);
        // Checks both directions, and stops on a mismatch so that field() is not asked for a name
        // without a position.
        ASSERT_EQ(LiveRecordFields::position(c.testId, f) >= 0, it != c.named.end())
            << "field name " << n << " of " << text.toStdString();
        if (it != c.named.end()) {
            EXPECT_EQ(fields.field(f), QString::fromLatin1(it->second))
                << "field name " << n << " of " << text.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachType, DecodedRecord, ::testing::ValuesIn(kRecords),
                         [](const auto& info) { return std::string(info.param.name); });

// The row rule's field list (captions, bounds) is the row the positions describe: as long, with
// the tick and the times where their names are.
TEST(SettingsRowFields, RuleFieldListsAgreeWithThePositions) {
    using Kind = vti::SettingsRowRule::Kind;
    for (std::size_t type = 0; type < orvex::testtype::kIds.size(); ++type) {
        const int32_t testId = orvex::testtype::kIds[type];
        SCOPED_TRACE(testId);
        const auto& fields = vti::SettingsRowRule::fieldsOf(testId);
        // The row length must match before kindAt indexes the list, because at() throws for a
        // position past its end.
        ASSERT_EQ(static_cast<int>(fields.size()), orvex::fieldpos::kRowCounts[type]);
        const auto kindAt = [&](RowField f) {
            const int at = orvex::SettingsRow::position(testId, f);
            return at < 0 ? std::optional<Kind>() : fields.at(static_cast<std::size_t>(at)).kind;
        };
        for (std::size_t n = 0; n < orvex::fieldpos::kRowNames; ++n) {
            const auto f = static_cast<RowField>(n);
            const auto kind = kindAt(f);
            if (!kind) continue;
            // Three names have a kind of their own; whatever other name the row holds must be a
            // plain number.
            const Kind expected = f == RowField::StopAtTime ? Kind::Check
                                  : f == RowField::StopTime ? Kind::Time
                                  : f == RowField::Lockout  ? Kind::Lockout
                                                            : Kind::Number;
            EXPECT_EQ(*kind, expected) << "field name " << n;
        }
    }
}
