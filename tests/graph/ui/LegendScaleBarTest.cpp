/*
 * Checks the X and Y scale bars and the graph's legend key as widgets: layout in twips, simulated
 * mouse clicks, the signals they raise, and what they store in a property bag. Each test builds
 * its own widget, acts on it through setters or QTest clicks, then reads back geometry, state or a
 * signal count. The scale bar tests share two helpers, one for the click position and one that
 * reads the button order from the geometry.
 */
#include "graph/ui/PropertyBag.h"
#include "graph/ui/XGraphLegend.h"
#include "graph/ui/XGraphScaleX.h"
#include "graph/ui/XGraphScaleY.h"
#include "platform/automation/RuntimeError.h"
#include "platform/grid/Twips.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace twips = orvex::twips;

namespace {

QPoint centre(QWidget* w) {
    // In the widget's own coordinates, which is what QTest expects for a click position.
    return w->rect().center();
}

// Left to right (X) or top to bottom (Y): the buttons in the order they stand.
QList<int> order(XGraphScaleBar& bar, bool horizontal) {
    // Position comes first in the pair, so the sort goes by place on the bar and the button number
    // only settles a tie.
    QList<QPair<int, int>> placed;
    for (int k = 0; k < 5; ++k)
        if (bar.ButtonShown(k))
            placed << qMakePair(horizontal ? twips::geometryOf(bar.button(k)).left()
                                           : twips::geometryOf(bar.button(k)).top(),
                                k);
    std::sort(placed.begin(), placed.end());
    QList<int> out;
    for (const auto& p : placed)
        out << p.second;
    return out;
}

TEST(ScaleBar, LaysOutFiveButtonsAndShrinksForHiddenOnes) {
    XGraphScaleX x;
    EXPECT_EQ(twips::geometryOf(&x).width(), 1230);
    EXPECT_EQ(twips::geometryOf(&x).height(), 300);
    EXPECT_EQ(order(x, true), (QList<int>{4, 3, 2, 1, 0}));
    x.EnableButton(3, false);
    x.EnableButton(1, false);
    // Each shown button adds 240 twips to a fixed 30: five give 1230, three give 750, none gives
    // 30.
    EXPECT_EQ(twips::geometryOf(&x).width(), 750);
    EXPECT_EQ(order(x, true), (QList<int>{4, 2, 0}));
    // A button shown again returns to its own place between 4 and 2, not to the end of the bar.
    x.EnableButton(3, true);
    EXPECT_EQ(order(x, true), (QList<int>{4, 3, 2, 0}));
    // Button 1 is already hidden here; hiding it again must not take another 240 twips off the
    // width.
    for (int k = 0; k < 5; ++k)
        x.EnableButton(k, false);
    EXPECT_EQ(twips::geometryOf(&x).width(), 30);
    EXPECT_EQ(twips::geometryOf(&x).height(), 300);

    XGraphScaleY y;
    EXPECT_EQ(twips::geometryOf(&y).width(), 300);
    EXPECT_EQ(twips::geometryOf(&y).height(), 1230);
    EXPECT_EQ(order(y, false), (QList<int>{0, 1, 2, 3, 4}));
}

TEST(ScaleBar, ButtonNumberOutsideTheBarFailsBeforeAnyChange) {
    XGraphScaleX x;
    // Buttons run from 0 to 4, so 5 is the first number outside. The unchanged width afterwards
    // shows that the throw came before any layout work.
    EXPECT_THROW(x.EnableButton(5, false), orvex::RuntimeError);
    EXPECT_EQ(twips::geometryOf(&x).width(), 1230);
}

TEST(ScaleBar, AutoButtonTogglesBeforeTheActionIsRaised) {
    XGraphScaleX x;
    x.show();
    ASSERT_TRUE(x.AutoScale());
    const QImage autoPicture = x.picture(2).toImage();
    // Starts as true so that the check below also fails if the handler never runs; the picture
    // check alone would pass then, since a null image differs from the automatic one too.
    bool seenInHandler = true;
    QImage pictureInHandler;
    QObject::connect(&x, &XGraphScaleBar::ScaleAction, [&](int action) {
        EXPECT_EQ(action, 2);
        seenInHandler = x.AutoScale();
        pictureInHandler = x.picture(2).toImage();
    });
    QTest::mouseClick(x.button(2), Qt::LeftButton, {}, centre(x.button(2)));
    EXPECT_FALSE(seenInHandler);
    EXPECT_NE(pictureInHandler, autoPicture) << "the manual pictures show before the action";
}

// The word AUTO over the box stands whole inside its picture: the picture's outer columns, next
// to the arrows of the buttons beside it, carry none of it, on both bars and in both states.
TEST(ScaleBar, TheAutoWordStaysInsideItsPicture) {
    XGraphScaleX x;
    XGraphScaleY y;
    for (XGraphScaleBar* bar : {static_cast<XGraphScaleBar*>(&x), static_cast<XGraphScaleBar*>(&y)}) {
        for (bool automatic : {true, false}) {
            bar->setAutoScale(automatic);
            // Converted so that every pixel carries an alpha value to read. Below 40 counts as
            // clear, which leaves room for faint smoothing; above 128 counts as ink.
            const QImage picture = bar->picture(2).toImage().convertToFormat(QImage::Format_ARGB32);
            int inked = 0;
            for (int row = 0; row < 7; ++row) {
                EXPECT_LT(qAlpha(picture.pixel(0, row)), 40) << row;
                EXPECT_LT(qAlpha(picture.pixel(picture.width() - 1, row)), 40) << row;
                for (int col = 0; col < picture.width(); ++col)
                    inked += qAlpha(picture.pixel(col, row)) > 128;
            }
            // An empty picture would pass the two edge checks, so some solid pixels are required
            // as well.
            EXPECT_GT(inked, 8) << "the word is drawn";
        }
    }
}

TEST(ScaleBar, DoubleClickActsTwiceAndClicksInsideAHandlerAreDropped) {
    XGraphScaleX x;
    x.show();
    QSignalSpy spy(&x, &XGraphScaleBar::ScaleAction);
    QTest::mouseClick(x.button(0), Qt::LeftButton, {}, centre(x.button(0)));
    QTest::mouseDClick(x.button(0), Qt::LeftButton, {}, centre(x.button(0)));
    QTest::mouseRelease(x.button(0), Qt::LeftButton, {}, centre(x.button(0)));
    // One action from the single click and one more from the double click with its closing
    // release.
    EXPECT_EQ(spy.count(), 2);

    int nested = 0;
    QObject::connect(&x, &XGraphScaleBar::ScaleAction, [&](int action) {
        if (action != 4) return;
        ++nested;
        // Clicks the same button from inside its own action. If the click were not dropped, the
        // handler would enter itself again and the count would pass 1.
        QTest::mouseClick(x.button(4), Qt::LeftButton, {}, centre(x.button(4)));
    });
    QTest::mouseClick(x.button(4), Qt::LeftButton, {}, centre(x.button(4)));
    EXPECT_EQ(nested, 1);
}

TEST(ScaleBar, AutoScaleLetNotifiesOnlyOnChange) {
    XGraphScaleY y;
    QSignalSpy changed(&y, &XGraphScaleBar::PropertyChanged);
    QSignalSpy actions(&y, &XGraphScaleBar::ScaleAction);
    // The bar starts with automatic scaling on, so this sets the value it already has.
    y.setAutoScale(true);
    EXPECT_EQ(changed.count(), 0);
    y.setAutoScale(false);
    EXPECT_EQ(changed.count(), 1);
    // A change made by code raises PropertyChanged but no ScaleAction.
    EXPECT_EQ(actions.count(), 0);
    PropertyBag bag;
    y.WriteProperties(bag);
    // The fallback passed is true, so false can only come from a value that was written.
    EXPECT_EQ(bag.ReadProperty("AutoScale", true).toBool(), false);
    y.setAutoScale(true);
    PropertyBag empty;
    y.WriteProperties(empty);
    EXPECT_EQ(empty.Count(), 0) << "a default value is not written";
}

TEST(Legend, EveryChangeOfTheTickRaisesOneClick) {
    XGraphLegend key;
    key.show();
    QSignalSpy clicks(&key, &XGraphLegend::Click);
    key.setValue(1);
    EXPECT_EQ(clicks.count(), 1);
    key.setValue(1);
    EXPECT_EQ(clicks.count(), 1);
    QTest::mouseClick(key.captionLabel(), Qt::LeftButton);
    EXPECT_EQ(key.Value(), 0);
    EXPECT_EQ(clicks.count(), 2);
    QTest::mouseClick(key.keySquare(), Qt::LeftButton);
    EXPECT_EQ(key.Value(), 1);
    QTest::mouseClick(key.checkBox(), Qt::LeftButton);
    EXPECT_EQ(key.Value(), 0);
    // One click from the first setValue, then one each from the caption, the square and the check
    // box; the repeated setValue added none.
    EXPECT_EQ(clicks.count(), 4);
}

TEST(Legend, GreyKeyBecomesUntickedOnACaptionClick) {
    XGraphLegend key;
    key.show();
    // 2 is the grey state. A caption click takes it to 0, the same as from 1.
    key.setValue(2);
    QTest::mouseClick(key.captionLabel(), Qt::LeftButton);
    EXPECT_EQ(key.Value(), 0);
}

TEST(Legend, CaptionLetEndsTheStripAtTheText) {
    XGraphLegend key;
    key.setCaption("Overall percentage error");
    EXPECT_EQ(twips::geometryOf(&key).width(), 510 + twips::geometryOf(key.captionLabel()).width());
}

TEST(Legend, PropertyBagDefaults) {
    XGraphLegend key;
    PropertyBag bag;
    // Only the caption is in the bag, so the colours and the value read below are the defaults
    // that ReadProperties falls back on.
    bag.WriteProperty("Caption", "Limits");
    key.ReadProperties(bag);
    EXPECT_EQ(key.BackColor(), 0x8000000Cu) << "application workspace, not the designed grey";
    EXPECT_EQ(key.ForeColor(), 0x00FFFFFFu);
    EXPECT_EQ(key.Caption(), "Limits");
    EXPECT_EQ(key.Value(), 0);
    PropertyBag out;
    key.WriteProperties(out);
    // Both colours and the value still equal their defaults and are left out, so the caption is
    // the one entry.
    EXPECT_EQ(out.Count(), 1);
    EXPECT_EQ(out.ReadProperty("Caption").toString(), "Limits");
}

} // namespace
