/*
 * Evaluates a limit's expression by recursive descent, computing the value while it reads. Sums
 * call products, products call signed operands and these call primaries, which go back to sums for
 * parentheses; this nesting gives the operators their precedence. The methods share the read
 * position m_pos, which only moves forward. With X = 200 and Y = 5, "X+(X*Y%)" takes 5% as 0.05,
 * multiplies it to 10 and gives 210.
 */
#include "host/LimitExpression.h"

#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "platform/automation/Runtime.h"

namespace orvex {

namespace {
class Parser {
public:
    Parser(const QString& text, double x, double y) : m_text(text), m_x(x), m_y(y) { m_text.remove(QLatin1Char(' ')); }

    double parse() {
        if (m_text.isEmpty())
            return m_y;
        const double v = sum();
        // Text left over after a complete sum is an error: "2X" stops after the 2, since no
        // multiplication is implied.
        if (m_pos != m_text.size())
            fail();
        return v;
    }

private:
    [[noreturn]] void fail() const {
        HostErrorService::RaiseError(QStringLiteral("Orvex"), hosterr::BadLimitExpression, QStringLiteral("Limit"), 0,
                                     {m_text});
    }
    // Moves on only on a match, so callers can try one operator after another.
    bool eat(QChar c) {
        if (m_pos < m_text.size() && m_text.at(m_pos) == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    double sum() {
        double v = product();
        for (;;) {
            if (eat(QLatin1Char('+')))
                v += product();
            else if (eat(QLatin1Char('-')))
                v -= product();
            else
                return v;
        }
    }
    double product() {
        double v = unary();
        for (;;) {
            if (eat(QLatin1Char('*')))
                v *= unary();
            else if (eat(QLatin1Char('/'))) {
                const double d = unary();
                // A zero divisor is raised as an unreadable expression instead of yielding an
                // infinity or NaN.
                if (d == 0)
                    fail();
                v /= d;
            } else
                return v;
        }
    }
    double unary() {
        if (eat(QLatin1Char('-')))
            return -unary();
        if (eat(QLatin1Char('+')))
            return unary();
        double v = primary();
        // The percent sign binds tighter than a leading sign and may repeat: "-5%" is -(5/100) and
        // "5%%" is 0.0005.
        while (eat(QLatin1Char('%')))
            v /= 100.0;
        return v;
    }
    double primary() {
        if (m_pos >= m_text.size())
            fail();
        const QChar c = m_text.at(m_pos).toUpper();
        if (c == QLatin1Char('X')) {
            ++m_pos;
            return m_x;
        }
        if (c == QLatin1Char('Y')) {
            ++m_pos;
            return m_y;
        }
        if (eat(QLatin1Char('('))) {
            const double v = sum();
            if (!eat(QLatin1Char(')')))
                fail();
            return v;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == QLatin1Char('.')))
            ++m_pos;
        const QString number = m_text.mid(start, m_pos - start);
        if (number.isEmpty() || !rt::isNumeric(number))
            fail();
        return rt::parseNumber(number);
    }

    QString m_text;
    double m_x;
    double m_y;
    qsizetype m_pos = 0;
};
} // namespace

double LimitExpression::evaluate(const QString& expression, double x, double y) {
    return Parser(expression, x, y).parse();
}

bool LimitExpression::isValid(const QString& expression) {
    // Validity is found by a trial evaluation with X and Y both 1; exceptions other than HostError
    // pass through to the caller.
    try {
        evaluate(expression, 1, 1);
        return true;
    } catch (const HostError&) {
        return false;
    }
}

} // namespace orvex
