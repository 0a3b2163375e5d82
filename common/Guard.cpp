/*
 * Puts the exception being handled into one trace text; guarded() calls traceCurrentError from its
 * catch blocks.
 */
#include "common/Guard.h"

#include "common/Trace.h"

#include <exception>

namespace orvex {

void traceError(const char* where, const QString& description, unsigned line) {
    mTrace::Trace(description + QStringLiteral("\r\nin ") + QString::fromUtf8(where) +
                  QStringLiteral(" at line ") + QString::number(line));
}

void traceCurrentError(const char* where, std::source_location fallback) {
    try {
        // Rethrows the exception in flight so the clauses below can sort it by type; called
        // outside a catch block, this would end the process.
        throw;
    } catch (const RuntimeError& e) {
        traceError(where, e.description(), e.where().line());
    } catch (const std::exception& e) {
        traceError(where, QString::fromUtf8(e.what()), fallback.line());
    } catch (...) {
        traceError(where, QStringLiteral("Application-defined or object-defined error"), fallback.line());
    }
}

} // namespace orvex
