#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace orvex::sim {

// One live data record as the analyzer sends it: 23 characters, then CR LF.
//   1      channel digit "0".."3" (key - 1)
//   2      event letter ("n" when nothing happened)
//   3-10   elapsed time since the channel's start, 1/256 s, 8 hex digits
//   11-18  delivered volume, 1/10000 mL, 8 hex digits
//   19-22  pressure in the analyzer's unit, 16-bit two's complement, 4 hex digits
//   23     check digit: the low four bits of the sum of characters 1-22, in hex
struct LiveRecord {
    int key = 1; // 1..4
    char event = 'n';
    int32_t ticks = 0;  // 1/256 s
    int32_t volume = 0; // 1/10000 mL
    int16_t pressure = 0;

    static constexpr char kNoEvent = 'n';
    static constexpr int kLength = 23;

    // The 23 characters without the line end.
    QByteArray text() const;
    // The record followed by CR LF.
    QByteArray line() const { return text() + "\r\n"; }
    // Reads a record line (with or without its line end); nothing for a line of another form or
    // with a wrong check digit.
    static std::optional<LiveRecord> parse(const QByteArray& line);
};

} // namespace orvex::sim
