#pragma once

#include <QString>
#include <source_location>
#include <stdexcept>

namespace orvex {

// An error raised by our own runtime (a missing collection key, a bad number text, a host
// error, ...). It remembers where it was thrown so that the trace line of the procedure that
// traps it can name the line.
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(long number, const QString& description,
                 std::source_location where = std::source_location::current());

    long number() const { return m_number; }
    const QString& description() const { return m_description; }
    const std::source_location& where() const { return m_where; }

private:
    long m_number;
    QString m_description;
    std::source_location m_where;
};

// The runtime's own error numbers, with the texts the original runtime gives them.
namespace err {
constexpr long InvalidProcedureCall = 5;  // "Invalid procedure call or argument"
constexpr long Overflow = 6;              // "Overflow"
constexpr long SubscriptOutOfRange = 9;   // "Subscript out of range"
constexpr long DivisionByZero = 11;       // "Division by zero"
constexpr long TypeMismatch = 13;         // "Type mismatch"
constexpr long ObjectRequired = 424;      // "Object required"
constexpr long DuplicateKey = 457;        // "This key is already associated with an element of this collection"
constexpr long ClassNotRegistered = 429;  // "ActiveX component can't create object"
constexpr long FileNotFound = 53;         // "File not found"
// The list view's own errors.
constexpr long ListIndexOutOfBounds = 35600; // "Index out of bounds"
constexpr long ListElementNotFound = 35601;  // "Element not found"
constexpr long ListKeyNotUnique = 35602;     // "Key is not unique in collection"
} // namespace err

[[noreturn]] void raise(long number, std::source_location where = std::source_location::current());
[[noreturn]] void raise(long number, const QString& description,
                        std::source_location where = std::source_location::current());

} // namespace orvex
