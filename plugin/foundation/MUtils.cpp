#include "plugin/foundation/MUtils.h"

#include "common/Guard.h"
#include "host/HostTranslator.h"
#include "platform/automation/Runtime.h"
#include "plugin/foundation/PluginWhere.h"

#include <QLineEdit>
#include <cmath>
#include <iterator>

namespace OrvexQuelo4::MUtils {

namespace rt = orvex::rt;

QString moduleKey() {
    return QStringLiteral("Quelo4");
}

QString translated(const QString& text, const QStringList& parameters) {
    return orvex::HostTranslator::Translate(moduleKey(), text, parameters);
}

namespace {
// The pressure units by their number: 1 mmHg, 2 kPa, 3 psi.
constexpr const char* kPressureUnits[] = {"mmHg", "kPa", "psi"};
constexpr int32_t kPressureUnitCount = static_cast<int32_t>(std::size(kPressureUnits));
} // namespace

int32_t PressureStringToEnum(const QString& unit) {
    for (int32_t i = 0; i < kPressureUnitCount; ++i)
        if (unit == QLatin1String(kPressureUnits[i])) return i + 1;
    return 0;
}

QString PressureEnumToString(int32_t unit) {
    if (unit < 1 || unit > kPressureUnitCount) return QString();
    return QString::fromLatin1(kPressureUnits[unit - 1]);
}

void HighlightTextBox(QLineEdit* box) {
    if (!box) return;
    orvex::step(PLUGIN_WHERE("MUtils", "HighlightTextBox"),
                [&] { box->setSelection(0, box->text().size()); });
    // A failed look-up counts as "not a channel caption": the box then takes the focus.
    bool caption = false;
    orvex::step(PLUGIN_WHERE("MUtils", "HighlightTextBox"), [&] {
        const QString channel = translated(QStringLiteral("21002::Channel #"));
        caption = box->text().contains(channel, Qt::CaseSensitive);
    });
    if (!caption && box->isVisible()) box->setFocus();
}

QString SecondsToTimeStringAltered(int32_t seconds) {
    // 64 bits, so the most negative count has an absolute value too.
    const int64_t a = std::llabs(static_cast<int64_t>(seconds));
    const int64_t h = a / 3600;
    const int64_t m = (a - 3600 * h) / 60;
    return (seconds < 0 ? QStringLiteral("-") : QString()) + PrependZero(h) + QLatin1Char(':') +
           PrependZero(m);
}

int32_t TimeStringToSeconds(const QString& text) {
    return orvex::guarded(
        PLUGIN_WHERE("MUtils", "TimeStringToSeconds"),
        [&]() -> int32_t {
            QString t = text;
            t.remove(QLatin1Char(' '));
            const bool negative = t.startsWith(QLatin1Char('-'));
            int32_t result = -1;
            const QStringList parts = t.split(QLatin1Char(':'));
            if (!t.isEmpty() && parts.size() == 3) {
                // The sign belongs to the whole text: the hour term counts by its size, and a
                // leading "-" negates the sum below.
                const double sum = std::fabs(rt::parseNumber(parts[0]) * 3600) +
                                   rt::parseNumber(parts[1]) * 60 + rt::parseNumber(parts[2]);
                result = rt::toLong(sum);
            }
            return negative ? -result : result;
        },
        int32_t{0});
}

int16_t ValidateChar(int16_t keyCode, const QString& allowed) {
    return orvex::guarded(
        PLUGIN_WHERE("MUtils", "ValidateChar"),
        [&]() -> int16_t {
            // Key-press codes are single-byte characters; no character can be made of others.
            if (keyCode < 0 || keyCode > 255) orvex::raise(orvex::err::InvalidProcedureCall);
            if (keyCode == 13 || keyCode == 46) return keyCode;
            return allowed.contains(QChar(static_cast<char16_t>(keyCode))) ? keyCode : int16_t{0};
        },
        int16_t{0});
}

QString numberBoxCharacters() {
    return QStringLiteral("0123456789\b.,");
}
QString timeBoxCharacters() {
    return QStringLiteral("0123456789\b:");
}

orvex::Variant ApplyRange(const orvex::Variant& value, const orvex::Variant& low,
                          const orvex::Variant& high) {
    try {
        if (value.toDouble() < low.toDouble()) return low;
    } catch (...) {
        orvex::traceCurrentError(PLUGIN_WHERE("MUtils", "ApplyRange"), std::source_location::current());
        return low;
    }
    try {
        if (value.toDouble() > high.toDouble()) return high;
    } catch (...) {
        orvex::traceCurrentError(PLUGIN_WHERE("MUtils", "ApplyRange"), std::source_location::current());
        return high;
    }
    return value;
}

int32_t LeadingNumber(const QString& text) {
    if (text.isEmpty()) return -1;
    int64_t n = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        n = n * 10 + (c.unicode() - u'0');
        if (n > INT32_MAX) orvex::raise(orvex::err::Overflow);
    }
    return static_cast<int32_t>(n);
}

double PercentTextToDouble(const QString& text) {
    try {
        QString t = text;
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        t.remove(QLatin1Char('%'));
        return rt::leadingNumber(t);
    } catch (...) {
        return 0;
    }
}

QString ValToOS_DOT(const orvex::Variant& value, const QString& pattern) {
    // Every number text of this system uses "." whatever the locale, so the regional probe of
    // the pattern always finds a point: a comma in the value's text is its decimal point.
    QString text;
    orvex::step(PLUGIN_WHERE("MUtils", "ValToOS_DOT"), [&] {
        text = value.toString();
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    });
    return orvex::guarded(
        PLUGIN_WHERE("MUtils", "ValToOS_DOT"),
        [&]() -> QString {
            // Texts that are no number (time texts, captions) are shown as they are.
            if (pattern.isEmpty() || !rt::isNumeric(text)) return text;
            const double number = rt::parseNumber(text);
            if (pattern.contains(QLatin1Char(':'))) {
                // A number under a time pattern is a fraction of a day.
                const double day = number - std::floor(number);
                return rt::formatTime(static_cast<int64_t>(rt::roundHalfEven(day * 86400)), pattern);
            }
            return rt::format(number, pattern);
        },
        text);
}

} // namespace OrvexQuelo4::MUtils
