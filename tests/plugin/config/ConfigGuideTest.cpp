// What the test guide window reads of the four configurations.
#include "plugin/config/CConfigDualFlow.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/interfaces/GuideServices.h"

#include <gtest/gtest.h>

using OrvexQuelo4::ConfigFrame;
using OrvexQuelo4::IGuideConfig;

// Writes each setting through ConfigFrame and reads it back through IGuideConfig, which proves
// that both interfaces of one object share the same state.
TEST(ConfigForTheGuide, EveryTypeAnswersWithItsOwnSettings) {
    const std::vector<std::pair<std::shared_ptr<orvex::IConfigData>, long>> configs = {
        {std::make_shared<CConfigFlow>(), 100},
        {std::make_shared<CConfigOcclusion>(), 200},
        {std::make_shared<CConfigDualFlow>(), 300},
        {std::make_shared<CConfigPCA>(), 400}};
    for (const auto& [data, type] : configs) {
        auto frame = std::dynamic_pointer_cast<ConfigFrame>(data);
        // The two casts go from the stored base to separate interfaces of the same object; a type
        // lacking either one stops the test here.
        auto guide = std::dynamic_pointer_cast<IGuideConfig>(data);
        ASSERT_TRUE(frame && guide) << type;
        EXPECT_EQ(guide->ConfigTestType(), type);
        frame->setGridDetails(ConfigFrame::rowsOf({"a#1", "b#2"}));
        frame->setPressureUnit(3);
        frame->setTimeReachedChecked(1);
        frame->setTimeReachedHour(4);
        frame->setTimeReachedMins(5);
        EXPECT_EQ(guide->PressureUnit(), 3) << type;
        EXPECT_EQ(guide->TimeReachedChecked(), 1);
        EXPECT_EQ(guide->TimeReachedHour(), 4);
        EXPECT_EQ(guide->TimeReachedMins(), 5);
        EXPECT_EQ(guide->TestGuideConfig(), frame->TestGuideConfig());
        // The window's rows are a copy: changing them leaves the configuration's rows alone.
        auto rows = guide->GridDetails();
        ASSERT_EQ(rows->Count(), 2);
        // Item counts from 1, so index 2 is the second row.
        EXPECT_EQ(rows->Item(2), "b#2");
        rows->Add("c#3");
        EXPECT_EQ(frame->GridDetails()->Count(), 2);
    }
    auto pca = std::make_shared<CConfigPCA>();
    pca->setLoadingDose(7);
    pca->setLockoutTiime(120);
    pca->setBolusVloume(4);
    // The values are set on the concrete class and read through the interface, as the window sees
    // them.
    const std::shared_ptr<IGuideConfig> guide = pca;
    EXPECT_EQ(guide->LoadingDose(), 7);
    EXPECT_EQ(guide->LockoutTiime(), 120);
    EXPECT_EQ(guide->BolusVloume(), 4);
    // A configuration without a loading dose answers 0 through the same interface, where the PCA
    // one gives the 7 set above.
    EXPECT_EQ(std::shared_ptr<IGuideConfig>(std::make_shared<CConfigFlow>())->LoadingDose(), 0);
}
