// The plug-in's preferences on a private registry file: loading the settings and presets, the
// preset key counter, saving in the order of the page's list, and the dialog it makes.
#include "graph/data/CTrumpetCurveSetting.h"
#include "host/IDialog.h"
#include "plugin/foundation/FDialogWrapper.h"
#include "plugin/shell/PresetListItems.h"
#include "plugin/shell/XPlugInPrefs.h"
#include "tests/plugin/shell/ShellTestSupport.h"
#include "tests/support/AppEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Exercises CPlugInPrefs as a round trip: a test writes values and numbered preset subkeys to the
// registry, RegLoad turns them into objects, and RegSave writes them back and loads them anew.
// Presets are written only from a list handed over with Initialize, so the save tests differ
// mainly in whether such a list is attached and what it holds. Keys such as "K0" exist only in
// memory and come from a counter that runs on across loads, while the registry subkeys are
// numbered by list order. The environment is registered during static initialisation, before the
// tests run, and googletest owns and deletes it.
const auto* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new orvex::test::AppEnvironment<QApplication>);

using shelltest::StoredPreset;

// Gives an empty list both before the first load, when there is no collection, and for an empty
// collection, so a test that must tell them apart checks TCSettings() itself.
QStringList keysOf(const CPlugInPrefs& prefs) {
    QStringList keys;
    if (const auto presets = prefs.TCSettings())
        for (const auto& p : *presets)
            keys << p->Key() + "=" + p->Name();
    return keys;
}

class Prefs : public shelltest::PrivateRegistry {};

} // namespace

TEST_F(Prefs, FreshLoadWithoutKeysKeepsTheDefaults) {
    // Set to true first, so that the check at the end proves that RegLoad clears it.
    OrvexQuelo4::MUtils::mfRestartMode = true;
    auto prefs = std::make_shared<CPlugInPrefs>();
    EXPECT_EQ(prefs->TCSettings(), nullptr);
    prefs->RegLoad(0, QString());
    EXPECT_EQ(prefs->PressureUnit(), 1);
    EXPECT_EQ(prefs->PCAPreTrigTimeText(), "");
    ASSERT_NE(prefs->TCSettings(), nullptr);
    EXPECT_EQ(prefs->TCSettings()->Count(), 0);
    EXPECT_FALSE(OrvexQuelo4::MUtils::mfRestartMode);
}

// Values outside 1 to 3 and text that is no number fall back to 1, while a numeric text such as
// "2" is converted.
TEST_F(Prefs, PressureUnitIsTakenOnlyFromOneToThree) {
    struct Case {
        const char* what;
        orvex::Variant stored;
        int32_t expected;
    };
    const Case cases[] = {
        {"missing", orvex::Variant(), 1},
        {"0", orvex::Variant(0), 1},
        {"4", orvex::Variant(4), 1},
        {"-1", orvex::Variant(-1), 1},
        {"3", orvex::Variant(3), 3},
        {"2", orvex::Variant(2), 2},
        {"text 2", orvex::Variant(QString("2")), 2},
        {"text abc", orvex::Variant(QString("abc")), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orvex::RegistryKey key;
        key.CreateKey(shelltest::kRoot, CPlugInPrefs::SettingsKey);
        // The registry is fresh per test, not per case: without this the "missing" case, which
        // writes nothing, could read a value left from before.
        key.DeleteValue("PressureUnit");
        if (!c.stored.isEmpty()) setSetting("PressureUnit", c.stored);
        auto prefs = std::make_shared<CPlugInPrefs>();
        prefs->RegLoad(0, QString());
        EXPECT_EQ(prefs->PressureUnit(), c.expected);
    }
}

TEST_F(Prefs, PreTriggerTimeIsTakenAsStoredText) {
    for (const QString& stored : {QString("30"), QString("5#7"), QString("1,5"), QString("")}) {
        setSetting("PCAPreTriggTime", stored);
        auto prefs = std::make_shared<CPlugInPrefs>();
        prefs->RegLoad(0, QString());
        EXPECT_EQ(prefs->PCAPreTrigTimeText(), stored);
    }
}

// Each stored preset takes a counter value even when its spans are rejected, and a new item skips
// one more. With "5-3" in second place, A gets K0, the rejected B uses up K1, C gets K2, and the
// new item passes over K3 to become K4.
TEST_F(Prefs, RejectedPresetsUseUpTheirKeyAndNewItemsSkipOne) {
    struct Case {
        const char* what;
        QList<StoredPreset> stored;
        QStringList loaded;
        QString newKey;
    };
    const Case cases[] = {
        {"three valid",
         {{"A", etu_Minutes, "1,5"}, {"B", etu_dT, "10-20"}, {"C", etu_HHMM, "00:30"}},
         {"K0=A", "K1=B", "K2=C"},
         "K4"},
        {"valid, invalid, valid",
         {{"A", etu_Minutes, "1,5"}, {"B", etu_Minutes, "5-3"}, {"C", etu_Minutes, "2"}},
         {"K0=A", "K2=C"},
         "K4"},
        {"empty spans", {{"A", etu_Minutes, ""}}, {}, "K2"},
        {"none", {}, {}, "K1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orvex::RegistryKey key;
        // Presets of the previous case must go: a shorter list overwrites only the first subkeys,
        // and the rest would be loaded as well.
        if (key.OpenKey(shelltest::kRoot, "Software\\Brenk\\Orvex\\Quelo4"))
            key.DeleteSubKey("TrumpetCurveSettings");
        addPresets(c.stored);
        auto prefs = std::make_shared<CPlugInPrefs>();
        prefs->RegLoad(0, QString());
        EXPECT_EQ(keysOf(*prefs), c.loaded);
        const auto created = prefs->CreateNewItem();
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->Key(), c.newKey);
        EXPECT_EQ(created->Name(), "[New]");
        EXPECT_EQ(created->TimeSpansString(), "");
        EXPECT_EQ(created->Unit(), etu_dT);
        // The new item is already in the collection under its key; the caller does not add it.
        EXPECT_EQ(prefs->TCSettings()->Item(c.newKey), created);
    }
}

TEST_F(Prefs, SaveWritesTheListOrderAndReloads) {
    addPresets(
        {{"A", etu_Minutes, "1,5"}, {"B", etu_dT, "10"}, {"C", etu_HHMM, "00:30"}, {"D", etu_Minutes, "7"}});
    // A stray subkey under another name goes too: the list is the whole of the presets.
    addPreset("old", {"Stray", etu_Minutes, "3"});
    auto prefs = std::make_shared<CPlugInPrefs>();
    prefs->RegLoad(0, QString());
    const auto presets = prefs->TCSettings();
    ASSERT_EQ(presets->Count(), 5);

    // The page swapped the first two entries and deleted "C" and the stray one.
    auto list = std::make_shared<OrvexQuelo4::PresetListItems>();
    // The position in this list decides the subkey: K1, which is B, comes first and is saved as
    // "1".
    list->setEntries({{"1", presets->Item("K1")}, {"2", presets->Item("K0")}, {"3", presets->Item("K3")}});
    prefs->Initialize(list);
    prefs->SetPressureUnit(3);
    prefs->SetPCAPreTrigTime("45");

    int events = 0;
    std::shared_ptr<CPlugInPrefs::Presets> seenInEvent;
    QObject::connect(prefs.get(), &CPlugInPrefs::AfterRegSave, [&] {
        // The collection is captured while the signal is being handled; comparing it later shows
        // that the reload was finished by then.
        ++events;
        seenInEvent = prefs->TCSettings();
    });
    prefs->RegSave(7, "Ignored\\Key");

    EXPECT_EQ(storedPresets(), QStringList({"1=B", "2=A", "3=D"}));
    EXPECT_EQ(setting("PressureUnit").toLong(), 3);
    // The type is checked on its own because a stored number 45 would also read as the text "45".
    EXPECT_TRUE(setting("PCAPreTriggTime").type() == orvex::Variant::Type::String);
    EXPECT_EQ(setting("PCAPreTriggTime").toString(), "45");
    // Reloaded into new objects whose keys continue the counter; the event comes after it.
    EXPECT_EQ(events, 1);
    // The old collection is still held by the local pointer, so its address cannot be reused and
    // different pointers do mean a new object.
    EXPECT_NE(prefs->TCSettings(), presets);
    EXPECT_EQ(seenInEvent, prefs->TCSettings());
    EXPECT_EQ(keysOf(*prefs), QStringList({"K5=B", "K6=A", "K7=D"}));
    EXPECT_EQ(prefs->PressureUnit(), 3);
    EXPECT_EQ(prefs->PCAPreTrigTimeText(), "45");
}

// With no list attached only the plain settings are written. B stays in the registry although its
// spans "5-3" are rejected on loading, so saving does not drop presets that could not be loaded.
TEST_F(Prefs, SaveWithoutAPageListLeavesThePresetsAlone) {
    addPresets({{"A", etu_Minutes, "1,5"}, {"B", etu_Minutes, "5-3"}});
    auto prefs = std::make_shared<CPlugInPrefs>();
    prefs->RegLoad(0, QString());
    prefs->SetPressureUnit(2);
    prefs->RegSave(0, QString());
    EXPECT_EQ(storedPresets(), QStringList({"1=A", "2=B"}));
    EXPECT_EQ(setting("PressureUnit").toLong(), 2);
    EXPECT_EQ(setting("PCAPreTriggTime").toString(), "");
}

TEST_F(Prefs, SaveOfAnEmptyListDeletesEveryPreset) {
    addPresets({{"A", etu_Minutes, "1,5"}});
    auto prefs = std::make_shared<CPlugInPrefs>();
    prefs->RegLoad(0, QString());
    // An attached empty list means "no presets", unlike no list at all. The preferences must share
    // ownership of it, as nothing else here keeps it alive until the save.
    prefs->Initialize(std::make_shared<OrvexQuelo4::PresetListItems>());
    prefs->RegSave(0, QString());
    EXPECT_EQ(storedPresets(), QStringList());
    EXPECT_EQ(prefs->TCSettings()->Count(), 0);
}

TEST_F(Prefs, SetupAnswersAndIgnoresItsArguments) {
    setSetting("PressureUnit", 2);
    auto prefs = std::make_shared<CPlugInPrefs>();
    orvex::ISetup& setup = *prefs;
    // The second pass shows that SetSettings in the first one left the answers unchanged.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(setup.HasDialog());
        EXPECT_EQ(setup.Settings().toString(), "");
        setup.SetSettings(orvex::Variant(QString("anything")));
    }
    // The unit 2 is still found, so the key comes from the class and not from these arguments.
    setup.RegLoad(12345, "Some\\Other\\Key");
    EXPECT_EQ(prefs->PressureUnit(), 2);
}

TEST_F(Prefs, DialogHostsThePageBoundToThesePreferences) {
    addPresets({{"A", etu_Minutes, "1,5"}, {"B", etu_dT, "10"}});
    auto prefs = std::make_shared<CPlugInPrefs>();
    prefs->RegLoad(0, QString());
    const auto dialog = prefs->CreateDialog();
    const auto wrapper = std::dynamic_pointer_cast<FDialogWrapper>(dialog);
    ASSERT_NE(wrapper, nullptr);
    auto* page = dynamic_cast<XPlugInPrefs*>(wrapper->page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), "isc");
    // The page attached its list: the preferences save from it, also once the page has gone.
    EXPECT_EQ(prefs->attachedList(), page->items());
    // Stops the test here if the count is wrong, since the next lines index the second entry.
    ASSERT_EQ(page->items()->count(), 2);
    EXPECT_EQ(page->items()->entries()[1].order, "2");
    EXPECT_EQ(page->items()->entries()[1].preset->Name(), "B");
    // Every call makes a new wrapper.
    EXPECT_NE(prefs->CreateDialog(), dialog);
}
