/*
 * Checks the two settings panels of the trumpet curve: the one that edits the time spans with
 * their presets, and the one around it that adds the observation range. Presets are written to the
 * registry store before a panel is initialized, because Initialize is where they are expected to
 * show up. The tests then type, click or pick from a menu as a user would, and compare the signals
 * sent with what ended up in the setting or the buffer. Text is checked on each change, but a
 * rejected text must not get through to the stored values. The store is a file shared between
 * tests, so the fixture that writes to it removes it before and after each one.
 */
#include "GraphTestSupport.h"

#include "graph/data/CTrumpetCurve.h"
#include "graph/data/CTrumpetCurveRange.h"
#include "graph/ui/XGraphSettings.h"
#include "graph/ui/XTrumpetCurveSettings.h"
#include "platform/automation/ClassFactory.h"
#include "platform/grid/Twips.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryStore.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace twips = orvex::twips;

namespace {

const QString kPresets = QString::fromLatin1(CTrumpetCurveSetting::PresetsKey);

// Writes one preset as a subkey of its own. The span text goes in unchecked, which lets a test
// plant a preset that does not parse.
void writePreset(const QString& sub, const QString& name, ETCTimeUnit unit, const QString& spanText) {
    orvex::RegistryKey key;
    const QString path = kPresets + "\\" + sub;
    key.CreateKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE, path);
    key.OpenKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE, path);
    key.SetValue("Name", name);
    key.SetValue("Description", name + " windows");
    key.SetValue("TimeUnit", int(unit));
    key.SetValue("TimeSpans", spanText);
}

// Picks menu item `item` as soon as the menu opens.
void chooseFromMenu(QMenu* menu, int item) {
    // Has to be called before the click that opens the menu, since the pick is only queued here
    // and runs once events are processed. The item is a plain index into the menu's actions; the
    // tests pass a time unit for it, so the menu must keep the order of the enum. The menu is the
    // timer's context object, so the pick is dropped if the menu is destroyed first.
    QTimer::singleShot(0, menu, [menu, item] {
        menu->actions()[item]->trigger();
        menu->close();
    });
}

// The panels mark a rejected text by turning this palette colour red.
QColor textColor(QWidget* w) {
    return w->palette().color(QPalette::Text);
}

class TimeSpanPanel : public ::testing::Test {
protected:
    void SetUp() override {
        // A store left by an earlier run would add its own presets and upset the counts and keys
        // expected below.
        QFile::remove(orvex::RegistryStore::filePath());
        writePreset("1", "Standard", etu_Minutes, "2,5,11,19,31");
        // The empty entry between the two separators keeps this preset from loading. It stands in
        // the middle so that a gap in the numbering would show.
        writePreset("2", "Broken", etu_Minutes, "5;;10");
        writePreset("3", "Short", etu_dT, "10-12");
        twips::placeAndNotify(&panel, QRect(twips::geometryOf(&panel).topLeft(), QSize(2295, 1575)));
        host.resize(400, 400);
        host.show();
    }
    void TearDown() override { QFile::remove(orvex::RegistryStore::filePath()); }
    QWidget host;
    // The host is the Qt parent and deletes the panel, so nothing here frees it. The host must
    // stay declared before this member, because the panel is constructed with its address.
    XTrumpetCurveSettings& panel = *new XTrumpetCurveSettings(&host);
};

TEST_F(TimeSpanPanel, PresetsThatDoNotLoadAreLeftOutWithGaplessKeys) {
    panel.Initialize(spans(etu_Minutes, "1"));
    ASSERT_EQ(panel.Presets().size(), 2u);
    EXPECT_EQ(panel.Presets()[0]->Key(), "K0");
    // Keys are given out after the broken preset has been dropped: "Short" is written third but
    // gets K1, not K2.
    EXPECT_EQ(panel.Presets()[1]->Key(), "K1");
    EXPECT_EQ(panel.Presets()[1]->Name(), "Short");
    EXPECT_EQ(panel.combo()->count(), 2);
}

TEST_F(TimeSpanPanel, SettingNamedLikeAPresetTakesIt) {
    auto setting = spans(etu_dT, "3");
    setting->setName("Short");
    QSignalSpy change(&panel, &XTrumpetCurveSettings::Change);
    // The match is by name alone. The preset's spans replace the "3" inside the setting object the
    // caller passed in, which is why Change is sent during Initialize.
    panel.Initialize(setting);
    EXPECT_EQ(change.count(), 1);
    EXPECT_TRUE(setting->Locked());
    EXPECT_EQ(setting->TimeSpansString(), "10-12");
    EXPECT_EQ(setting->Key(), "K1");
    EXPECT_TRUE(panel.spanText()->isReadOnly());
    EXPECT_TRUE(panel.descriptionText()->isReadOnly());

    // Typing a name makes it a custom setting.
    panel.combo()->lineEdit()->setFocus();
    // One keystroke changes the name, so the setting no longer stands for the preset: it is
    // unlocked, takes the typed text as its name and sends the second Change.
    QTest::keyClick(panel.combo()->lineEdit(), Qt::Key_X);
    EXPECT_FALSE(setting->Locked());
    EXPECT_EQ(setting->Name(), panel.combo()->currentText());
    EXPECT_EQ(change.count(), 2);
    EXPECT_FALSE(panel.spanText()->isReadOnly());
}

TEST_F(TimeSpanPanel, CustomSettingIsEditableAndQuiet) {
    // "Mine" matches no preset, so the spans stay as passed in and Initialize has nothing to
    // report.
    auto setting = spans(etu_Minutes, "5,10");
    setting->setName("Mine");
    QSignalSpy change(&panel, &XTrumpetCurveSettings::Change);
    panel.Initialize(setting);
    EXPECT_EQ(change.count(), 0);
    EXPECT_EQ(panel.combo()->currentText(), "Mine");
    EXPECT_EQ(panel.spanText()->text(), "5,10");
    EXPECT_FALSE(panel.spanText()->isReadOnly());
}

struct SpanCase {
    QString text;
    int status;
    // Only the start of the message is compared. An empty string means that no message at all may
    // come with the status.
    QString messageStart;
};

TEST_F(TimeSpanPanel, SpanTextIsCheckedOnEveryChange) {
    auto setting = spans(etu_Minutes, "5,10");
    setting->setName("Mine");
    panel.setShowRefreshButton(true);
    panel.Initialize(setting);
    // The spies are set up after Initialize, so that only the edits are counted.
    QSignalSpy change(&panel, &XTrumpetCurveSettings::Change);
    QSignalSpy status(&panel, &XTrumpetCurveSettings::ParseStatus);
    // The valid text has to stay last: the checks after the loop expect "3,7" to be stored and the
    // tooltip to be gone.
    const SpanCase cases[] = {
        {"5;10", epsInvalidChar, "20319::"},
        {"   ", epsNoString, "20322::"},
        {"3,7", epsSuccess, ""},
    };
    for (const SpanCase& c : cases) {
        change.clear();
        status.clear();
        panel.spanText()->setText(c.text);
        ASSERT_FALSE(status.isEmpty()) << c.text.toStdString();
        // The last signal is the one that counts, as the test allows more than one per edit.
        // Argument 0 is the status and argument 1 the message.
        EXPECT_EQ(status.last()[0].toInt(), c.status);
        const QString message = status.last()[1].toString();
        EXPECT_TRUE(c.messageStart.isEmpty() ? message.isEmpty() : message.startsWith(c.messageStart))
            << c.text.toStdString() << ": " << status.last()[1].toString().toStdString();
        // Five things hang on this one result: the refresh button, the Change signal, the text
        // colour, the tooltip and, after the loop, the stored spans.
        const bool ok = c.status == epsSuccess;
        EXPECT_EQ(panel.refreshButton()->isEnabled(), ok);
        EXPECT_EQ(change.count(), ok ? 1 : 0);
        EXPECT_EQ(textColor(panel.spanText()) == QColor(Qt::red), !ok) << c.text.toStdString();
        EXPECT_EQ(panel.spanText()->toolTip().isEmpty(), ok);
    }
    EXPECT_EQ(setting->TimeSpansString(), "3,7");
    EXPECT_EQ(panel.spanText()->toolTip(), "");
    panel.spanText()->setText("5;10");
    // The tooltip holds the plain sentence, whereas the message in the signal starts with
    // "20319::".
    EXPECT_EQ(panel.spanText()->toolTip(),
              "The time spans string contains invalid characters. Please correct and try again.");
    EXPECT_EQ(setting->TimeSpansString(), "3,7") << "a rejected text leaves the setting as it was";
}

TEST_F(TimeSpanPanel, UnitChangeChecksTheTextAgain) {
    auto setting = spans(etu_Minutes, "5,10");
    setting->setName("Mine");
    panel.Initialize(setting);
    QSignalSpy status(&panel, &XTrumpetCurveSettings::ParseStatus);
    // The pick is queued first and the click then opens the menu.
    chooseFromMenu(panel.unitMenu(), etu_HHMM);
    QTest::mouseClick(panel.popUpPicture(), Qt::LeftButton);
    EXPECT_EQ(setting->Unit(), etu_HHMM) << "the unit changes even when the text is then rejected";
    ASSERT_EQ(status.count(), 1);
    // "5,10" is valid as minutes but not in the new unit, so the same text is checked again and
    // fails without having been edited.
    EXPECT_NE(status.last()[0].toInt(), epsSuccess);
}

TEST_F(TimeSpanPanel, LockedPanelRefusesEdits) {
    auto setting = spans(etu_Minutes, "5,10");
    panel.Initialize(setting);
    // Locking works on a custom setting too. The unit picker is hidden, while the text fields stay
    // in view and become read-only.
    panel.setLocked(true);
    EXPECT_TRUE(panel.popUpPicture()->isHidden());
    EXPECT_TRUE(panel.combo()->lineEdit()->isReadOnly());
    EXPECT_TRUE(panel.spanText()->isReadOnly());
    EXPECT_TRUE(panel.descriptionText()->isReadOnly());
}

TEST_F(TimeSpanPanel, RefreshButtonTakesRoomFromTheCombo) {
    twips::placeAndNotify(&panel, QRect(twips::geometryOf(&panel).topLeft(), QSize(3000, 1575)));
    panel.setShowRefreshButton(false);
    EXPECT_EQ(twips::geometryOf(panel.combo()).width(), 3000);
    panel.setShowRefreshButton(true);
    // The button takes its 270 twips out of the combo, so 3000 becomes 2730 and the panel's total
    // width stays the same.
    EXPECT_EQ(twips::geometryOf(panel.combo()).width(), 3000 - 270);
    QSignalSpy refresh(&panel, &XTrumpetCurveSettings::ObsWndChange);
    QTest::mouseClick(panel.refreshButton(), Qt::LeftButton);
    EXPECT_EQ(refresh.count(), 1);
}

class GraphSettingsPanel : public ::testing::Test {
protected:
    void SetUp() override {
        buffer = makeBuffer(100, spans(etu_Minutes, "2,5"));
        host.resize(400, 400);
        host.show();
        // The panel is initialized once the host is shown, so each test starts with the buffer's
        // settings already loaded.
        panel.Initialize(buffer);
    }
    std::shared_ptr<CDynamicArray> buffer;
    QWidget host; // a child is resized at once, a top-level window only when the platform says so
    XGraphSettings& panel = *new XGraphSettings(&host);
};

TEST_F(GraphSettingsPanel, RangeIsCheckedAndStoredOnRefresh) {
    EXPECT_EQ(panel.rangeText()->text(), "");
    EXPECT_EQ(panel.dTText()->text(), "1 seconds");
    EXPECT_FALSE(panel.refreshButton()->isEnabled());
    // The unit is chosen before the range is typed, so "10-20" is read as minutes and stored with
    // that unit.
    chooseFromMenu(panel.unitMenu(), etu_Minutes);
    QTest::mouseClick(panel.popUpPicture(), Qt::LeftButton);
    QSignalSpy refresh(&panel, &XGraphSettings::RefreshObsWnd);

    // The upper end lies below the lower one. The text is refused as it is typed, and the button
    // stays disabled so that it cannot be stored.
    panel.rangeText()->setText("20-10");
    EXPECT_FALSE(panel.refreshButton()->isEnabled());
    EXPECT_EQ(textColor(panel.rangeText()), QColor(Qt::red));
    EXPECT_TRUE(panel.rangeText()->toolTip().contains("illegal interval"));

    panel.rangeText()->setText("10-20");
    ASSERT_TRUE(panel.refreshButton()->isEnabled());
    EXPECT_FALSE(buffer->TrumpetCurve()->Range()->HasRange()) << "checking stores nothing";
    QTest::mouseClick(panel.refreshButton(), Qt::LeftButton);
    ASSERT_EQ(refresh.count(), 1);
    // A null setting tells the receiver that the range was refreshed and the time spans were not;
    // the embedded panel's refresh passes its setting instead.
    EXPECT_EQ(refresh[0][0].value<std::shared_ptr<CTrumpetCurveSetting>>(), nullptr);
    EXPECT_EQ(buffer->TrumpetCurve()->Range()->Min(), 10);
    EXPECT_EQ(buffer->TrumpetCurve()->Range()->Max(), 20);
    EXPECT_EQ(buffer->TrumpetCurve()->Range()->Unit(), etu_Minutes);
}

TEST_F(GraphSettingsPanel, EmbeddedRefreshPassesItsSetting) {
    QSignalSpy refresh(&panel, &XGraphSettings::RefreshObsWnd);
    QTest::mouseClick(panel.timeSpans()->refreshButton(), Qt::LeftButton);
    ASSERT_EQ(refresh.count(), 1);
    // Pointers are compared: the signal must carry the very setting object the curve holds, not an
    // equal copy.
    EXPECT_EQ(refresh[0][0].value<std::shared_ptr<CTrumpetCurveSetting>>(),
              buffer->TrumpetCurve()->Setting());
}

TEST_F(GraphSettingsPanel, InterrogationTimeNeedsRoom) {
    // 2880 twips is the least height at which the interrogation time is shown. At 2879 it is
    // hidden and the range label moves up to the top edge in its place.
    twips::placeAndNotify(&panel, QRect(twips::geometryOf(&panel).topLeft(), QSize(2340, 2879)));
    EXPECT_TRUE(panel.dTText()->isHidden());
    EXPECT_EQ(twips::geometryOf(panel.rangeLabel()).top(), 0);
    twips::placeAndNotify(&panel, QRect(twips::geometryOf(&panel).topLeft(), QSize(2340, 2880)));
    EXPECT_FALSE(panel.dTText()->isHidden());
}

} // namespace

namespace {

TEST(SettingsPanels, CreatedByProgId) {
    QWidget parent;
    auto& factory = orvex::ClassFactory::instance();
    // qobject_cast gives null for a control that was not created as well as for one of another
    // class, so one check covers both.
    EXPECT_TRUE(qobject_cast<XTrumpetCurveSettings*>(
        factory.createControl("OrvexQuelo4Graph.XTrumpetCurveSettings", &parent)));
    EXPECT_TRUE(
        qobject_cast<XGraphSettings*>(factory.createControl("OrvexQuelo4Graph.XGraphSettings", &parent)));
}

} // namespace
