#include "platform/automation/Runtime.h"

#include "platform/automation/RuntimeError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace orvex::rt {

namespace {

// Decimal digits of a value as the original runtime sees it: 15 significant digits, so that
// binary noise (2.675 stored as 2.67499999...) does not decide a rounding.
struct Decimal {
    bool negative = false;
    QByteArray digits;  // no leading zeros except a lone "0"
    int pointPos = 0;   // digits before the decimal point (may be <= 0 or > size)
};

Decimal toDecimal(double value) {
    Decimal d;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    std::string s(buf, res.ptr);
    const auto e = s.find('e');
    const int exponent = std::stoi(s.substr(e + 1));
    std::string mant = s.substr(0, e);
    mant.erase(std::remove(mant.begin(), mant.end(), '.'), mant.end());
    d.negative = std::signbit(value) && value != 0.0;
    d.digits = QByteArray::fromStdString(mant);
    d.pointPos = exponent + 1;
    return d;
}

// Rounds the decimal to `decimals` places, halves away from zero.
void roundDecimal(Decimal& d, int decimals) {
    const int keep = d.pointPos + decimals;  // digits to keep
    if (keep >= d.digits.size())
        return;
    if (keep < 0) {
        d.digits = "0";
        d.pointPos = 1;
        return;
    }
    const bool up = d.digits[keep] >= '5';
    d.digits.truncate(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            d.digits[i] = static_cast<char>(d.digits[i] + 1);
        } else {
            d.digits.prepend('1');
            ++d.pointPos;
        }
    }
    if (d.digits.isEmpty()) {
        d.digits = "0";
        d.pointPos = 1;
    }
}

// The general text of a value into `out` (room for kNumberChars): up to `significant` digits,
// shortest form, "E+nn" exponents. Written without any allocation, since a stored waveform
// writes hundreds of thousands of them.
int generalChars(double value, int significant, char* out) {
    auto put = [out](const char* text) {
        const int n = static_cast<int>(std::strlen(text));
        std::memcpy(out, text, static_cast<size_t>(n));
        return n;
    };
    if (value == 0.0) return put("0");
    if (std::isnan(value)) return put("NaN");
    if (std::isinf(value)) return put(value > 0 ? "Infinity" : "-Infinity");
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, significant);
    const int length = static_cast<int>(res.ptr - buf);
    const char* e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<size_t>(length)));
    if (!e) {
        std::memcpy(out, buf, static_cast<size_t>(length));
        return length;
    }
    // "1.5e+07" -> "1.5E+07": a capital E and at least two exponent digits, no leading zeros
    // beyond them.
    int n = static_cast<int>(e - buf);
    std::memcpy(out, buf, static_cast<size_t>(n));
    out[n++] = 'E';
    const char* digits = e + 1;
    const char* end = buf + length;
    if (digits < end) out[n++] = *digits++;
    while (end - digits > 2 && *digits == '0')
        ++digits;
    for (auto missing = 2 - (end - digits); missing > 0; --missing)
        out[n++] = '0';
    while (digits < end)
        out[n++] = *digits++;
    return n;
}

QString generalText(double value, int significant) {
    char buf[kNumberChars];
    return QString::fromLatin1(buf, generalChars(value, significant, buf));
}

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

} // namespace

namespace {

// The powers of ten the rounding scales by, made once with std::pow so that every scale is the
// same double as before; a rounding reads its scale here. std::pow on every call was most of the
// time a printed curve took, since every point of it is rounded to a whole device unit.
constexpr int kPowersOfTen = 22;
struct PowersOfTen {
    double value[2 * kPowersOfTen + 1];
    PowersOfTen() {
        for (int d = -kPowersOfTen; d <= kPowersOfTen; ++d)
            value[d + kPowersOfTen] = std::pow(10.0, d);
    }
};

// Halves to even of a value already at the decimal place wanted: within a relative 1e-9 of a
// half counts as a half, so that binary noise does not decide it.
double roundScaledHalfEven(double x) {
    const double fl = std::floor(x);
    const double frac = x - fl;
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(x));
    double r;
    if (std::fabs(frac - 0.5) <= tolerance)
        r = std::fmod(fl, 2.0) == 0.0 ? fl : fl + 1.0;
    else
        r = frac < 0.5 ? fl : fl + 1.0;
    if (r == 0.0)
        r = 0.0;  // no negative zero
    return r;
}

} // namespace

double powerOfTen(int exponent) {
    static const PowersOfTen table;
    if (exponent >= -kPowersOfTen && exponent <= kPowersOfTen) return table.value[exponent + kPowersOfTen];
    return std::pow(10.0, exponent);
}

double roundHalfEven(double value, int digits) {
    if (!std::isfinite(value)) return value;
    // Whole numbers (every device unit of a printed curve, every conversion) need no scale.
    if (digits == 0) return roundScaledHalfEven(value);
    const double scale = powerOfTen(digits);
    return roundScaledHalfEven(value * scale) / scale;
}

int32_t toLong(double value) {
    const double r = roundHalfEven(value);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        raise(err::Overflow);
    return static_cast<int32_t>(r);
}

int16_t toInteger(double value) {
    const double r = roundHalfEven(value);
    if (!(r >= -32768.0 && r <= 32767.0))
        raise(err::Overflow);
    return static_cast<int16_t>(r);
}

float toSingle(double value) {
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
        raise(err::Overflow);
    return static_cast<float>(value);
}

namespace {

// Number scanning through `at(k)`: the code of a text's k-th character, 0 past its end. The ASCII
// digits from i on: i moved past them, their count returned.
template <class At> int skipDigits(const At& at, int& i) {
    int count = 0;
    for (auto c = at(i); c >= '0' && c <= '9'; c = at(i)) {
        ++i;
        ++count;
    }
    return count;
}

// A decimal "ddd[.ddd]" from i on: i moved past it, the count of its digits returned.
template <class At> int skipDecimal(const At& at, int& i) {
    int digits = skipDigits(at, i);
    if (at(i) == '.') {
        ++i;
        digits += skipDigits(at, i);
    }
    return digits;
}

// The full reading, for the texts the quick one below leaves to it ("&H"/"&O" numbers, very long
// number texts).
double leadingNumberOfText(const QString& text) {
    // Blanks, tabs and line feeds are ignored everywhere in the number, as the original does.
    QString s;
    s.reserve(text.size());
    for (QChar c : text)
        if (!isBlank(c))
            s.append(c);
    int i = 0;
    const int n = s.size();
    if (i + 1 < n && s[i] == QLatin1Char('&')) {
        const QChar kind = s[i + 1].toUpper();
        int base = kind == QLatin1Char('H') ? 16 : kind == QLatin1Char('O') ? 8 : 0;
        if (base) {
            i += 2;
            qint64 v = 0;
            bool any = false;
            while (i < n) {
                const int digit = QString(s[i]).toInt(nullptr, base);
                const bool ok = s[i].isDigit() || (base == 16 && QStringLiteral("abcdefABCDEF").contains(s[i]));
                if (!ok || (base == 8 && digit > 7))
                    break;
                v = v * base + digit;
                any = true;
                ++i;
                if (v > 0xFFFFFFFFLL)
                    break;
            }
            if (!any)
                return 0.0;
            // Up to four hex digits the value is a 16-bit integer, then 32-bit, as the original.
            if (v <= 0xFFFF && (base == 16 ? true : v <= 0177777))
                return static_cast<int16_t>(static_cast<uint16_t>(v));
            return static_cast<int32_t>(static_cast<uint32_t>(v));
        }
    }
    const int start = i;
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    const auto at = [&](int k) { return k < n ? s[k].unicode() : u'\0'; };
    if (skipDecimal(at, i) == 0)
        return 0.0;
    int end = i;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E') || s[i] == QLatin1Char('d') ||
                  s[i] == QLatin1Char('D'))) {
        int j = i + 1;
        if (j < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')))
            ++j;
        if (skipDigits(at, j) > 0)
            end = j;
    }
    std::string num = s.mid(start, end - start).toStdString();
    for (char& c : num)
        if (c == 'd' || c == 'D')
            c = 'e';
    if (!num.empty() && num[0] == '+')
        num.erase(0, 1);
    double v = 0.0;
    auto res = std::from_chars(num.data(), num.data() + num.size(), v);
    if (res.ec == std::errc::result_out_of_range)
        raise(err::Overflow);
    return v;
}

} // namespace

double leadingNumber(QStringView text) {
    // The characters that can make up a number, blanks taken out, in a small buffer: no text is
    // copied. A character beyond ASCII ends a number, so it ends the buffer too.
    constexpr int kRoom = 128;
    char s[kRoom];
    int n = 0;
    bool cut = false;
    for (const QChar c : text) {
        if (isBlank(c)) continue;
        if (n == kRoom) {
            cut = true;
            break;
        }
        const char16_t u = c.unicode();
        if (u >= 128 || u == 0) {
            s[n++] = '\x01';
            break;
        }
        s[n++] = static_cast<char>(u);
    }
    if (n > 0 && s[0] == '&') return leadingNumberOfText(text.toString());
    // The buffer holds everything the reading may look at unless it was cut: then a reading that
    // reaches its end goes the long way.
    auto at = [&](int i) { return i < n ? s[i] : '\0'; };
    int i = 0;
    if (at(i) == '+' || at(i) == '-') ++i;
    const int start = at(0) == '+' ? 1 : 0;
    const int mantissaDigits = skipDecimal(at, i);
    if (cut && i >= n) return leadingNumberOfText(text.toString());
    if (mantissaDigits == 0) return 0.0;
    int end = i;
    if (at(i) == 'e' || at(i) == 'E' || at(i) == 'd' || at(i) == 'D') {
        int j = i + 1;
        if (at(j) == '+' || at(j) == '-') ++j;
        const int expDigits = skipDigits(at, j);
        if (cut && j >= n) return leadingNumberOfText(text.toString());
        if (expDigits > 0) {
            s[i] = 'e';
            end = j;
        }
    }
    double v = 0.0;
    const auto res = std::from_chars(s + start, s + end, v);
    if (res.ec == std::errc::result_out_of_range) raise(err::Overflow);
    return v;
}

double leadingNumber(const QString& text) {
    return leadingNumber(QStringView(text));
}

bool isNumeric(const QString& text) {
    const QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    int i = 0;
    const int n = s.size();
    if (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))
        ++i;
    if (i + 1 < n && s[i] == QLatin1Char('&')) {
        const QChar kind = s[i + 1].toUpper();
        if (kind != QLatin1Char('H') && kind != QLatin1Char('O'))
            return false;
        i += 2;
        if (i >= n)
            return false;
        for (; i < n; ++i) {
            const QChar c = s[i];
            const bool ok = kind == QLatin1Char('H') ? (c.isDigit() || QStringLiteral("abcdefABCDEF").contains(c))
                                                     : (c >= QLatin1Char('0') && c <= QLatin1Char('7'));
            if (!ok)
                return false;
        }
        return true;
    }
    const auto at = [&](int k) { return k < n ? s[k].unicode() : u'\0'; };
    if (skipDecimal(at, i) == 0)
        return false;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
            ++i;
        if (skipDigits(at, i) == 0)
            return false;
    }
    return i == n;
}

double parseNumber(const QString& text) {
    if (!isNumeric(text))
        raise(err::TypeMismatch);
    return leadingNumber(text);
}

QString singleText(float value) { return generalText(static_cast<double>(value), 7); }
QString doubleText(double value) { return generalText(value, 15); }
int singleText(float value, char* out) {
    return generalChars(static_cast<double>(value), 7, out);
}
int doubleText(double value, char* out) {
    return generalChars(value, 15, out);
}
QString longText(int64_t value) { return QString::number(value); }
QString invariantNumber(double value) { return doubleText(value); }

QString format(double value, const QString& pattern) {
    if (!std::isfinite(value))
        return doubleText(value);
    const int point = pattern.indexOf(QLatin1Char('.'));
    const QString intPattern = point >= 0 ? pattern.left(point) : pattern;
    const QString fracPattern = point >= 0 ? pattern.mid(point + 1) : QString();
    int minFrac = 0, maxFrac = 0;
    for (QChar c : fracPattern) {
        if (c == QLatin1Char('0')) {
            ++minFrac;
            ++maxFrac;
        } else if (c == QLatin1Char('#')) {
            ++maxFrac;
        }
    }
    // A "," or a blank between digit placeholders asks for digits in groups of three with
    // that separator ("# ##0.00" of 1810.5 is "1 810.50"); other characters are literals that
    // keep their place among the digits.
    QChar groupSep;
    for (int k = 1; k + 1 < intPattern.size(); ++k) {
        const QChar c = intPattern[k];
        const auto isPlace = [](QChar p) { return p == QLatin1Char('#') || p == QLatin1Char('0'); };
        if ((c == QLatin1Char(',') || c == QLatin1Char(' ')) && isPlace(intPattern[k - 1]) && isPlace(intPattern[k + 1])) {
            groupSep = c;
            break;
        }
    }
    const bool grouping = !groupSep.isNull();
    QString placeholders;  // the integer part's placeholders and literals, separators removed
    for (QChar c : intPattern)
        if (!(grouping && c == groupSep))
            placeholders.append(c);

    Decimal d = toDecimal(value);
    roundDecimal(d, maxFrac);
    QString intDigits, fracDigits;
    for (int k = 0; k < d.pointPos && k < d.digits.size(); ++k)
        intDigits.append(QLatin1Char(d.digits[k]));
    for (int k = d.digits.size(); k < d.pointPos; ++k)
        intDigits.append(QLatin1Char('0'));
    for (int k = std::max(0, d.pointPos); k < d.digits.size(); ++k)
        fracDigits.append(QLatin1Char(d.digits[k]));
    for (int k = d.pointPos; k < 0 && fracDigits.size() < maxFrac + 1; ++k)
        fracDigits.prepend(QLatin1Char('0'));
    if (fracDigits.size() > maxFrac)
        fracDigits.truncate(maxFrac);
    while (fracDigits.size() < minFrac)
        fracDigits.append(QLatin1Char('0'));
    while (fracDigits.size() > minFrac && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
    while (intDigits.startsWith(QLatin1Char('0')))
        intDigits.remove(0, 1);

    // Fill the integer placeholders from the right; digits beyond them go to the leftmost one.
    int minInt = 0;
    int places = 0;
    {
        bool seenZero = false;
        for (QChar c : placeholders) {
            if (c == QLatin1Char('0'))
                seenZero = true;
            if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
                ++places;
                if (seenZero)
                    ++minInt;
            }
        }
    }
    while (intDigits.size() < minInt)
        intDigits.prepend(QLatin1Char('0'));
    QString intText;
    int next = intDigits.size() - 1;  // next digit to place, from the right
    int placesLeft = places;
    for (int k = placeholders.size() - 1; k >= 0; --k) {
        const QChar c = placeholders[k];
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            --placesLeft;
            if (placesLeft == 0) {
                // The leftmost placeholder takes every digit that is left.
                if (next >= 0)
                    intText.prepend(intDigits.left(next + 1));
                next = -1;
            } else if (next >= 0) {
                intText.prepend(intDigits[next--]);
            }
        } else if (next >= 0) {
            // A literal shows only between digits; one left of every digit is dropped.
            intText.prepend(c);
        }
    }
    if (places == 0 && next >= 0)
        intText = intDigits;
    if (grouping) {
        QString grouped;
        int count = 0;
        for (int k = intText.size() - 1; k >= 0; --k) {
            grouped.prepend(intText[k]);
            if (intText[k].isDigit() && ++count % 3 == 0 && k > 0 && intText[k - 1].isDigit())
                grouped.prepend(groupSep);
        }
        intText = grouped;
    }
    QString result = intText;
    if (point >= 0 && (!fracDigits.isEmpty() || pattern.endsWith(QLatin1Char('.'))))
        result += QLatin1Char('.') + fracDigits;
    bool allZero = true;
    for (QChar c : result)
        if (c.isDigit() && c != QLatin1Char('0'))
            allZero = false;
    if (d.negative && !allZero)
        result.prepend(QLatin1Char('-'));
    return result;
}

QString morePlaces(const QString& pattern, int extra) {
    if (extra <= 0 || pattern.isEmpty() || pattern.contains(QLatin1Char(':')))
        return pattern;
    // The new places go after the last digit placeholder: literals after it keep their place.
    int last = -1;
    for (int k = 0; k < pattern.size(); ++k)
        if (pattern[k] == QLatin1Char('0') || pattern[k] == QLatin1Char('#'))
            last = k;
    if (last < 0)
        return pattern;
    const QString zeros(extra, QLatin1Char('0'));
    const bool point = pattern.left(last + 1).contains(QLatin1Char('.'));
    return pattern.left(last + 1) + (point ? zeros : QLatin1Char('.') + zeros) + pattern.mid(last + 1);
}

int decimalPlaces(const QString& pattern) {
    const int point = pattern.indexOf(QLatin1Char('.'));
    if (point < 0)
        return 0;
    int places = 0;
    for (int k = point + 1; k < pattern.size(); ++k)
        if (pattern[k] == QLatin1Char('0') || pattern[k] == QLatin1Char('#'))
            ++places;
    return places;
}

QString formatTime(int64_t secondsOfDay, const QString& pattern) {
    int64_t s = secondsOfDay % 86400;
    if (s < 0)
        s += 86400;
    const int64_t h = s / 3600, m = (s / 60) % 60, sec = s % 60;
    QString out;
    for (int i = 0; i < pattern.size();) {
        const QString two = pattern.mid(i, 2).toLower();
        if (two == QLatin1String("hh")) {
            out += QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
            i += 2;
        } else if (two == QLatin1String("mm") || two == QLatin1String("nn")) {
            out += QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
            i += 2;
        } else if (two == QLatin1String("ss")) {
            out += QStringLiteral("%1").arg(sec, 2, 10, QLatin1Char('0'));
            i += 2;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

QString mid(const QString& text, int start, int length) {
    if (start < 1)
        raise(err::InvalidProcedureCall);
    return length < 0 ? text.mid(start - 1) : text.mid(start - 1, length);
}

QString left(const QString& text, int length) {
    if (length < 0)
        raise(err::InvalidProcedureCall);
    return text.left(length);
}

QString right(const QString& text, int length) {
    if (length < 0)
        raise(err::InvalidProcedureCall);
    return text.right(length);
}

int inStr(const QString& text, const QString& what, int start) {
    if (start < 1)
        raise(err::InvalidProcedureCall);
    if (start > text.size())
        return 0;
    if (what.isEmpty())
        return start;
    return text.indexOf(what, start - 1) + 1;
}

int inStrRev(const QString& text, const QString& what) {
    if (what.isEmpty())
        return text.size();
    return text.lastIndexOf(what) + 1;
}

QStringList split(const QString& text, const QString& delimiter) {
    if (text.isEmpty())
        return {};
    if (delimiter.isEmpty())
        return {text};
    return text.split(delimiter);
}

QString trim(const QString& text) {
    int b = 0, e = text.size();
    while (b < e && text[b] == QLatin1Char(' '))
        ++b;
    while (e > b && text[e - 1] == QLatin1Char(' '))
        --e;
    return text.mid(b, e - b);
}

bool isArrayEmpty(const QStringList& array) { return array.isEmpty(); }

} // namespace orvex::rt
