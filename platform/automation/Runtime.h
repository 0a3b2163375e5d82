#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// The number and text rules every module of this system follows. Nothing else rounds,
// formats or parses numbers: call these. Every number text uses "." as the decimal point,
// whatever the user's locale, so stored files, analyzer commands and screens agree.
namespace orvex::rt {

// Rounds halves to the even neighbour (0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -2.5 -> -2), optionally at
// `digits` decimal places.
double roundHalfEven(double value, int digits = 0);
// 10 to the power `exponent`, the same double std::pow gives, from a table for the exponents
// a rounding or a scale uses (-22 to 22).
double powerOfTen(int exponent);

// Whole-number conversions with halves to even; out of range raises err::Overflow.
int32_t toLong(double value);     // 32-bit
int16_t toInteger(double value);  // 16-bit
// Single precision, as the original stores measured values.
float toSingle(double value);

// The number at the start of a text: leading blanks, tabs and line feeds skipped, blanks inside
// the number ignored, "." the only decimal point, an optional exponent, "&H"/"&O" prefixes; the
// reading stops at the first character that cannot continue it. "abc" -> 0, "12,5" -> 12.
double leadingNumber(const QString& text);
// The same reading of a part of a text, without copying it.
double leadingNumber(QStringView text);

// True when the whole text (blanks around allowed) is a number text, in "." notation.
bool isNumeric(const QString& text);
// Strict reading of a number text; raises err::TypeMismatch when isNumeric() is false.
double parseNumber(const QString& text);

// Number texts: single precision with up to 7 significant digits, double with up to 15,
// shortest form, no trailing zeros, "E+nn" notation for very large or small values.
QString singleText(float value);
QString doubleText(double value);
QString longText(int64_t value);
// The decimal text of a number independent of regional settings (same as doubleText).
QString invariantNumber(double value);
// singleText and doubleText written into a character buffer of at least kNumberChars, for texts
// of many numbers; answers the number of characters written (no terminating zero).
constexpr int kNumberChars = 32;
int singleText(float value, char* out);
int doubleText(double value, char* out);

// Format(value, pattern) for the number patterns in use: "0", "0.0", "0.00", "0.000",
// "##0.00", "###0.000", "# ##0.00" (a blank as thousands separator), "#,##0.00", "00" etc.
// Rounding of the last digit is half away from zero, as the original's Format does.
QString format(double value, const QString& pattern);
// The number pattern with `extra` more decimal places ("# ##0.00", 1 -> "# ##0.000"; "0", 1 ->
// "0.0"); time patterns, empty patterns and extra <= 0 leave it as it is.
QString morePlaces(const QString& pattern, int extra);
// The decimal places a number pattern prints at most ("# ##0.00" -> 2, "0" -> 0).
int decimalPlaces(const QString& pattern);

// Time patterns "HH:MM:SS", "hh:mm:ss", "hh:mm", "mm:ss" over a count of seconds in a day.
QString formatTime(int64_t secondsOfDay, const QString& pattern);

// Texts with 1-based positions.
QString mid(const QString& text, int start, int length = -1);
QString left(const QString& text, int length);
QString right(const QString& text, int length);
// Position (from 1) of `what` in `text` from `start`, 0 when absent.
int inStr(const QString& text, const QString& what, int start = 1);
int inStrRev(const QString& text, const QString& what);
// Split as the original does: an empty text gives an empty array.
QStringList split(const QString& text, const QString& delimiter);
QString trim(const QString& text);
// True when the array holds no element (never filled, or split from an empty text).
bool isArrayEmpty(const QStringList& array);

} // namespace orvex::rt
