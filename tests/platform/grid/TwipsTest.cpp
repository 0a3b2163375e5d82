#include "platform/grid/Twips.h"
#include "platform/color/OleColor.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

using namespace orvex;

TEST(Twips, ConvertsAtTheForcedRatioAndRoundsToWholePixels) {
    twips::setPerPixelForTest(15);
    struct Case {
        int twips;
        int pixels;
    } cases[] = {{0, 0}, {15, 1}, {10095, 673}, {22, 1}, {23, 2}, {-30, -2}};
    for (const auto& c : cases) {
        EXPECT_EQ(twips::toPixelsX(c.twips), c.pixels) << c.twips;
        EXPECT_EQ(twips::toPixelsY(c.twips), c.pixels) << c.twips;
    }
    EXPECT_EQ(twips::fromPixelsX(175), 2625);
    EXPECT_EQ(twips::toPixels(QRect(2160, 5880, 1575, 375)), QRect(144, 392, 105, 25));
    EXPECT_EQ(twips::fromPixels(QRect(1, 2, 3, 4)), QRect(15, 30, 45, 60));
    twips::setPerPixelForTest(0);
}

TEST(Twips, OffscreenScreenIsFifteenTwipsAPixel) {
    // The offscreen platform reports 96 dpi, the ratio the dialogs were designed at.
    EXPECT_EQ(twips::perPixelX(), 15);
    EXPECT_EQ(twips::perPixelY(), 15);
}

TEST(OleColor, PlainValuesHaveRedInTheLowestByteAndSystemValuesUseThePalette) {
    EXPECT_EQ(ole::toColor(ole::Red), QColor(255, 0, 0));
    EXPECT_EQ(ole::toColor(ole::Blue), QColor(0, 0, 255));
    EXPECT_EQ(ole::toColor(ole::LightYellow), QColor(255, 255, 192));
    const QPalette p = QGuiApplication::palette();
    EXPECT_EQ(ole::toColor(ole::SysWindowBackground), p.color(QPalette::Active, QPalette::Base));
    EXPECT_EQ(ole::toColor(ole::SysGrayText), p.color(QPalette::Disabled, QPalette::Text));
    // One table for the grid and the plot: the colours the plot's panels name come from it too.
    EXPECT_EQ(ole::toColor(0x80000009), QColor(Qt::white));        // title bar text
    EXPECT_EQ(ole::toColor(0x8000000C), QColor(0xab, 0xab, 0xab)); // application workspace
    EXPECT_EQ(ole::toColor(0x8000000D), p.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(ole::toColor(0x800000FE), p.color(QPalette::Active, QPalette::Window)); // unknown index
}
