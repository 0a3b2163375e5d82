#pragma once

#include <QString>
#include <QVariant>
#include <map>

// The store in which a container keeps the persisted properties of the controls it holds. A
// control reads each property with its default and writes it only when it differs from that
// default, so a bag holds just what was changed.
class PropertyBag {
public:
    QVariant ReadProperty(const QString& name, const QVariant& defaultValue = {}) const;
    // Writes the value, or removes the entry when it equals the default.
    void WriteProperty(const QString& name, const QVariant& value, const QVariant& defaultValue = {});
    bool Contains(const QString& name) const { return m_values.count(name) > 0; }
    int Count() const { return int(m_values.size()); }

private:
    std::map<QString, QVariant> m_values;
};
