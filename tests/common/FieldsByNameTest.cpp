/*
 * Checks that SettingsRow and LiveRecordFields find a field by its name for a given test type,
 * whatever the state of the text they are handed. A settings row is split at '#' and a live record
 * at '|'; the test type then decides which position, if any, a name stands for. The tests for rows
 * compare against the table of well-formed rows below and against hand-made malformed ones. The
 * test for records instead works out its expected values from a plain split and the position
 * lookup.
 */
#include "common/LiveRecordFields.h"
#include "common/SettingsRow.h"

#include <gtest/gtest.h>
#include <map>

using orvex::LiveRecordFields;
using orvex::RecordField;
using orvex::RowField;
using orvex::SettingsRow;

namespace {

// The tests walk this whole list, so names a type does not have are checked to be absent as well
// as the ones it has.
constexpr RowField kAllRowFields[] = {
    RowField::Rate,          RowField::TotalVolume,     RowField::PrimaryRate, RowField::SecondaryRate,
    RowField::PrimaryVolume, RowField::SecondaryVolume, RowField::LoadingDose, RowField::BasalRate,
    RowField::Lockout,       RowField::BolusVolume,     RowField::PreTrigger,  RowField::StopAtTime,
    RowField::StopTime,
};
// Ties the list to the number of names: when that count changes, this stops compiling until the
// list has as many entries.
static_assert(std::size(kAllRowFields) == orvex::fieldpos::kRowNames);

// One test type with a sample row. The map must name each field of the row, since its size is
// compared with the row's field count.
struct RowCase {
    int64_t testId;
    const char* row;
    std::map<RowField, const char*> named; // every field the type's row holds
};

// Each type's row as the editors write it, each field a value of its own, so that a name that
// points at a neighbour's position shows.
const RowCase kRows[] = {
    {100,
     "500#20#1#01:00:00",
     {{RowField::Rate, "500"},
      {RowField::TotalVolume, "20"},
      {RowField::StopAtTime, "1"},
      {RowField::StopTime, "01:00:00"}}},
    {200, "100", {{RowField::Rate, "100"}}},
    {300,
     "10#50#5#15#0#00:00:00",
     {{RowField::PrimaryRate, "10"},
      {RowField::SecondaryRate, "50"},
      {RowField::PrimaryVolume, "5"},
      {RowField::SecondaryVolume, "15"},
      {RowField::StopAtTime, "0"},
      {RowField::StopTime, "00:00:00"}}},
    {400,
     "1#10#01:00#12#5#30#1#00:30:00",
     {{RowField::LoadingDose, "1"},
      {RowField::BasalRate, "10"},
      {RowField::Lockout, "01:00"},
      {RowField::TotalVolume, "12"},
      {RowField::BolusVolume, "5"},
      {RowField::PreTrigger, "30"},
      {RowField::StopAtTime, "1"},
      {RowField::StopTime, "00:30:00"}}},
};

} // namespace

// For type 100, four of the thirteen names must give their values and the other nine must be
// absent, with a negative position.
TEST(SettingsRowByName, EveryFieldOfEachTypeReadsItsOwnValue) {
    for (const RowCase& c : kRows) {
        SCOPED_TRACE(c.row);
        const SettingsRow row(c.testId, QString::fromLatin1(c.row));
        EXPECT_EQ(row.count(), static_cast<qsizetype>(c.named.size()));
        for (RowField f : kAllRowFields) {
            const auto it = c.named.find(f);
            const bool named = it != c.named.end();
            EXPECT_EQ(row.has(f), named) << static_cast<int>(f);
            // A null QString equals an empty one, so this does not tell the two apart; has() is
            // what separates a missing field from an empty one.
            EXPECT_EQ(row.field(f), named ? QString::fromLatin1(it->second) : QString())
                << static_cast<int>(f);
            EXPECT_EQ(SettingsRow::position(c.testId, f) >= 0, named) << static_cast<int>(f);
        }
    }
}

TEST(SettingsRowByName, MalformedRowsReadAsTheirSplitFields) {
    // A short row lacks its last fields (empty, not there); a long one keeps its named fields;
    // an empty row is one empty field; no row and a type that is none have no named field.
    const SettingsRow shortRow(100, QStringLiteral("500#20"));
    EXPECT_EQ(shortRow.field(RowField::TotalVolume), QStringLiteral("20"));
    // StopAtTime is at position 2 for type 100, and this row ends at position 1.
    EXPECT_FALSE(shortRow.has(RowField::StopAtTime));
    EXPECT_TRUE(shortRow.field(RowField::StopTime).isEmpty());

    const SettingsRow longRow(100, QStringLiteral("500#20#1#01:00:00#extra"));
    // The surplus field is counted although no name reaches it.
    EXPECT_EQ(longRow.count(), 5);
    EXPECT_EQ(longRow.field(RowField::StopTime), QStringLiteral("01:00:00"));

    const SettingsRow empty(400, QString());
    // Splitting an empty string gives one empty string, so position 0 exists: LoadingDose is there
    // with no text, while BasalRate at position 1 is not.
    EXPECT_EQ(empty.fields(), QStringList{QString()});
    EXPECT_TRUE(empty.has(RowField::LoadingDose));
    EXPECT_FALSE(empty.has(RowField::BasalRate));

    const SettingsRow none;
    EXPECT_EQ(none.count(), 0);
    EXPECT_FALSE(none.has(RowField::Rate));

    // The text is split whatever the type, hence four fields, but type 500 gives no name a
    // position.
    const SettingsRow otherType(500, QStringLiteral("500#20#1#01:00:00"));
    EXPECT_EQ(otherType.count(), 4);
    for (RowField f : kAllRowFields) {
        EXPECT_FALSE(otherType.has(f));
        EXPECT_TRUE(otherType.field(f).isEmpty());
    }
}

// No test type is passed: the result is the text before the first '#', or the whole row without
// one. "#5" therefore gives an empty parameter.
TEST(SettingsRowByName, AnalyzerParameterIsTheFirstFieldOfAnyRow) {
    const std::pair<const char*, const char*> cases[] = {
        {"12.5#3#0#00:00:00", "12.5"}, {"100", "100"}, {"", ""}, {"#5", ""}};
    for (const auto& [row, parameter] : cases)
        EXPECT_EQ(SettingsRow::analyzerParameter(QString::fromLatin1(row)), QString::fromLatin1(parameter))
            << row;
    for (const RowCase& c : kRows)
        EXPECT_EQ(SettingsRow::analyzerParameter(QString::fromLatin1(c.row)),
                  SettingsRow(c.testId, QString::fromLatin1(c.row)).fields().first());
}

TEST(LiveRecordFieldsByName, MalformedRecordsGiveMissingFieldsEmpty) {
    // A record cut short, an empty one and one of no test type: the fields they lack read empty,
    // and one field read alone is the field the whole split gives.
    const QString records[] = {QStringLiteral("5|3600.000|1.00|m|00:00:01|3600"),
                               QStringLiteral("5|3600.000"), QString(),
                               QStringLiteral("5|||m|00:00:01|3600.000|1.00|3600.000|1.00|True"),
                               QStringLiteral("a|b|c|d|e|f|g|h|i|j|k|l")};
    for (const int64_t testId : {100, 200, 300, 400, 500}) {
        for (const QString& record : records) {
            SCOPED_TRACE(record.toStdString() + " of " + std::to_string(testId));
            const LiveRecordFields fields(testId, record);
            const QStringList split = record.split(QLatin1Char('|'));
            EXPECT_EQ(fields.fields(), split);
            // The cast relies on the RecordField values running from 0 without gaps.
            for (std::size_t n = 0; n < orvex::fieldpos::kRecordNames; ++n) {
                const auto f = static_cast<RecordField>(n);
                const int at = LiveRecordFields::position(testId, f);
                // For "5|3600.000" the split has two fields, so a name at position 5 is absent. In
                // "5|||m|..." position 1 is present but empty.
                EXPECT_EQ(fields.has(f), at >= 0 && at < split.size());
                // QStringList::value gives an empty string past the end, so short records need no
                // bounds check here.
                EXPECT_EQ(fields.field(f), at < 0 ? QString() : split.value(at));
                EXPECT_EQ(LiveRecordFields::fieldOf(testId, record, f), fields.field(f));
            }
        }
    }
}
