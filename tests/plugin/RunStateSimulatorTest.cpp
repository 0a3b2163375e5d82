// The run state against the analyzer simulator through the real link server: a headless Flow
// run on two analyzers fills the live collections, registers its analyzers with the host and
// places each channel on its analyzer; a one-analyzer run registers its one analyzer, also when
// the channel choice found a second one its channels are not on.
#include "host/IMtiProperties.h"
#include "host/IMtiProperty.h"
#include "host/MtiList.h"
#include "host/TestSetup.h"
#include "plugin/foundation/ChannelKey.h"
#include "plugin/foundation/MUtils.h"
#include "tests/plugin/AnalyzersSuite.h"
#include "tests/support/CoreAppEnvironment.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/SimulatorFixture.h"
#include "vti/CQuelo4VTI.h"

#include <gtest/gtest.h>

using namespace OrvexQuelo4;
using orvex::test::HeadlessRun;

namespace {

class RunStateSimulator : public plugintest::AnalyzersSuite<2> {
protected:
    void SetUp() override { MUtils::resetRunStateForTest(); }
    void TearDown() override { MUtils::resetRunStateForTest(); }

    static HeadlessRun::Options flowOn(const QList<int>& ports, int channels) {
        HeadlessRun::Options o;
        o.testId = 100;
        o.channels = HeadlessRun::channelsInOrder(ports, channels);
        for (int n = 1; n <= channels; ++n)
            o.rows << HeadlessRun::defaultRow(100, 100 * n);
        o.scanPorts.assign(ports.begin(), ports.end());
        return o;
    }
};

} // namespace

TEST_F(RunStateSimulator, FlowRunOnTwoAnalyzersFillsTheRunState) {
    const QList<int> ports = analyzers->comPorts();
    ASSERT_EQ(ports.size(), 2);
    HeadlessRun run(ports, flowOn(ports, 8));
    ASSERT_TRUE(run.start()) << run.errorText().toStdString();
    MUtils::setGlobalVTIObj(run.vti());
    EXPECT_GT(run.takePasses(4), 0);

    // Eight live data strings keyed by test channel number, and their stop flags.
    MUtils::TextCollectionPtr data;
    MUtils::FlagCollectionPtr stop;
    MUtils::UpdateTheCollection(data, stop, false);
    ASSERT_TRUE(data && stop);
    ASSERT_EQ(data->Count(), 8);
    ASSERT_EQ(stop->Count(), 8);
    for (int n = 1; n <= 8; ++n) {
        const QString k = QString::number(n);
        EXPECT_EQ(data->KeyAt(n), k);
        EXPECT_EQ(data->Item(k), run.vti()->Channel(k, true)->StoreData());
        EXPECT_EQ(data->Item(k).section(u';', 0, 0).count(u'|'), 5) << data->Item(k).toStdString();
        EXPECT_FALSE(stop->Item(k)) << n;
    }
    // A second pass replaces every channel's entries with the newest.
    const QString before = data->Item("8");
    run.takePasses(2);
    MUtils::UpdateTheCollection(data, stop, false);
    EXPECT_EQ(data->Count(), 8);
    EXPECT_EQ(data->Item("8"), run.vti()->Channel("8", true)->StoreData());
    EXPECT_NE(data->Item("8"), before);
    // The full-screen grid's call keeps its own stop collection as it is.
    MUtils::FlagCollectionPtr none;
    MUtils::UpdateTheCollection(data, none, true);
    EXPECT_FALSE(none);

    // The run's analyzers are registered with the host and each channel is placed on its own.
    auto setup = std::make_shared<orvex::TestSetup>();
    ASSERT_TRUE(run.vti()->MTIData());
    EXPECT_EQ(MUtils::StoreMtiData(setup, run.vti()->MTIData()), 2);
    const auto records = setup->Mtis()->Items();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->Name(), "Quelo-4 Plus #1");
    EXPECT_EQ(records[0]->SerialNumber(), "10001");
    EXPECT_EQ(records[1]->Name(), "Quelo-4 Plus #2");
    EXPECT_EQ(records[1]->SerialNumber(), "10002");
    EXPECT_EQ(records[1]->ID(), 2);
    for (int n : {1, 4, 5, 8}) {
        const auto channel = run.vti()->Channel(QString::number(n), true);
        ASSERT_TRUE(channel);
        const QString header = channelKey("CHNAME", n, channel->Name());
        EXPECT_EQ(MUtils::ReturnInstrumentNo(setup, header), n <= 4 ? 1 : 2) << header.toStdString();
    }

    run.stop();
    // A stopped channel says so in the next update.
    MUtils::UpdateTheCollection(data, stop, false);
    for (int n = 1; n <= 8; ++n)
        EXPECT_TRUE(stop->Item(QString::number(n))) << n;
}

TEST_F(RunStateSimulator, OneAnalyzerRunRegistersOneRecord) {
    const QList<int> ports = analyzers->comPorts().mid(0, 1);
    HeadlessRun run(ports, flowOn(ports, 2));
    ASSERT_TRUE(run.start()) << run.errorText().toStdString();
    auto setup = std::make_shared<orvex::TestSetup>();
    ASSERT_TRUE(run.vti()->MTIData());
    EXPECT_EQ(run.vti()->MTIData()->SerialNumber(), "10001") << "the list comes without a closing comma";
    EXPECT_EQ(MUtils::StoreMtiData(setup, run.vti()->MTIData()), 1);
    ASSERT_EQ(setup->Mtis()->Count(), 1);
    EXPECT_EQ(setup->Mtis()->Items()[0]->Name(), "Quelo-4 Plus #1");
    EXPECT_EQ(setup->Mtis()->Items()[0]->SerialNumber(), "10001");
    const auto channel = run.vti()->Channel("2", true);
    ASSERT_TRUE(channel);
    EXPECT_EQ(MUtils::ReturnInstrumentNo(setup, channelKey("CHNAME", 2, channel->Name())), 1);
    run.stop();
}

// Both analyzers found, the channels on the second only: the run's record names that analyzer
// alone, its serial and its four channel serials; it keeps its number in the search, 2, as the
// window's caption calls it, and so do its channels in the report.
TEST_F(RunStateSimulator, ARunOnTheSecondOfTwoFoundAnalyzersRegistersThatOneOnly) {
    const QList<int> ports = analyzers->comPorts();
    ASSERT_EQ(ports.size(), 2);
    HeadlessRun::Options options = flowOn(ports.mid(1, 1), 2);
    options.scanPorts.assign(ports.begin(), ports.end());
    HeadlessRun run(ports, options);
    ASSERT_TRUE(run.start()) << run.errorText().toStdString();
    const auto data = run.vti()->MTIData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->SerialNumber(), "10002");
    const auto properties = data->Properties();
    ASSERT_TRUE(properties);
    for (const char* name : {"n", "WORKCHA"}) {
        const auto channels = properties->Item(QString::fromLatin1(name));
        ASSERT_TRUE(channels) << name;
        EXPECT_EQ(channels->Value().count(QStringLiteral("SN #")), 4)
            << name << ": " << channels->Value().toStdString();
        EXPECT_FALSE(channels->Value().contains(QStringLiteral("SN #0001")))
            << channels->Value().toStdString();
    }
    ASSERT_TRUE(properties->Item(QStringLiteral("RUNCHA")));
    EXPECT_EQ(properties->Item(QStringLiteral("RUNCHA"))->Value(), "10002");

    auto setup = std::make_shared<orvex::TestSetup>();
    EXPECT_EQ(MUtils::StoreMtiData(setup, data), 1);
    ASSERT_EQ(setup->Mtis()->Count(), 1);
    EXPECT_EQ(setup->Mtis()->Items()[0]->Name(), "Quelo-4 Plus #2");
    EXPECT_EQ(setup->Mtis()->Items()[0]->SerialNumber(), "10002");
    const auto channel = run.vti()->Channel("1", true);
    ASSERT_TRUE(channel);
    EXPECT_TRUE(channel->TestGuideCaption().startsWith("Quelo-4 Plus #2 ("))
        << channel->TestGuideCaption().toStdString();
    EXPECT_EQ(MUtils::ReturnInstrumentNo(setup, channelKey("CHNAME", 1, channel->Name())), 2);
    run.stop();
}
