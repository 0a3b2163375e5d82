/*
 * Turns an OLE colour value into a QColor. The top bit chooses the path: set, the low byte picks a
 * role of the application palette, read afresh at each call; clear, the value holds the three
 * colour bytes themselves.
 */
#include "platform/grid/OleColor.h"

#include <QGuiApplication>
#include <QPalette>

namespace orvex::ole {

QColor toColor(uint32_t ole) {
    if (ole & 0x80000000u) {
        const QPalette palette = QGuiApplication::palette();
        switch (ole & 0xFFu) {
        case 0x05: // window background
            return palette.color(QPalette::Active, QPalette::Base);
        case 0x08: // window text
            return palette.color(QPalette::Active, QPalette::Text);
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
        default:
            // An index without a case of its own falls back to the window colour.
            return palette.color(QPalette::Active, QPalette::Window);
        }
    }
    // Red is the lowest byte: 0x00C0FFFF gives red 255, green 255, blue 192.
    return QColor(static_cast<int>(ole & 0xFF), static_cast<int>((ole >> 8) & 0xFF),
                  static_cast<int>((ole >> 16) & 0xFF));
}

} // namespace orvex::ole
