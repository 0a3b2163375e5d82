#pragma once

#include <QString>

namespace orvex {

// The expression of a limit, evaluated with X the measurement's preset and Y the limit's value:
// "Y", "X+Y", "X+(X*Y%)" and any other expression of numbers, X, Y, + - * /, a postfix "%"
// (hundredths) and parentheses. An empty expression is "Y". Blanks are ignored; letters compare
// without regard to case. An expression that cannot be read raises the host error
// BadLimitExpression.
class LimitExpression {
public:
    static double evaluate(const QString& expression, double x, double y);
    static bool isValid(const QString& expression);
};

} // namespace orvex
