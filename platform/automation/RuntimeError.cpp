/*
 * Turns error numbers into thrown RuntimeError objects. Both raise overloads end in a throw, and
 * the one given no description looks its text up by number first. The source location defaults at
 * the call to raise, so it names the line that reported the error.
 */
#include "platform/automation/RuntimeError.h"

namespace orvex {

// The text is kept twice: as a std::string for what(), and as a QString so that description()
// needs no conversion back.
RuntimeError::RuntimeError(long number, const QString& description, std::source_location where)
    : std::runtime_error(description.toStdString()), m_number(number), m_description(description),
      m_where(where) {}

static QString standardText(long number) {
    switch (number) {
    case err::InvalidProcedureCall: return QStringLiteral("Invalid procedure call or argument");
    case err::Overflow: return QStringLiteral("Overflow");
    case err::SubscriptOutOfRange: return QStringLiteral("Subscript out of range");
    case err::DivisionByZero: return QStringLiteral("Division by zero");
    case err::TypeMismatch: return QStringLiteral("Type mismatch");
    case err::ObjectRequired: return QStringLiteral("Object required");
    case err::DuplicateKey:
        return QStringLiteral("This key is already associated with an element of this collection");
    case err::ClassNotRegistered: return QStringLiteral("ActiveX component can't create object");
    case err::FileNotFound: return QStringLiteral("File not found");
    case err::ListIndexOutOfBounds: return QStringLiteral("Index out of bounds");
    case err::ListElementNotFound: return QStringLiteral("Element not found");
    case err::ListKeyNotUnique: return QStringLiteral("Key is not unique in collection");
    // An unlisted number still gets a text; number() keeps the exact value.
    default: return QStringLiteral("Application-defined or object-defined error");
    }
}

// Passing `where` on matters: without it the constructor's default would record this line.
void raise(long number, std::source_location where) { throw RuntimeError(number, standardText(number), where); }

void raise(long number, const QString& description, std::source_location where) {
    throw RuntimeError(number, description, where);
}

} // namespace orvex
