#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace vti {

// One 23-character live data record of the analyzer, decoded:
//   1 channel digit "0".."3", 2 event letter, 3-10 time (hex, 1/256 s), 11-18 volume (hex,
//   1/10000 mL), 19-22 pressure (hex, 16-bit two's complement), 23 one further character.
// Kept compact: a 100-hour run of twelve channels holds millions of them.
struct LiveRecord {
    int32_t time = 0;
    int32_t volume = 0;
    uint16_t pressure = 0;
    char digit = '0';
    char letter = ':';
    char tail = '1';

    static constexpr int kLength = 23;

    // Nothing when the line is not exactly 23 printable ASCII characters or a numeric field is
    // not hexadecimal: such a line is garbage and must not enter a channel's history.
    static std::optional<LiveRecord> parse(const QString& line);
    // The start marker that heads every channel's history: the channel digit of its first record
    // followed by ":000000000000000000001", whose time and volume read 0.
    static LiveRecord startMarker(char digit);

    // The record as the analyzer's text (hex digits in capitals).
    QString text() const;
    // The pressure text: decimal, negative values with a leading "-".
    QString pressureText() const;
    bool operator==(const LiveRecord&) const = default;
};

} // namespace vti
