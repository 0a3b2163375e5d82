#pragma once

#include "common/FieldPositions.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace orvex {

// A test channel's settings row read by field name: the row's "#"-fields with the positions of
// its test type. A row too short for a field, or of no test type, gives that field empty.
class SettingsRow {
public:
    // No row: every field is missing.
    SettingsRow() = default;
    // The row of the test type (100, 200, 300, 400).
    SettingsRow(int64_t testId, const QString& row);

    // Where the test type's row holds the field; fieldpos::kNone where it holds none.
    static int position(int64_t testId, RowField f);
    // The first field of a row of any type: the value the analyzer's configure command carries
    // (the set rate, or the PCA loading dose). The whole row when it has no "#".
    static QString analyzerParameter(const QString& row);

    // The fields of a row of any type in column order, for code that walks every column (the
    // editors); an empty row is one empty field.
    static QStringList columns(const QString& row);

    bool has(RowField f) const;
    QString field(RowField f) const;
    // The fields in column order (as columns() gives them).
    const QStringList& fields() const { return m_fields; }
    qsizetype count() const { return m_fields.size(); }

private:
    std::size_t m_type = testtype::kIds.size();
    QStringList m_fields;
};

} // namespace orvex
