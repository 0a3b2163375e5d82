// The three time boxes on an offscreen page, driven by clicks and keys: showing a time, stepping
// it, typing and leaving a box, locking, the stored step sizes, the focus events of the whole
// component and the design layout. Screenshots go to build/screenshots/editors/.
#include "graph/ui/PropertyBag.h"
#include "platform/grid/Twips.h"
#include "plugin/editors/EditorTextBox.h"
#include "plugin/editors/XTimeBox.h"
#include "plugin/editors/XTimeBoxTimeReached.h"
#include "plugin/editors/XTimeminBox.h"
#include "tests/support/AppEnvironment.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

const auto* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new orvex::test::AppEnvironment<QApplication>);

void screenshot(QWidget* w, const QString& name) {
    const QImage shot(orvex::test::screenshot(*w, "editors", name));
    const QString dir = orvex::test::screenshotDir("editors");
    // The boxes are small: a magnified copy for review.
    EXPECT_TRUE(shot.scaled(shot.size() * 4).save(dir + "/" + name + "_x4.png"));
}

// A page holding one time box and a text box beside it to take the focus away.
class TimeBoxPage : public ::testing::Test {
protected:
    void SetUp() override { orvex::twips::setPerPixelForTest(15); }
    void TearDown() override {
        page.reset();
        orvex::twips::setPerPixelForTest(0);
    }

    // The box as a page's design makes it: stored properties loaded unless told otherwise.
    template <class Box> Box* make(bool loadDesign = true) {
        page = std::make_unique<QWidget>();
        page->resize(300, 120);
        auto* box = new Box(page.get());
        box->move(20, 20);
        elsewhere = new QLineEdit(page.get());
        elsewhere->setGeometry(20, 70, 120, 24);
        if (loadDesign) box->ReadProperties(PropertyBag());
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        page->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(page.get()));
        elsewhere->setFocus(Qt::OtherFocusReason);
        return box;
    }

    static QString shown(XTimeBoxBase* box) {
        return box->txtTime(0)->text() + "|" + box->txtTime(1)->text() + "|" + box->txtTime(2)->text();
    }
    static void clickInto(XTimeBoxBase* box, int index) {
        QTest::mouseClick(box->txtTime(index), Qt::LeftButton);
    }
    static void typeInto(XTimeBoxBase* box, int index, const QString& keys) {
        clickInto(box, index);
        QTest::keyClicks(box->txtTime(index), keys);
    }
    void leave() { QTest::mouseClick(elsewhere, Qt::LeftButton); }
    bool anyBoxHasFocus(XTimeBoxBase* box) const {
        const QWidget* f = QApplication::focusWidget();
        return f && box->isAncestorOf(f);
    }

    std::unique_ptr<QWidget> page;
    QLineEdit* elsewhere = nullptr;
};

} // namespace

TEST_F(TimeBoxPage, SetValueShowsTheTimeNormalised) {
    struct Case {
        const char* input;
        const char* shown; // hours|minutes|seconds
        const char* seconds;
    };
    const Case cases[] = {
        {"05:30", "05|30|00", "19800"},
        {"5400", "01|30|00", "5400"}, // a number is a count of seconds
        {"7", "00|00|07", "7"},
        {"-60", "00|01|00", "60"},     // "-00:01:00": the hours' "-" goes with the 0
        {"120:10", "00|10|00", "600"}, // hours above 99 become 0, not 99
        {"360000", "00|00|00", "0"},   // 100 hours counted in seconds as well
        {"99:59", "99|59|00", "359940"},
        {"10:75", "10|59|00", "39540"},
        {"01:02:75", "01|02|59", "3779"},
        {"12:34:56:78", "12|34|56", "45296"}, // fields after the third are ignored
        {"", "00|00|00", "0"},
        {"abc", "00|00|00", "0"},
        {"-01:30", "00|30|00", "1800"},
        {"1.5:2.5", "02|02|00", "7320"}, // halves to even
        {" 3 : 4 ", "03|04|00", "11040"},
        {"12,5:30", "12|30|00", "45000"}, // a comma ends the number
        {"99999999999", "00|00|00", "0"}, // no 32-bit count: read as hours, above 99
    };
    auto* box = make<XTimeBoxTimeReached>();
    for (const Case& c : cases) {
        box->SetValue(QString::fromLatin1(c.input));
        EXPECT_EQ(shown(box), c.shown) << c.input;
        EXPECT_EQ(box->Value(0), QString(c.shown).replace('|', ':')) << c.input;
        EXPECT_EQ(box->Value(1), c.seconds) << c.input;
    }
    // Any format but 1 is the text.
    EXPECT_EQ(box->Value(7), box->Value(0));
}

TEST_F(TimeBoxPage, EveryWriteRaisesValueChangedBeforeSetValueReturns) {
    auto* box = make<XTimeBoxTimeReached>();
    QStringList seen;
    QObject::connect(box, &XTimeBoxBase::ValueChanged, [&] { seen << box->Value(0); });
    box->SetValue("05:30");
    // The plain numbers first, then each box normalised: a listener sees every step, the last
    // one being the final value.
    EXPECT_EQ(seen, (QStringList{"5:00:00", "5:30:00", "5:30:0", "05:30:0", "05:30:00"}));

    // Writing a box's own text again is no change.
    box->SetValue("12:34:56");
    seen.clear();
    box->SetValue("12:34:56");
    EXPECT_TRUE(seen.isEmpty());

    box->Locked(true);
    box->Locked(false);
    EXPECT_TRUE(seen.isEmpty());

    // Typing raises it per character, leaving the box when it normalises.
    typeInto(box, 1, "7");
    EXPECT_EQ(seen, (QStringList{"12:7:56"}));
    leave();
    EXPECT_EQ(seen, (QStringList{"12:7:56", "12:07:56"}));
}

TEST_F(TimeBoxPage, StepsBySpinControlAndArrowKeys) {
    struct Case {
        const char* start;
        int box; // 0 hours, 1 minutes
        int direction;
        const char* result;
    };
    const Case cases[] = {
        {"00:59", 1, +1, "01:00:00"}, {"01:00", 1, -1, "00:59:00"}, {"00:00", 1, -1, "00:00:00"},
        {"00:00", 0, -1, "00:00:00"}, {"99:59", 1, +1, "00:00:00"}, {"99:10", 0, +1, "00:10:00"},
        {"99:30", 0, +1, "00:30:00"}, {"05:30", 0, -1, "04:30:00"}, {"00:30", 0, -1, "00:00:00"},
        {"12:00", 0, +1, "13:00:00"},
    };
    auto* box = make<XTimeBoxTimeReached>();
    for (const bool byKey : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.start) + (byKey ? " by key" : " by spin control"));
            box->SetValue(c.start);
            clickInto(box, c.box);
            if (byKey)
                QTest::keyClick(box->txtTime(c.box), c.direction > 0 ? Qt::Key_Up : Qt::Key_Down);
            else
                QTest::mouseClick(c.direction > 0 ? box->upButton() : box->downButton(), Qt::LeftButton);
            EXPECT_EQ(box->Value(0), c.result);
            // The stepped box keeps the keyboard with its whole text selected.
            EXPECT_TRUE(box->txtTime(c.box)->hasFocus());
            if (!byKey) {
                EXPECT_EQ(box->txtTime(c.box)->selectedText(), box->txtTime(c.box)->text());
            }
            leave();
        }
    }
}

TEST_F(TimeBoxPage, TypedEntriesAreFilteredAndNormalisedOnLeaving) {
    struct Case {
        int box;
        const char* keys;
        const char* whileTyping;
        const char* afterLeaving;
    };
    const Case cases[] = {
        {1, "7", "7", "07"},    {1, "75", "75", "59"}, {0, "75", "75", "75"},  {1, "1.", "1.", "01"},
        {1, ".6", ".6", "01"},  {1, ".5", ".5", "00"}, {1, "a4b", "4", "04"},  {1, "-5", "5", "05"},
        {1, "123", "12", "12"}, {0, "9:", "9:", "09"}, {1, "xyz", "00", "00"}, {0, "5", "5", "05"},
    };
    auto* box = make<XTimeBoxTimeReached>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        box->SetValue("00:00");
        // The click selects the whole text, so typing replaces it.
        typeInto(box, c.box, c.keys);
        EXPECT_EQ(box->txtTime(c.box)->text(), c.whileTyping);
        leave();
        EXPECT_EQ(box->txtTime(c.box)->text(), c.afterLeaving);
    }
}

TEST_F(TimeBoxPage, AStepWhileTypingStartsFromWhatTheBoxesHold) {
    auto* box = make<XTimeBoxTimeReached>();
    // A single typed 5 in the minutes is 5 minutes.
    typeInto(box, 1, "5");
    QTest::keyClick(box->txtTime(1), Qt::Key_Up);
    EXPECT_EQ(box->Value(0), "00:06:00");
    leave();

    // An emptied hours box counts the whole time as 0.
    box->SetValue("05:30");
    clickInto(box, 0);
    QTest::keyClick(box->txtTime(0), Qt::Key_Backspace);
    ASSERT_EQ(box->txtTime(0)->text(), "");
    EXPECT_EQ(box->Value(1), "0");
    QTest::keyClick(box->txtTime(0), Qt::Key_Up);
    EXPECT_EQ(box->Value(0), "01:00:00");
    box->txtTime(0)->selectAll();
    QTest::keyClick(box->txtTime(0), Qt::Key_Backspace);
    ASSERT_EQ(box->txtTime(0)->text(), "");
    QTest::keyClick(box->txtTime(0), Qt::Key_Down);
    EXPECT_EQ(box->Value(0), "00:00:00");
    leave();

    // A typed ":" makes the text four fields, a total of -1: a step up starts from there.
    typeInto(box, 1, "5:");
    EXPECT_EQ(box->Value(1), "-1");
    QTest::keyClick(box->txtTime(1), Qt::Key_Up);
    EXPECT_EQ(box->Value(0), "00:00:59");
}

TEST_F(TimeBoxPage, BeforeAnyBoxHadTheFocusAStepChangesTheHours) {
    {
        auto* box = make<XTimeBoxTimeReached>();
        QTest::mouseClick(box->upButton(), Qt::LeftButton);
        EXPECT_EQ(box->Value(0), "01:00:00");
        EXPECT_TRUE(box->txtTime(0)->hasFocus());
    }
    {
        auto* box = make<XTimeBox>();
        QTest::mouseClick(box->upButton(), Qt::LeftButton);
        EXPECT_EQ(shown(box), "01|00|00");
        EXPECT_TRUE(box->txtTime(0)->hasFocus());
    }
    {
        // The minute box steps its hidden hours and focuses nothing.
        auto* box = make<XTimeminBox>();
        QTest::mouseClick(box->upButton(), Qt::LeftButton);
        EXPECT_EQ(box->txtTime(1)->text() + ":" + box->txtTime(2)->text(), "00:00");
        EXPECT_EQ(box->Value(0), "01:00:00");
        EXPECT_FALSE(anyBoxHasFocus(box));
        QTest::mouseClick(box->downButton(), Qt::LeftButton);
        EXPECT_EQ(box->Value(0), "00:00:00");
    }
}

TEST_F(TimeBoxPage, LockedBoxesTakeNeitherTypingNorSteps) {
    auto* box = make<XTimeBoxTimeReached>();
    box->SetValue("05:30");
    box->Locked(true);
    clickInto(box, 1);
    EXPECT_FALSE(anyBoxHasFocus(box));
    QTest::keyClicks(box->txtTime(1), "12");
    QTest::keyClick(box->txtTime(1), Qt::Key_Up);
    QTest::mouseClick(box->upButton(), Qt::LeftButton);
    QTest::mouseClick(box->downButton(), Qt::LeftButton);
    EXPECT_EQ(box->Value(0), "05:30:00");
    // Code still shows a value.
    box->SetValue("01:00");
    EXPECT_EQ(box->Value(0), "01:00:00");

    box->Locked(false);
    typeInto(box, 1, "12");
    QTest::mouseClick(box->upButton(), Qt::LeftButton);
    EXPECT_EQ(box->Value(0), "01:13:00");
}

TEST_F(TimeBoxPage, StepSizesAreOneOnceTheStoredPropertiesAreLoaded) {
    auto* box = make<XTimeBox>(/*loadDesign=*/false);
    PropertyBag saved;
    box->WriteProperties(saved);
    for (const char* key : {"HoursStep", "MinutesStep", "SecondsStep"}) {
        ASSERT_TRUE(saved.Contains(key)) << key;
        EXPECT_EQ(saved.ReadProperty(key), QVariant(0)) << key;
    }
    // Never loaded: a step is 0 seconds.
    clickInto(box, 1);
    QTest::mouseClick(box->upButton(), Qt::LeftButton);
    EXPECT_EQ(box->Value(0), "00:00:00");

    // A stored design with other sizes still gives steps of 1.
    PropertyBag design;
    design.WriteProperty("HoursStep", 5);
    design.WriteProperty("MinutesStep", 10);
    design.WriteProperty("SecondsStep", 15);
    box->ReadProperties(design);
    QTest::mouseClick(box->upButton(), Qt::LeftButton);
    EXPECT_EQ(box->Value(0), "00:01:00");
    PropertyBag resaved;
    box->WriteProperties(resaved);
    for (const char* key : {"HoursStep", "MinutesStep", "SecondsStep"})
        EXPECT_EQ(resaved.ReadProperty(key), QVariant(1)) << key;
}

TEST_F(TimeBoxPage, TheTimeBoxStepsItsSecondsAndGoesBeyond99Hours) {
    auto* box = make<XTimeBox>();
    typeInto(box, 0, "99");
    typeInto(box, 1, "59");
    typeInto(box, 2, "59");
    ASSERT_EQ(box->Value(0), "99:59:59");
    QTest::mouseClick(box->upButton(), Qt::LeftButton);
    EXPECT_EQ(shown(box), "100|00|00");
    EXPECT_EQ(box->Value(0), "100:00:00");
    EXPECT_EQ(box->Value(1), "360000");
    QTest::keyClick(box->txtTime(2), Qt::Key_Down);
    EXPECT_EQ(box->Value(0), "99:59:59");

    // Down from 00:00:00 on any box stays there; 59 seconds up is a minute.
    for (int i = 0; i < 3; ++i) {
        typeInto(box, 0, "0");
        typeInto(box, 1, "0");
        typeInto(box, 2, "0");
        clickInto(box, i);
        QTest::mouseClick(box->downButton(), Qt::LeftButton);
        EXPECT_EQ(box->Value(0), "00:00:00") << i;
    }
    leave();
    typeInto(box, 2, "59");
    QTest::mouseClick(box->upButton(), Qt::LeftButton);
    EXPECT_EQ(box->Value(0), "00:01:00");
}

TEST_F(TimeBoxPage, TheMinuteBoxCarriesIntoItsHiddenHours) {
    auto* box = make<XTimeminBox>();
    typeInto(box, 1, "59");
    typeInto(box, 2, "30");
    clickInto(box, 1);
    QTest::mouseClick(box->upButton(), Qt::LeftButton);
    EXPECT_EQ(box->txtTime(1)->text() + ":" + box->txtTime(2)->text(), "00:30");
    EXPECT_EQ(box->Value(0), "01:00:30");
    EXPECT_EQ(box->Value(1), "3630");
    EXPECT_TRUE(box->txtTime(1)->hasFocus());
    QTest::mouseClick(box->downButton(), Qt::LeftButton);
    EXPECT_EQ(box->txtTime(1)->text() + ":" + box->txtTime(2)->text(), "59:30");
    EXPECT_EQ(box->Value(0), "00:59:30");

    // Typing behaves as in the other boxes.
    typeInto(box, 2, "75");
    leave();
    EXPECT_EQ(box->txtTime(2)->text(), "59");
    typeInto(box, 1, "7");
    leave();
    EXPECT_EQ(box->txtTime(1)->text(), "07");
}

TEST_F(TimeBoxPage, TheComponentGainsAndLosesTheFocusAsAWhole) {
    auto* box = make<XTimeBoxTimeReached>();
    QStringList events;
    QObject::connect(box, &XTimeBoxBase::GotFocus, [&] { events << "got"; });
    QObject::connect(box, &XTimeBoxBase::LostFocus, [&] { events << "lost " + box->Value(0); });

    typeInto(box, 0, "3");
    QTest::keyClick(box->txtTime(0), Qt::Key_Tab); // hours to minutes: inside the component
    EXPECT_TRUE(box->txtTime(1)->hasFocus());
    EXPECT_EQ(box->txtTime(0)->text(), "03");
    QTest::keyClicks(box->txtTime(1), "7");

    // Another window takes the keyboard for a while (a message box): no event, nothing normalised.
    {
        QWidget other;
        other.resize(80, 40);
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        EXPECT_EQ(box->txtTime(1)->text(), "7");
    }
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    ASSERT_TRUE(box->txtTime(1)->hasFocus());

    // Leaving normalises the box before the page hears of it.
    leave();
    EXPECT_EQ(events, (QStringList{"got", "lost 03:07:00"}));

    // Focusing the component focuses its first box.
    box->setFocus();
    EXPECT_TRUE(box->txtTime(0)->hasFocus());
}

TEST_F(TimeBoxPage, DesignLayoutInTwipsAndTabOrder) {
    using orvex::twips::geometryOf;
    struct Case {
        const char* name;
        std::function<XTimeBoxBase*()> make;
        QSize size;
        bool hours, seconds, delimiter2;
        int outerBoxHeight; // of the hours and seconds boxes
    };
    // The hours and seconds boxes end where the container and the component end (the design's
    // 285 twips reached past both).
    const Case cases[] = {
        {"XTimeBoxTimeReached", [&] { return make<XTimeBoxTimeReached>(); }, {1080, 270}, true, false, false, 240},
        {"XTimeBox", [&] { return make<XTimeBox>(); }, {1035, 270}, true, true, true, 240},
        {"XTimeminBox", [&] { return make<XTimeminBox>(); }, {1080, 300}, false, true, true, 270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XTimeBoxBase* box = c.make();
        EXPECT_EQ(geometryOf(box).size(), c.size);
        EXPECT_EQ(geometryOf(box->findChild<QWidget*>("pboContainer")), QRect(0, 0, 1090, 300));
        EXPECT_EQ(geometryOf(box->txtTime(0)), QRect(0, 30, 230, c.outerBoxHeight));
        EXPECT_EQ(geometryOf(box->txtTime(1)), QRect(265, 30, 230, 195));
        EXPECT_EQ(geometryOf(box->txtTime(2)), QRect(525, 30, 230, c.outerBoxHeight));
        EXPECT_EQ(geometryOf(box->lblDelimiter(1)), QRect(230, 30, 45, 195));
        EXPECT_EQ(geometryOf(box->lblDelimiter(2)), QRect(495, 30, 45, 195));
        EXPECT_EQ(geometryOf(box->findChild<QWidget*>("UpDown1")), QRect(780, 0, 255, 235));
        EXPECT_EQ(box->txtTime(0)->isVisible(), c.hours);
        EXPECT_TRUE(box->txtTime(1)->isVisible());
        EXPECT_EQ(box->txtTime(2)->isVisible(), c.seconds);
        EXPECT_FALSE(box->lblDelimiter(1)->isVisible());
        EXPECT_EQ(box->lblDelimiter(2)->isVisible(), c.delimiter2);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(box->txtTime(i)->text(), "00");

        // Tab walks the shown boxes in order and then leaves the component.
        std::vector<QWidget*> order;
        for (int i = 0; i < 3; ++i)
            if (box->txtTime(i)->isVisible()) order.push_back(box->txtTime(i));
        order.front()->setFocus(Qt::TabFocusReason);
        for (size_t i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), order[i]) << i;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_FALSE(anyBoxHasFocus(box));

        elsewhere->setFocus();
        screenshot(box, c.name);
    }
}
