/*
 * Checks small shared helpers: time texts, lookups in comma-separated port lists, and the
 * settings, port probe and window flags of MConstants. The text and list tests are tables of
 * inputs and expected results. The last test points ORVEX_REGISTRY at a file in a temporary
 * directory and writes the values there before it reads them back through MConstants.
 */
#include "QtAppEnvironment.h"

#include "common/MConstants.h"
#include "common/TimeTexts.h"
#include "platform/automation/RuntimeError.h"
#include "platform/registry/RegistryKey.h"

#include <QTemporaryDir>
#include <QWidget>
#include <climits>

using namespace orvex;



TEST(TimeTexts, SecondsToTimeString) {
    struct Case { int64_t seconds; const char* text; };
    // Hours neither wrap at 24 nor stop at two digits, and a negative time is its positive text
    // behind a minus sign. INT32_MAX is 596523 hours and 847 seconds, which is 14:07.
    const Case cases[] = {
        {0, "00:00:00"},       {59, "00:00:59"},        {3661, "01:01:01"},   {-5, "-00:00:05"},
        {-3600, "-01:00:00"},  {359999, "99:59:59"},    {360000, "100:00:00"}, {INT32_MAX, "596523:14:07"},
        {INT32_MIN, "-596523:14:08"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecondsToTimeString(c.seconds), QString(c.text)) << c.seconds;
}

// The stop time as the configuration's grid and report show it: without seconds only where they
// are 0.
TEST(TimeTexts, StopTimeText) {
    // Only a third part of exactly "00" is dropped; "12:05" has no seconds to lose and "00:00:5"
    // stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"00:00:00", "00:00"},    {"01:30:00", "01:30"},  {"00:01:30", "00:01:30"},
        {"99:59:59", "99:59:59"}, {"12:05", "12:05"},     {"", ""},
        {"100:00:00", "100:00"},  {"00:00:5", "00:00:5"},
    };
    for (const auto& [time, shown] : cases)
        EXPECT_EQ(StopTimeText(time), QString(shown)) << time;
}

TEST(TimeTexts, PrependZero) {
    EXPECT_EQ(PrependZero(0), "00");
    EXPECT_EQ(PrependZero(9), "09");
    EXPECT_EQ(PrependZero(10), "10");
    EXPECT_EQ(PrependZero(123), "123");
}

TEST(PortLists, ChannelOffsetOfPort) {
    struct Case { const char* list; const char* ports; int offset; };
    // The offset is four for each place in the list, taken from the first of the given ports: 9 is
    // third in "3,5,9,", so 2 * 4 = 8. A port not in the list gives 0, the same as the first one.
    const Case cases[] = {
        {"3,5,", "5,", 4}, {"3,5,", "3,", 0}, {"3,5,", "7,", 0},
        {"3,5", "5,", 0},  // without the closing comma the last port is lost
        {"3,5,9,", "9,3,", 8}, {"", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MConstants::ChannelOffsetOfPort(c.list, c.ports), c.offset) << c.list << " / " << c.ports;
    // An empty port text throws when the list has entries, while two empty texts give 0.
    EXPECT_THROW(MConstants::ChannelOffsetOfPort("3,5,", ""), RuntimeError);
}

TEST(PortLists, PortIndexInList) {
    EXPECT_EQ(MConstants::PortIndexInList("3,5,7,", "7"), 2);
    // An absent port gives 0, which a caller cannot tell from the first place.
    EXPECT_EQ(MConstants::PortIndexInList("3,5,7,", "9"), 0);
    EXPECT_EQ(MConstants::PortIndexInList("3, 5,", "5"), 1);
}

TEST(MConstants, TestGuideSettingAndPortProbe) {
    QTemporaryDir dir;
    qputenv("ORVEX_REGISTRY", dir.filePath("registry.ini").toLocal8Bit());
    EXPECT_FALSE(MConstants::TestGuideSetting());  // no key at all
    RegistryKey key;
    ASSERT_TRUE(key.CreateKey(RegistryRoot::HKEY_LOCAL_MACHINE, "Software\\Brenk\\Orvex\\Executive\\System"));
    struct Case { Variant value; bool expected; };
    // The value must be stored as a number: the text "4" reads false where the number 4 reads
    // true. It is no plain threshold either, as 8 is false between 4 and 9.
    const Case cases[] = {{Variant(4), true},  {Variant(8), false}, {Variant(9), true},
                          {Variant(0), false}, {Variant(-1), false}, {Variant(QString("4")), false}};
    for (const auto& c : cases) {
        key.SetValue("Test guide settings", c.value);
        EXPECT_EQ(MConstants::TestGuideSetting(), c.expected) << c.value.toString().toStdString();
    }

    EXPECT_EQ(MConstants::CommPortExists(0), 0);
    RegistryKey ports;
    ASSERT_TRUE(ports.CreateKey(RegistryRoot::HKEY_LOCAL_MACHINE, "Software\\Brenk\\Orvex\\Quelo4\\Ports"));
    // The value is the path behind the port, and an existing directory is enough for the probe to
    // find it.
    ports.SetValue("COM7", Variant(dir.path()));
    EXPECT_NE(MConstants::CommPortExists(7), 0);
    // The same entry with a path that does not exist must give 0, so the probe looks at the path
    // and not just at the entry.
    ports.SetValue("COM7", Variant(dir.filePath("missing")));
    EXPECT_EQ(MConstants::CommPortExists(7), 0);

    QWidget form;
    MConstants::MakeTopMostForm(&form);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form.testAttribute(Qt::WA_ShowWithoutActivating));
    // Later tests in this process must not be pointed at the directory, which is deleted as the
    // test ends.
    qunsetenv("ORVEX_REGISTRY");
}
