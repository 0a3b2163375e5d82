#include "platform/plot/OleColor.h"

#include <QApplication>
#include <QPalette>

namespace orvex {

namespace {

QColor systemColor(uint32_t index) {
    const QPalette palette = QApplication::palette();
    switch (index) {
    case 0x02:
        return QColor(0x99, 0xb4, 0xd1).darker(140); // active title bar
    case 0x03:
        return QColor(0xbf, 0xcd, 0xdb); // inactive title bar
    case 0x05:
        return palette.color(QPalette::Base); // window background
    case 0x08:
        return palette.color(QPalette::Text); // window text
    case 0x09:
        return QColor(Qt::white); // title bar text
    case 0x0c:
        return QColor(0xab, 0xab, 0xab); // application workspace
    case 0x0f:
        return palette.color(QPalette::Button); // button face
    case 0x12:
        return palette.color(QPalette::ButtonText); // button text
    case 0x13:
        return QColor(0x43, 0x4e, 0x54); // inactive caption text
    default:
        return palette.color(QPalette::Window);
    }
}

} // namespace

QColor colorFromOle(uint32_t ole) {
    if (ole & 0x80000000u) return systemColor(ole & 0xffu);
    return QColor(int(ole & 0xff), int((ole >> 8) & 0xff), int((ole >> 16) & 0xff));
}

uint32_t oleFromColor(const QColor& color) {
    return uint32_t(color.red()) | (uint32_t(color.green()) << 8) | (uint32_t(color.blue()) << 16);
}

} // namespace orvex
