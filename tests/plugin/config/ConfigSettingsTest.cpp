// The Flow, Occlusion and Dual Flow configurations: creation defaults, the setters' clamps, the
// registry's pressure unit and trumpet-curve preset, cloning, and the editor dialog with the
// occlusion pressure-unit link to the owner's limits.
#include "ConfigTestSupport.h"

#include "graph/data/CTrumpetCurveSetting.h"
#include "host/BaseTestElement.h"
#include "host/CallBack.h"
#include "host/HostErrorService.h"
#include "host/ITestGuideSettings.h"
#include "plugin/config/CConfigDualFlow.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/foundation/FDialogWrapper.h"
#include "tests/support/AppEnvironment.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QTest>

using namespace configtest;
using OrvexQuelo4::ConfigFrame;

namespace {

// The initialiser runs before main, which registers the environment in time for the test run.
// GoogleTest takes ownership of it, so nothing here deletes it; the pointer exists only to make
// the call happen.
const auto* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new orvex::test::AppEnvironment<QApplication>);

using ConfigSettings = RegistryTest;

} // namespace

// The members shared through ConfigFrame are checked in one loop over the three types, then the
// row and values that belong to each type.
TEST_F(ConfigSettings, NewConfigurationsHoldTheirDefaults) {
    auto flow = std::make_shared<CConfigFlow>();
    auto occl = std::make_shared<CConfigOcclusion>();
    auto dual = std::make_shared<CConfigDualFlow>();
    for (const ConfigFrame* c : {static_cast<ConfigFrame*>(flow.get()), static_cast<ConfigFrame*>(occl.get()),
                                 static_cast<ConfigFrame*>(dual.get())}) {
        EXPECT_EQ(c->ChannelSelect(), 1);
        EXPECT_EQ(c->TestTime(), 3600);
        EXPECT_EQ(c->InterrogationTime(), 1);
        EXPECT_EQ(c->PressureUnit(), 1);
        EXPECT_EQ(c->TimeReachedHour(), 0);
        EXPECT_EQ(c->TimeReachedMins(), 0);
        EXPECT_EQ(c->TimeReachedChecked(), 0);
        EXPECT_TRUE(c->AutoStart());
        EXPECT_FALSE(c->AutoAdvance());
        EXPECT_EQ(c->AllowFewerch(), 0);
        EXPECT_FALSE(c->RegistryRead());
        EXPECT_FALSE(c->LoopBack());
        EXPECT_TRUE(c->HasDialog());
        // The serial number collection exists from the start and is empty, while the test guide
        // collection is null until someone sets it.
        ASSERT_TRUE(c->ChannelSNResult());
        EXPECT_EQ(c->ChannelSNResult()->Count(), 0);
        EXPECT_FALSE(c->TGCollection());
        EXPECT_TRUE(c->TestGuideConfig());
    }
    // The default row and the single values agree: the first two fields, 500 and 20, are also the
    // flow rate and the total volume.
    EXPECT_EQ(rowsOf(*flow), QStringList{"500#20#0#00:00:00"});
    EXPECT_EQ(flow->FlowRate(), 500);
    EXPECT_EQ(flow->TotalVolume(), 20);
    EXPECT_EQ(rowsOf(*occl), QStringList{"100"});
    EXPECT_EQ(occl->FlowRate(), 100);
    // Occlusion is the type without a trumpet curve, so code working on any configuration has to
    // allow for null here.
    EXPECT_FALSE(occl->TrumpetCurveSetting());
    EXPECT_FALSE(occl->Owner());
    EXPECT_EQ(rowsOf(*dual), QStringList{"10#50#5#15#0#00:00:00"});
    EXPECT_EQ(dual->PrimaryFlowRate(), 10);
    EXPECT_EQ(dual->SecondaryFlowRate(), 50);
    EXPECT_EQ(dual->PrimaryVolume(), 5);
    EXPECT_EQ(dual->SecondaryVolume(), 15);
}

TEST_F(ConfigSettings, SettersClampAsEachTypeSays) {
    // An input and the value the getter must give afterwards; what names the input in a failure
    // message.
    struct Case {
        const char* what;
        int32_t in, out;
    };
    auto flow = std::make_shared<CConfigFlow>();
    // Flow rates and the total volume of Flow are held within 0 to 1000: -5 becomes 0 and 1500
    // becomes 1000. One table serves four setters because they share these bounds.
    const Case flowRates[] = {{"0", 0, 0},       {"-5", -5, 0},        {"1", 1, 1},
                              {"250", 250, 250}, {"1000", 1000, 1000}, {"1500", 1500, 1000}};
    for (const Case& c : flowRates) {
        flow->setFlowRate(c.in);
        EXPECT_EQ(flow->FlowRate(), c.out) << "FlowRate " << c.what;
        flow->setTotalVolume(c.in);
        EXPECT_EQ(flow->TotalVolume(), c.out) << "TotalVolume " << c.what;
    }
    auto dual = std::make_shared<CConfigDualFlow>();
    for (const Case& c : flowRates) {
        dual->setPrimaryFlowRate(c.in);
        EXPECT_EQ(dual->PrimaryFlowRate(), c.out) << "PrimaryFlowRate " << c.what;
        dual->setSecondaryFlowRate(c.in);
        EXPECT_EQ(dual->SecondaryFlowRate(), c.out) << "SecondaryFlowRate " << c.what;
    }
    // The Dual Flow volumes have a narrower range, 1 to 999, so 0 is raised to 1 and 1000 is
    // lowered to 999. The total volume of Flow, in contrast, accepts both.
    const Case volumes[] = {{"0", 0, 1}, {"1", 1, 1}, {"999", 999, 999}, {"1000", 1000, 999}};
    for (const Case& c : volumes) {
        dual->setPrimaryVolume(c.in);
        EXPECT_EQ(dual->PrimaryVolume(), c.out) << "PrimaryVolume " << c.what;
        dual->setSecondaryVolume(c.in);
        EXPECT_EQ(dual->SecondaryVolume(), c.out) << "SecondaryVolume " << c.what;
    }
    // The occlusion rate and every unit are stored as given.
    auto occl = std::make_shared<CConfigOcclusion>();
    for (int32_t v : {5000, 0, -5}) {
        occl->setFlowRate(v);
        EXPECT_EQ(occl->FlowRate(), v);
    }
    // The setter does not check the unit, so 7 stays 7; the limit of 1 to 3 applies only where a
    // new configuration reads the registry.
    occl->SetPressureUnit(7);
    EXPECT_EQ(occl->PressureUnit(), 7);
    // The test time is held within 30 to 359999 and the interrogation time within 1 to 999, alike
    // for all three types, which is why they are set through the base class.
    const Case testTimes[] = {{"10", 10, 30}, {"30", 30, 30}, {"400000", 400000, 359999}};
    const Case intervals[] = {{"0", 0, 1}, {"1000", 1000, 999}, {"5", 5, 5}};
    for (ConfigFrame* c : {static_cast<ConfigFrame*>(flow.get()), static_cast<ConfigFrame*>(occl.get()),
                           static_cast<ConfigFrame*>(dual.get())}) {
        for (const Case& t : testTimes) {
            c->setTestTime(t.in);
            EXPECT_EQ(c->TestTime(), t.out) << "TestTime " << t.what;
        }
        for (const Case& t : intervals) {
            c->setInterrogationTime(t.in);
            EXPECT_EQ(c->InterrogationTime(), t.out) << "InterrogationTime " << t.what;
        }
    }
}

// A new Flow or Occlusion configuration reads the stored unit; 0, 4 and text that is no number
// leave the default 1. Dual Flow stays at 1 even when 2 or 3 is stored.
TEST_F(ConfigSettings, RegistryPressureUnitIsTakenOnlyFromOneToThreeAndNotByDualFlow) {
    struct Case {
        orvex::Variant stored;
        int flow;
    };
    const Case cases[] = {{3, 3}, {2, 2}, {1, 1}, {0, 1}, {4, 1}, {"abc", 1}};
    for (const Case& c : cases) {
        // Has to be stored before the objects below are made, since they read it while being
        // created. Each check therefore makes a new configuration.
        setSetting("PressureUnit", c.stored);
        EXPECT_EQ(std::make_shared<CConfigFlow>()->PressureUnit(), c.flow)
            << c.stored.toString().toStdString();
        EXPECT_EQ(std::make_shared<CConfigOcclusion>()->PressureUnit(), c.flow)
            << c.stored.toString().toStdString();
        EXPECT_EQ(std::make_shared<CConfigDualFlow>()->PressureUnit(), 1)
            << c.stored.toString().toStdString();
    }
}

TEST_F(ConfigSettings, TrumpetCurveIsTheFirstPresetOrTheCustomDefault) {
    // Any earlier error is removed, so the one found further down must come from creating the
    // configuration here.
    orvex::HostErrorService::clear();
    // Runs before a preset is added: with none to find, the configuration falls back to the Custom
    // curve.
    auto custom = std::make_shared<CConfigFlow>()->TrumpetCurveSetting();
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->Name(), "Custom");
    EXPECT_EQ(custom->Unit(), etu_dT);
    EXPECT_EQ(custom->TimeSpansString(), "1-100");
    EXPECT_EQ(custom->Description(), "");
    EXPECT_FALSE(custom->Locked());
    // The host error that selects the default is raised and caught inside.
    ASSERT_TRUE(orvex::HostErrorService::lastError());
    EXPECT_EQ(orvex::HostErrorService::lastError()->code(), 0x8004A68Bu);

    // Two presets, so that the checks show which one is chosen: the first, with its unit and time
    // spans, and not the one added last.
    addPreset("1", "Hourly", etu_HHMM, "01:00,02:00");
    addPreset("2", "Second", etu_Minutes, "2,5");
    for (const auto& setting : {std::make_shared<CConfigFlow>()->TrumpetCurveSetting(),
                                std::make_shared<CConfigDualFlow>()->TrumpetCurveSetting()}) {
        ASSERT_TRUE(setting);
        EXPECT_EQ(setting->Name(), "Hourly");
        EXPECT_EQ(setting->Description(), "Hourly windows");
        EXPECT_EQ(setting->Unit(), etu_HHMM);
        EXPECT_EQ(setting->TimeSpansString(), "01:00,02:00");
        EXPECT_FALSE(setting->Locked());
        // The configuration gets the preset's contents without its key, although the preset was
        // added under "1".
        EXPECT_EQ(setting->Key(), "");
    }
}

// A clone shares the grid rows, gets its own copies of the test guide settings and the trumpet
// curve, and starts without the members that belong to a run.
TEST_F(ConfigSettings, CloneSharesRowsUntilOneSideSetsNewOnes) {
    auto flow = std::make_shared<CConfigFlow>();
    // The values set from here on differ from the defaults, 250 against 500 for the flow rate for
    // example, so a clone that was merely created anew would fail the checks.
    flow->setGridDetails(ConfigFrame::rowsOf({"250#10#1#01:30:00", "120#5#0#00:00:00"}));
    flow->setChannelSelect(2);
    flow->setFlowRate(250);
    flow->setTotalVolume(10);
    flow->setTestTime(600);
    flow->setTimeReachedHour(1);
    flow->setAutoAdvance(true);
    flow->setAllowFewerch(1);
    flow->TestGuideConfig()->SetButtonMask(3);
    flow->TrumpetCurveSetting()->setName("Mine");
    // These run members are filled so that finding them empty in the clone proves they were left
    // out.
    flow->setReturnChannelSNs("A,B,");
    flow->setChannelSerNum("42");
    flow->setLoopBack(true);
    flow->setTGCollection(std::make_shared<OrvexQuelo4::MUtils::TextCollection>());

    auto clone = std::dynamic_pointer_cast<CConfigFlow>(flow->Clone());
    ASSERT_TRUE(clone);
    // Compares the pointers, not the contents. Sharing holds up only because an edit sets a new
    // row collection; changing a row in place would show on both sides.
    EXPECT_EQ(clone->GridDetails(), flow->GridDetails()) << "the very same rows";
    EXPECT_EQ(clone->ChannelSelect(), 2);
    EXPECT_EQ(clone->FlowRate(), 250);
    EXPECT_EQ(clone->TotalVolume(), 10);
    EXPECT_EQ(clone->TestTime(), 600);
    EXPECT_EQ(clone->TimeReachedHour(), 1);
    EXPECT_TRUE(clone->AutoAdvance());
    EXPECT_EQ(clone->AllowFewerch(), 1);
    // A different object with the same contents: changing the clone's buttons or curve must not
    // reach the original.
    ASSERT_NE(clone->TestGuideConfig(), flow->TestGuideConfig());
    EXPECT_EQ(clone->TestGuideConfig()->ButtonMask(), 3);
    ASSERT_NE(clone->TrumpetCurveSetting(), flow->TrumpetCurveSetting());
    EXPECT_EQ(clone->TrumpetCurveSetting()->Name(), "Mine");
    // The run members are not copied.
    EXPECT_EQ(clone->ReturnChannelSNs(), "");
    EXPECT_EQ(clone->ChannelSerNum(), "");
    EXPECT_FALSE(clone->LoopBack());
    EXPECT_FALSE(clone->TGCollection());
    // The clone has a serial number collection of its own, so results gathered in one do not
    // appear in the other.
    EXPECT_NE(clone->ChannelSNResult(), flow->ChannelSNResult());

    // The editor's save sets new rows on one side; the other keeps its own.
    clone->setGridDetails(ConfigFrame::rowsOf({"300#20#0#00:00:00"}));
    EXPECT_EQ(rowsOf(*flow), (QStringList{"250#10#1#01:30:00", "120#5#0#00:00:00"}));
    EXPECT_EQ(rowsOf(*clone), QStringList{"300#20#0#00:00:00"});

    auto occl = std::make_shared<CConfigOcclusion>();
    auto occlClone = std::dynamic_pointer_cast<CConfigOcclusion>(occl->Clone());
    ASSERT_TRUE(occlClone);
    EXPECT_EQ(occlClone->GridDetails(), occl->GridDetails());
    // The missing trumpet curve stays missing; cloning has to cope with null here and not create
    // one.
    EXPECT_FALSE(occlClone->TrumpetCurveSetting());
    auto dual = std::make_shared<CConfigDualFlow>();
    dual->setPrimaryVolume(7);
    auto dualClone = std::dynamic_pointer_cast<CConfigDualFlow>(dual->Clone());
    ASSERT_TRUE(dualClone);
    EXPECT_EQ(dualClone->GridDetails(), dual->GridDetails());
    EXPECT_EQ(dualClone->PrimaryVolume(), 7);
}

// Cloning a configuration not yet marked by RegistryRead takes the unit from the registry and
// marks the clone. Cloning a marked one copies its unit, so a unit the user chose later survives
// further clones.
TEST_F(ConfigSettings, FirstCloneTakesTheRegistryUnitAndItsClonesKeepTheirs) {
    setSetting("PressureUnit", 3);
    auto flow = std::make_shared<CConfigFlow>();
    auto occl = std::make_shared<CConfigOcclusion>();
    auto dual = std::make_shared<CConfigDualFlow>();
    for (ConfigFrame* c : {static_cast<ConfigFrame*>(flow.get()), static_cast<ConfigFrame*>(occl.get()),
                           static_cast<ConfigFrame*>(dual.get())}) {
        // Flow and Occlusion already read 3 when they were created. Setting 1 makes sure that a 3
        // in the clone was read during Clone. This goes for Dual Flow too, which ignores the
        // registry only at creation.
        c->setPressureUnit(1);
        auto first = std::dynamic_pointer_cast<ConfigFrame>(c->Clone());
        ASSERT_TRUE(first);
        EXPECT_EQ(first->PressureUnit(), 3);
        EXPECT_TRUE(first->RegistryRead());
        // The registry still holds 3, so the 2 found in the second clone can only have been copied
        // from the first.
        first->setPressureUnit(2);
        auto second = std::dynamic_pointer_cast<ConfigFrame>(first->Clone());
        ASSERT_TRUE(second);
        EXPECT_EQ(second->PressureUnit(), 2);
    }
    // The clone takes the registry's value as it is, even outside 1 to 3.
    setSetting("PressureUnit", 7);
    // Creation ignores the stored 7 and Clone does not: there is no check of the range on this
    // path.
    EXPECT_EQ(
        std::dynamic_pointer_cast<ConfigFrame>(std::make_shared<CConfigDualFlow>()->Clone())->PressureUnit(),
        7);
    // Without a value the copied unit stays, and the clone is marked all the same.
    auto withoutRegistry = std::make_shared<CConfigOcclusion>();
    orvex::RegistryKey key;
    key.OpenKey(kRoot, CPlugInPrefs::SettingsKey);
    // The value must be gone before Clone, which is when it is read; the configuration itself was
    // created while it still existed.
    key.DeleteValue("PressureUnit");
    withoutRegistry->SetPressureUnit(2);
    auto clone = std::dynamic_pointer_cast<CConfigOcclusion>(withoutRegistry->Clone());
    EXPECT_EQ(clone->PressureUnit(), 2);
    EXPECT_TRUE(clone->RegistryRead());
}

// The configuration refers to its owner weakly, and a clone refers to the same owner.
TEST_F(ConfigSettings, OcclusionCloneKeepsTheOwner) {
    auto owner = std::make_shared<orvex::BaseTestElement>();
    auto occl = std::make_shared<CConfigOcclusion>();
    occl->setOwner(owner);
    auto clone = std::dynamic_pointer_cast<CConfigOcclusion>(occl->Clone());
    EXPECT_EQ(clone->Owner(), owner);
    // The owner is not kept alive by its configuration.
    const std::weak_ptr<orvex::BaseTestElement> gone = owner;
    // The original and the clone are both alive at this point, so the owner can expire only if
    // neither of them holds it strongly.
    owner.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(occl->Owner());
}

namespace {

// An occlusion test step as the test element builds it: the host's base element carrying the
// configuration and a limit data object, and the configuration's owner pointing back.
struct OcclusionStep {
    // The step keeps strong pointers to all three parts, which lets a test look at the limits even
    // after the configuration has lost its owner.
    std::shared_ptr<orvex::BaseTestElement> element = std::make_shared<orvex::BaseTestElement>();
    std::shared_ptr<RefreshingLimits> limits = std::make_shared<RefreshingLimits>();
    std::shared_ptr<CConfigOcclusion> config = std::make_shared<CConfigOcclusion>();
    // Wires both directions: the element holds the limits and the configuration, and the
    // configuration finds the limits through its owner. Without the last call a unit change would
    // have nothing to refresh.
    OcclusionStep() {
        element->Initialize("Quelo4", 200, 200);
        element->SetLimits(limits);
        element->SetConfiguration(config);
        config->setOwner(element);
    }
};

// Gives null when the dialog is not the plug-in's wrapper or hosts another page, so callers assert
// on it first. The pointer does not own the page; keep the dialog alive while using it.
StandInPage* pageOf(const std::shared_ptr<orvex::IDialog>& dialog) {
    auto wrapper = std::dynamic_pointer_cast<FDialogWrapper>(dialog);
    return wrapper ? dynamic_cast<StandInPage*>(wrapper->page()) : nullptr;
}

void screenshot(QWidget* w, const QString& name) {
    orvex::test::screenshot(*w, "plugin", name);
}

} // namespace

TEST_F(ConfigSettings, CreateDialogHostsThePageInitialisedWithTheConfiguration) {
    const PageStandIn flowPage("OrvexQuelo4.XConfigFlow", false);
    const PageStandIn dualPage("OrvexQuelo4.XConfigDualFlow", false);
    auto flow = std::make_shared<CConfigFlow>();
    auto dialog = flow->CreateDialog();
    StandInPage* page = pageOf(dialog);
    ASSERT_TRUE(page);
    // The page works on the configuration itself and not on a copy, so what it changes is seen at
    // once by whoever holds the configuration.
    EXPECT_EQ(std::dynamic_pointer_cast<CConfigFlow>(page->data), flow);
    auto dual = std::make_shared<CConfigDualFlow>();
    auto dualDialog = dual->CreateDialog();
    page = pageOf(dualDialog);
    ASSERT_TRUE(page);
    EXPECT_EQ(std::dynamic_pointer_cast<CConfigDualFlow>(page->data), dual);

    // Without a page of that ProgID the wrapper comes back empty.
    const auto real = orvex::ClassFactory::instance().swapControl("OrvexQuelo4.XConfigOcclusion", {});
    auto bare =
        std::dynamic_pointer_cast<FDialogWrapper>(std::make_shared<CConfigOcclusion>()->CreateDialog());
    // The real page is put back before the assertion, because a failing ASSERT_TRUE leaves the
    // test at once and later tests would then run without that page.
    orvex::ClassFactory::instance().swapControl("OrvexQuelo4.XConfigOcclusion", real);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->page());
}

// Follows one unit change all the way: the key press changes the page's box, the page sets the
// configuration's unit and raises an event, and the configuration refreshes the limits of its
// owner.
TEST_F(ConfigSettings, UnitChosenOnThePageRefreshesTheOwnersLimits) {
    const PageStandIn page("OrvexQuelo4.XConfigOcclusion", true);
    OcclusionStep step;
    auto dialog = step.config->CreateDialog();
    auto callBack = std::make_shared<orvex::CallBack>();
    // The event travels through this callback object, so it has to be set before the page is used.
    dialog->SetCallBack(callBack);
    StandInPage* stand = pageOf(dialog);
    ASSERT_TRUE(stand && stand->units);
    // The box counts from 0 and the units from 1: index 0 stands for unit 1, and one step down
    // gives unit 2.
    EXPECT_EQ(stand->units->currentIndex(), 0);

    auto wrapper = std::dynamic_pointer_cast<FDialogWrapper>(dialog);
    wrapper->show();
    // The window has to be on screen before the box is given the focus and the key is sent, and
    // the screenshot needs it as well.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wrapper.get()));
    stand->units->setFocus();
    QTest::keyClick(stand->units, Qt::Key_Down);
    EXPECT_EQ(step.config->PressureUnit(), 2);
    // The list records each refresh, so a single 2 proves both the unit passed on and that one key
    // press refreshes only once.
    EXPECT_EQ(step.limits->refreshedWith, QList<int>{2});
    screenshot(wrapper.get(), "config_occlusion_stand_in");

    // "Change" and another letter case do nothing.
    callBack->SendEvent("Change", {});
    callBack->SendEvent("unitchanged", {});
    EXPECT_EQ(step.limits->refreshedWith, QList<int>{2});

    // A configuration without owner does nothing either.
    step.config->setOwner(nullptr);
    // This is the exact event name that worked before, so the unchanged list is due to the missing
    // owner alone.
    callBack->SendEvent("UnitChanged", {});
    EXPECT_EQ(step.limits->refreshedWith, QList<int>{2});
}

// Creating a second dialog moves the configuration's event handling over to it; the first dialog
// still exists, but its events no longer have an effect.
TEST_F(ConfigSettings, OnlyTheLastDialogsEventsReachTheConfiguration) {
    const PageStandIn page("OrvexQuelo4.XConfigOcclusion", true);
    OcclusionStep step;
    auto first = step.config->CreateDialog();
    auto firstCallBack = std::make_shared<orvex::CallBack>();
    first->SetCallBack(firstCallBack);
    auto second = step.config->CreateDialog();
    auto secondCallBack = std::make_shared<orvex::CallBack>();
    second->SetCallBack(secondCallBack);

    firstCallBack->SendEvent("UnitChanged", {});
    EXPECT_TRUE(step.limits->refreshedWith.isEmpty());
    // The event carries no unit. The handler takes it from the configuration, so setting 3 here
    // makes the refresh below arrive with 3.
    step.config->SetPressureUnit(3);
    secondCallBack->SendEvent("UnitChanged", {});
    EXPECT_EQ(step.limits->refreshedWith, QList<int>{3});
}

// The element holds the configuration, and the dialog's page holds it too, so a strong pointer
// back from the configuration to either would keep them all alive.
TEST_F(ConfigSettings, NoReferenceCycleBetweenStepConfigurationAndDialog) {
    const PageStandIn page("OrvexQuelo4.XConfigOcclusion", true);
    // Weak pointers declared outside the block: they watch the objects without keeping them alive
    // and can still be asked after the step and the dialog are gone.
    std::weak_ptr<CConfigOcclusion> config;
    std::weak_ptr<orvex::BaseTestElement> element;
    {
        OcclusionStep step;
        config = step.config;
        element = step.element;
        auto dialog = step.config->CreateDialog();
        // The callback is connected as in real use, so the check also covers the links made for
        // event handling.
        dialog->SetCallBack(std::make_shared<orvex::CallBack>());
        EXPECT_TRUE(pageOf(dialog));
    }
    EXPECT_TRUE(element.expired());
    EXPECT_TRUE(config.expired());
}

TEST_F(ConfigSettings, RefreshOnLimitsOfAnotherKindIsTracedByTheWrapper) {
    // The event handling fails for limits that are not the plug-in's; the wrapper traps it and
    // the unit stays as the page set it.
    const PageStandIn page("OrvexQuelo4.XConfigOcclusion", true);
    auto element = std::make_shared<orvex::BaseTestElement>();
    // A limit object of the wrong kind: the owner is present and has limits, so the handler gets
    // as far as the refresh before it fails.
    element->SetLimits(std::make_shared<orvex::test::LimitDataStub>());
    auto config = std::make_shared<CConfigOcclusion>();
    element->SetConfiguration(config);
    config->setOwner(element);
    auto dialog = config->CreateDialog();
    auto callBack = std::make_shared<orvex::CallBack>();
    dialog->SetCallBack(callBack);
    // Sets the unit directly, in the order a page would: first the value, then the event. The
    // failure afterwards must not undo it.
    config->SetPressureUnit(2);
    // The exception must not get out to the sender of the event, which in use is the page's own
    // user interface code.
    EXPECT_NO_THROW(callBack->SendEvent("UnitChanged", {}));
    EXPECT_EQ(config->PressureUnit(), 2);
}
