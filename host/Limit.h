#pragma once

#include "host/ICalculatedLimit.h"
#include "host/ILimit.h"

#include <QString>

namespace orvex {

// The host's limit. Every limit can be calculated: Calculate evaluates its expression with the
// preset as X and the side's value as Y ("Y" for an empty expression), in single precision.
class Limit : public ILimit, public ICalculatedLimit {
public:
    void Initialize(const QString& key, const QString& unit, const QString& description,
                    const QString& remark) override;
    QString Key() const override { return m_key; }
    QString Unit() const override { return m_unit; }
    void SetUnit(const QString& unit) override { m_unit = unit; }
    float Value(int side) const override;
    void SetValue(int side, float value) override;
    bool HasValue(int side) const override;
    void ClearValue(int side) override;
    QString Expression(int index = 0) const override;
    // Raises the host error BadLimitExpression for an expression that cannot be read.
    void SetExpression(int index, const QString& expression) override;
    std::shared_ptr<ILimit> Clone() const override;

    // The value of the side with the expression applied; a side not in use gives 0.
    float Calculate(float preset, int side) const override;

    QString description() const { return m_description; }
    QString remark() const { return m_remark; }

private:
    static int index(int side);

    QString m_key;
    QString m_unit;
    QString m_description;
    QString m_remark;
    QString m_expression;
    float m_value[2] = {0, 0};
    bool m_has[2] = {false, false};
};

} // namespace orvex
