/*
 * Converts between the fixed-width text line and the numeric record. parse checks the length and
 * characters before hexField reads any column, and gives a record only if all three numeric fields
 * decode. text writes the same columns back through hex, so a parsed line returns unchanged except
 * that hex digits become capitals.
 */
#include "vti/decode/LiveRecord.h"

namespace vti {

namespace {

// The caller must ensure the columns exist; at most 8 digits fit the 32-bit result.
std::optional<uint32_t> hexField(const QString& line, int from, int length) {
    uint32_t value = 0;
    for (int i = from; i < from + length; ++i) {
        const char16_t c = line.at(i).unicode();
        uint32_t digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else
            return std::nullopt;
        value = (value << 4) | digit;
    }
    return value;
}

QString hex(uint32_t value, int width) {
    return QString::number(value, 16).toUpper().rightJustified(width, u'0');
}

} // namespace

std::optional<LiveRecord> LiveRecord::parse(const QString& line) {
    if (line.size() != kLength) return std::nullopt;
    // Checked before the casts to char below, which therefore lose nothing.
    for (QChar c : line)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return std::nullopt;
    const auto time = hexField(line, 2, 8);
    const auto volume = hexField(line, 10, 8);
    const auto pressure = hexField(line, 18, 4);
    if (!time || !volume || !pressure) return std::nullopt;
    LiveRecord r;
    r.digit = static_cast<char>(line.at(0).unicode());
    r.letter = static_cast<char>(line.at(1).unicode());
    // A set top bit reads as negative: "FFFFFFFF" becomes -1, and text() casts it back.
    r.time = static_cast<int32_t>(*time);
    r.volume = static_cast<int32_t>(*volume);
    r.pressure = static_cast<uint16_t>(*pressure);
    r.tail = static_cast<char>(line.at(22).unicode());
    return r;
}

LiveRecord LiveRecord::startMarker(char digit) {
    // The letter, tail and zero numbers come from the member defaults, so changing those changes
    // the marker.
    LiveRecord r;
    r.digit = digit;
    return r;
}

QString LiveRecord::text() const {
    return QString(QChar(digit)) + QChar(letter) + hex(static_cast<uint32_t>(time), 8) +
           hex(static_cast<uint32_t>(volume), 8) + hex(pressure, 4) + QChar(tail);
}

QString LiveRecord::pressureText() const {
    // Two's complement magnitude: 0xFFFE inverts to 1, plus 1 is 2, giving "-2".
    if (pressure & 0x8000) return QStringLiteral("-") + QString::number((pressure ^ 0xFFFFu) + 1u);
    return QString::number(pressure);
}

} // namespace vti
