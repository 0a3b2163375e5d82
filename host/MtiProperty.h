/*
 * Holds one name and value pair; the name is fixed at construction, while the value can be
 * changed.
 */
#pragma once

#include "host/IMtiProperty.h"

namespace orvex {

class MtiProperty : public IMtiProperty {
public:
    MtiProperty(const QString& name, const QString& value) : m_name(name), m_value(value) {}

    QString Name() const override { return m_name; }
    QString Value() const override { return m_value; }
    void SetValue(const QString& value) override { m_value = value; }
    // The copy is independent: SetValue on it leaves this property unchanged.
    std::shared_ptr<IMtiProperty> Clone() const override { return std::make_shared<MtiProperty>(m_name, m_value); }

private:
    QString m_name;
    QString m_value;
};

} // namespace orvex
