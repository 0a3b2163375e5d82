/*
 * Splits a settings row at "#" and finds a field by the column its test type gives it. The object
 * keeps the type's index and the split columns; the static functions work on the bare row.
 */
#include "common/SettingsRow.h"

namespace orvex {

namespace {
constexpr QChar kRowSeparator = u'#';
} // namespace

SettingsRow::SettingsRow(int64_t testId, const QString& row)
    : m_type(testtype::indexOf(testId).value_or(testtype::kIds.size())), m_fields(columns(row)) {}

QStringList SettingsRow::columns(const QString& row) {
    // Empty parts are kept, so later columns hold their places: "5##7" gives "5", "" and "7".
    return row.split(kRowSeparator);
}

int SettingsRow::position(int64_t testId, RowField f) {
    return fieldpos::rowPositionOf(testId, f);
}

QString SettingsRow::analyzerParameter(const QString& row) {
    // The cut below does not know the row's type, so the build fails if one of these fields leaves
    // column 0.
    static_assert(fieldpos::kRow[static_cast<std::size_t>(RowField::Rate)][0] == 0 &&
                      fieldpos::kRow[static_cast<std::size_t>(RowField::Rate)][1] == 0 &&
                      fieldpos::kRow[static_cast<std::size_t>(RowField::PrimaryRate)][2] == 0 &&
                      fieldpos::kRow[static_cast<std::size_t>(RowField::LoadingDose)][3] == 0,
                  "the configure command carries the first field of every type's row");
    const auto hash = row.indexOf(kRowSeparator);
    return hash < 0 ? row : row.left(hash);
}

bool SettingsRow::has(RowField f) const {
    const int at = fieldpos::rowPosition(m_type, f);
    return at >= 0 && at < m_fields.size();
}

QString SettingsRow::field(RowField f) const {
    const int at = fieldpos::rowPosition(m_type, f);
    // A row too short for the column gives an empty string through value().
    return at < 0 ? QString() : m_fields.value(at);
}

} // namespace orvex
