#pragma once

#include "common/FieldPositions.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace orvex {

// A live data record read by field name: the record's "|"-fields with the positions of its test
// type. A record too short for a field, or of no test type, gives that field empty.
class LiveRecordFields {
public:
    // The record (without its ";") of the test type (100, 200, 300, 400), split at "|".
    LiveRecordFields(int64_t testId, const QString& record);
    // Fields split already (a batch reader's own split).
    LiveRecordFields(int64_t testId, QStringList fields);

    // Where the test type's record holds the field; fieldpos::kNone where it holds none.
    static int position(int64_t testId, RecordField f);
    // One field of a record, read from the record's start: the fields after it are never looked
    // at (a PCA record carries its channel's whole bolus list in its sixth field).
    static QString fieldOf(int64_t testId, const QString& record, RecordField f);
    // The same as a view into `record`, for a reader that takes only a few characters of it.
    static QStringView fieldIn(int64_t testId, QStringView record, RecordField f);
    // The elapsed seconds of the newest record of a live data string (records ended by ";"), read
    // without splitting: a PCA record carries its channel's whole bolus list behind that field.
    // None without a record, or for a time that is no "hh:mm:ss".
    static std::optional<int> newestElapsedSeconds(int64_t testId, const QString& storeData);

    bool has(RecordField f) const;
    QString field(RecordField f) const;
    // The field itself, for a store that rewrites it in place; only for a field the record has.
    QString& operator[](RecordField f) { return m_fields[at(f)]; }
    const QString& operator[](RecordField f) const { return m_fields[at(f)]; }
    const QStringList& fields() const { return m_fields; }
    qsizetype count() const { return m_fields.size(); }

private:
    int at(RecordField f) const { return fieldpos::recordPosition(m_type, f); }

    std::size_t m_type;
    QStringList m_fields;
};

} // namespace orvex
