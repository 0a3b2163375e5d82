/*
 * Keeps named values in a map and leaves out those that equal their default.
 */
#include "graph/ui/PropertyBag.h"

QVariant PropertyBag::ReadProperty(const QString& name, const QVariant& defaultValue) const {
    const auto it = m_values.find(name);
    return it == m_values.end() ? defaultValue : it->second;
}

void PropertyBag::WriteProperty(const QString& name, const QVariant& value, const QVariant& defaultValue) {
    // An invalid default means that none was given, and the value is then stored whatever it is.
    if (defaultValue.isValid() && value == defaultValue) {
        // Erasing also removes a different value written earlier.
        m_values.erase(name);
        return;
    }
    m_values[name] = value;
}
