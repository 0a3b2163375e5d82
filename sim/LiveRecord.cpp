/*
 * Converts between a LiveRecord and its fixed-width text. text() appends the fields in order and
 * closes with a check digit over them; parse() tests length, channel digit and check digit before
 * it reads the hex fields, so their fixed offsets lie inside the string.
 */
#include "sim/LiveRecord.h"

namespace orvex::sim {

namespace {

const char kHex[] = "0123456789ABCDEF";

// Writes the highest digit first and pads with zeros: 0x1A3 in 4 digits gives "01A3".
void appendHex(QByteArray& out, uint32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.append(kHex[(value >> shift) & 0xF]);
}

// "0n" and twenty zeros sum to 1118 = 0x45E, so the digit is "E".
char checkDigit(const QByteArray& first22) {
    unsigned sum = 0;
    for (char c : first22)
        sum += static_cast<unsigned char>(c);
    return kHex[sum & 0xF];
}

std::optional<uint32_t> readHex(const QByteArray& text, int from, int digits) {
    uint32_t value = 0;
    for (int i = from; i < from + digits; ++i) {
        const char c = text.at(i);
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        if (v < 0) return std::nullopt;
        value = (value << 4) | static_cast<uint32_t>(v);
    }
    return value;
}

} // namespace

QByteArray LiveRecord::text() const {
    QByteArray out;
    out.reserve(kLength);
    out.append(static_cast<char>('0' + (key - 1)));
    out.append(event);
    appendHex(out, static_cast<uint32_t>(ticks), 8);
    appendHex(out, static_cast<uint32_t>(volume), 8);
    appendHex(out, static_cast<uint16_t>(pressure), 4);
    // Must come last: the sum is taken over the 22 characters appended so far.
    out.append(checkDigit(out));
    return out;
}

std::optional<LiveRecord> LiveRecord::parse(const QByteArray& line) {
    QByteArray text = line;
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    if (text.size() != kLength || text.at(0) < '0' || text.at(0) > '3') return std::nullopt;
    // The check digit must be upper case, although readHex also takes lower-case digits.
    if (checkDigit(text.left(22)) != text.at(22)) return std::nullopt;
    const auto ticks = readHex(text, 2, 8);
    const auto volume = readHex(text, 10, 8);
    const auto pressure = readHex(text, 18, 4);
    if (!ticks || !volume || !pressure) return std::nullopt;
    LiveRecord r;
    r.key = text.at(0) - '0' + 1;
    r.event = text.at(1);
    r.ticks = static_cast<int32_t>(*ticks);
    r.volume = static_cast<int32_t>(*volume);
    // Narrowing to 16 bits restores the sign: FFFE becomes -2.
    r.pressure = static_cast<int16_t>(static_cast<uint16_t>(*pressure));
    return r;
}

} // namespace orvex::sim
