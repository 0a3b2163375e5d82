#include "platform/color/OleColor.h"

#include <QGuiApplication>
#include <QPalette>

namespace orvex::ole {

namespace {

QColor systemColor(uint32_t index) {
    const QPalette palette = QGuiApplication::palette();
    switch (index) {
    case 0x02: // active title bar
        return QColor(0x99, 0xb4, 0xd1).darker(140);
    case 0x03: // inactive title bar
        return QColor(0xbf, 0xcd, 0xdb);
    case 0x05: // window background
        return palette.color(QPalette::Active, QPalette::Base);
    case 0x08: // window text
        return palette.color(QPalette::Active, QPalette::Text);
    case 0x09: // title bar text
        return QColor(Qt::white);
    case 0x0C: // application workspace
        return QColor(0xab, 0xab, 0xab);
    case 0x0D: // highlight
        return palette.color(QPalette::Active, QPalette::Highlight);
    case 0x0E: // highlight text
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    case 0x0F: // button face
        return palette.color(QPalette::Active, QPalette::Button);
    case 0x11: // grey text
        return palette.color(QPalette::Disabled, QPalette::Text);
    case 0x12: // button text
        return palette.color(QPalette::Active, QPalette::ButtonText);
    case 0x13: // inactive title bar text
        return QColor(0x43, 0x4e, 0x54);
    default:
        return palette.color(QPalette::Active, QPalette::Window);
    }
}

} // namespace

QColor toColor(uint32_t ole) {
    if (ole & 0x80000000u) return systemColor(ole & 0xFFu);
    return QColor(static_cast<int>(ole & 0xFF), static_cast<int>((ole >> 8) & 0xFF),
                  static_cast<int>((ole >> 16) & 0xFF));
}

} // namespace orvex::ole
