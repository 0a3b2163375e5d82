/*
 * Reads the "|"-fields of a record in two ways: an object keeps them all split, while the static
 * functions scan the text only as far as the field they want. Both take the field's index from the
 * fieldpos tables by test type.
 */
#include "common/LiveRecordFields.h"

#include "common/TimeTexts.h"

namespace orvex {

namespace {
constexpr QChar kRecordSeparator = u'|';

std::size_t recordTypeOf(int64_t testId) {
    // An unknown test id becomes the index one past the last type.
    return testtype::indexOf(testId).value_or(testtype::kIds.size());
}
} // namespace

LiveRecordFields::LiveRecordFields(int64_t testId, const QString& record)
    : m_type(recordTypeOf(testId)), m_fields(record.split(kRecordSeparator)) {}

LiveRecordFields::LiveRecordFields(int64_t testId, QStringList fields)
    : m_type(recordTypeOf(testId)), m_fields(std::move(fields)) {}

int LiveRecordFields::position(int64_t testId, RecordField f) {
    return fieldpos::recordPositionOf(testId, f);
}

QString LiveRecordFields::fieldOf(int64_t testId, const QString& record, RecordField f) {
    return fieldIn(testId, record, f).toString();
}

// The view points into the caller's text and must not outlive it.
QStringView LiveRecordFields::fieldIn(int64_t testId, QStringView record, RecordField f) {
    // As a section of the record: split at every "|" it cuts a PCA record's bolus list of tens of
    // thousands of characters into pieces on every read of a field before it.
    const int i = position(testId, f);
    if (i < 0) return {};
    // For index 2 in "a|b|c|d", from moves to 2, then to 4, and the view is "c".
    qsizetype from = 0;
    for (int k = 0; k < i; ++k) {
        from = record.indexOf(kRecordSeparator, from);
        if (from < 0) return {};
        ++from;
    }
    const qsizetype to = record.indexOf(kRecordSeparator, from);
    return record.sliced(from, (to < 0 ? record.size() : to) - from);
}

std::optional<int> LiveRecordFields::newestElapsedSeconds(int64_t testId, const QString& storeData) {
    QStringView data(storeData);
    // With its closing ";" left on, the search for the last ";" below would find an empty record.
    while (!data.isEmpty() && data.back() == u';')
        data.chop(1);
    if (data.isEmpty()) return std::nullopt;
    // With a single record lastIndexOf gives -1, so the slice starts at 0.
    const QStringView record = data.sliced(data.lastIndexOf(u';') + 1);
    const int at = position(testId, RecordField::Elapsed);
    if (at < 0) return std::nullopt;
    qsizetype from = 0;
    for (int k = 0; k < at; ++k) {
        from = record.indexOf(kRecordSeparator, from);
        if (from < 0) return std::nullopt;
        ++from;
    }
    const qsizetype to = record.indexOf(kRecordSeparator, from);
    return TimeTextSeconds(record.sliced(from, (to < 0 ? record.size() : to) - from).trimmed().toString());
}

bool LiveRecordFields::has(RecordField f) const {
    const int i = at(f);
    return i >= 0 && i < m_fields.size();
}

QString LiveRecordFields::field(RecordField f) const {
    const int i = at(f);
    // value() gives an empty string past the end, so a short record needs no check of its own.
    return i < 0 ? QString() : m_fields.value(i);
}

} // namespace orvex
