/*
 * Builds the message of a host error from its code and details, and keeps the details for
 * handlers.
 */
#include "host/HostError.h"

namespace orvex {

static QString describe(uint32_t code, const QString& moduleKey, const QString& source,
                        const QStringList& parameters) {
    // Empty parts are left out. Code 0x1A with module "Orvex", source "Load" and parameters "a"
    // and "b" gives "Host error 0x0000001A (Orvex) raised by Load: a, b".
    QString text = HostError::codeText(code);
    if (!moduleKey.isEmpty())
        text += QStringLiteral(" (%1)").arg(moduleKey);
    if (!source.isEmpty())
        text += QStringLiteral(" raised by %1").arg(source);
    if (!parameters.isEmpty())
        text += QStringLiteral(": ") + parameters.join(QStringLiteral(", "));
    return text;
}

HostError::HostError(uint32_t code, const QString& moduleKey, const QString& source, long flags,
                     const QStringList& parameters, std::source_location where)
    : RuntimeError(static_cast<long>(code), describe(code, moduleKey, source, parameters), where),
      m_moduleKey(moduleKey), m_source(source), m_flags(flags), m_parameters(parameters) {}

QString HostError::codeText(uint32_t code) {
    return QStringLiteral("Host error 0x") +
           QString::number(code, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

} // namespace orvex
