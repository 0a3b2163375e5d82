/*
 * Keeps a test's name, description and alternative name as plain strings. Name and description are
 * replaced together in one call, while the alternative name is set separately and isn't derived
 * from them.
 */
#pragma once

#include "host/ITestInfo.h"

namespace orvex {

class TestInfo : public ITestInfo {
public:
    void SetName(const QString& name, const QString& description) override {
        m_name = name;
        m_description = description;
    }
    QString Name() const override { return m_name; }
    QString Description() const override { return m_description; }
    QString AltName() const override { return m_altName; }
    void SetAltName(const QString& altName) override { m_altName = altName; }

private:
    QString m_name;
    QString m_description;
    QString m_altName;
};

} // namespace orvex
