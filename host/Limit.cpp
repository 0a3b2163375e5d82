/*
 * Stores one limit as its texts, a number with a presence flag for each of two sides, and a single
 * expression shared by both. Calculate combines a preset with a side's number through that
 * expression.
 */
#include "host/Limit.h"

#include "host/LimitExpression.h"
#include "platform/automation/RuntimeError.h"
#include "platform/automation/Runtime.h"

#include <memory>

namespace orvex {

int Limit::index(int side) {
    if (side != 0 && side != 1)
        raise(err::SubscriptOutOfRange);
    return side;
}

void Limit::Initialize(const QString& key, const QString& unit, const QString& description, const QString& remark) {
    m_key = key;
    m_unit = unit;
    m_description = description;
    m_remark = remark;
}

float Limit::Value(int side) const { return m_value[index(side)]; }

void Limit::SetValue(int side, float value) {
    // The range check in index comes first, so a bad side raises before either array is touched.
    m_value[index(side)] = value;
    m_has[side] = true;
}

bool Limit::HasValue(int side) const { return m_has[index(side)]; }

void Limit::ClearValue(int side) {
    m_value[index(side)] = 0;
    m_has[side] = false;
}

QString Limit::Expression(int) const { return m_expression; }

void Limit::SetExpression(int, const QString& expression) {
    // Tried out before the assignment, so an expression that raises leaves the old one in place.
    LimitExpression::evaluate(expression, 1, 1); // refuses what it cannot read
    m_expression = expression;
}

std::shared_ptr<ILimit> Limit::Clone() const { return std::make_shared<Limit>(*this); }

float Limit::Calculate(float preset, int side) const {
    const int i = index(side);
    // An unset side gives 0, just like a computed 0; HasValue tells them apart.
    if (!m_has[i])
        return 0;
    return rt::toSingle(LimitExpression::evaluate(m_expression, preset, m_value[i]));
}

} // namespace orvex
