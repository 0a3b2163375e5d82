#pragma once

#include <QString>
#include <cstdint>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// A 23-character live data record as the analyzer sends it.
inline QString recordText(int digit, char letter, uint32_t ticks, uint32_t volume, uint16_t pressure = 0) {
    auto hex = [](uint32_t v, int width) {
        return QString::number(v, 16).toUpper().rightJustified(width, u'0');
    };
    return QString::number(digit) + QChar(letter) + hex(ticks, 8) + hex(volume, 8) + hex(pressure, 4) + u'0';
}
