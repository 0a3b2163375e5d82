#include "common/LiveRecordFields.h"

namespace orvex {

namespace {
constexpr QChar kRecordSeparator = u'|';

std::size_t recordTypeOf(int64_t testId) {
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
    const int i = position(testId, f);
    return i < 0 ? QString() : record.section(kRecordSeparator, i, i);
}

bool LiveRecordFields::has(RecordField f) const {
    const int i = at(f);
    return i >= 0 && i < m_fields.size();
}

QString LiveRecordFields::field(RecordField f) const {
    const int i = at(f);
    return i < 0 ? QString() : m_fields.value(i);
}

} // namespace orvex
