// The detailed all-results grid of the four-pane view, offscreen, over real results whose
// channel runs hold handed-in live data strings: channel choices, the rows of each test type
// from the last record and the channel's measurements, and its timer.
#include "result/ResultFixture.h"

#include "common/FPeriodicTimer.h"
#include "graph/ui/XGraphChannel.h"
#include "host/BaseTestElement.h"
#include "platform/grid/GridControl.h"
#include "platform/grid/Twips.h"
#include "plugin/live/XDetailedAllResults.h"
#include "plugin/live/XFullscreenView.h"
#include "plugin/result/CResultDualFlow.h"
#include "plugin/result/CResultFlow.h"
#include "plugin/result/CResultOcclusion.h"
#include "plugin/result/CResultPCA.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace resulttest;
using OrvexQuelo4::XDetailedAllResults;
namespace MUtils = OrvexQuelo4::MUtils;

namespace {

// The window as the grid sees it: the results' window with the run's channel entries.
class ChannelGuide : public RecordingGuide {
public:
    MUtils::TextCollectionPtr TestChannels() const override { return channels; }
    MUtils::TextCollectionPtr channels;
};

class DetailedGrid : public ::testing::Test {
protected:
    void SetUp() override {
        MUtils::resetRunStateForTest();
        MUtils::setGlobalTGObj(&guide);
    }
    void TearDown() override {
        MUtils::setGlobalTGObj(nullptr);
        MUtils::resetRunStateForTest();
    }

    // A run of the test type over channels (test channel number, name): the result's set, the
    // window's channel entries and an element holding the result.
    template <class Result, class Config>
    std::shared_ptr<Result> run(long type, const std::vector<std::pair<int, QString>>& channels,
                                const QString& row, int32_t pressureUnit = 1) {
        int rows = 0;
        for (const auto& c : channels)
            rows = std::max(rows, c.first);
        auto config = configWith<Config>(QStringList(rows, row));
        config->setPressureUnit(pressureUnit);
        auto result = std::make_shared<Result>();
        if constexpr (std::is_same_v<Result, CResultOcclusion>)
            result->Initialize(config);
        else
            result->Initialize(0, config);
        runs = useRuns(channels);
        result->ClearNAddInitailMeasurements(config);
        guide.channels = config->TGCollection();
        element = std::make_shared<orvex::BaseTestElement>();
        element->Initialize("Quelo4", type, 1);
        element->SetResult(result);
        return result;
    }

    // A grid over the element after its first tick.
    std::unique_ptr<XDetailedAllResults> tickedGrid() const {
        auto grid = std::make_unique<XDetailedAllResults>();
        grid->Initialize(element, nullptr);
        grid->Timer1_Timer();
        return grid;
    }

    static QString cell(XDetailedAllResults& grid, int row, int col) {
        if (row > grid.vbalGrid0()->rows() || col > grid.vbalGrid0()->columns()) return "<none>";
        return grid.vbalGrid0()->cellText(row, col);
    }
    static QStringList column(XDetailedAllResults& grid, int col) {
        QStringList texts;
        for (int r = 1; r <= grid.vbalGrid0()->rows(); ++r)
            texts << cell(grid, r, col);
        return texts;
    }
    static void setValue(const std::shared_ptr<CChannelStore>& store, const QString& key,
                         const orvex::Variant& v) {
        const auto m = store->MeasurementData(key, false);
        ASSERT_TRUE(m) << key.toStdString();
        m->setValue(v);
    }

    ChannelGuide guide;
    std::vector<std::shared_ptr<CChannelRun>> runs;
    std::shared_ptr<orvex::BaseTestElement> element;
};

} // namespace

TEST_F(DetailedGrid, ListsHoldTheRunsChannelsAndChooseByCount) {
    struct Case {
        int channels;
        std::array<int, 3> chosen;
        std::array<QString, 3> texts;
    };
    const Case cases[] = {{1, {0, 0, 0}, {"1", "1", "1"}},
                          {2, {0, 1, 0}, {"1", "2", "1"}},
                          {3, {0, 1, 2}, {"1", "2", "3"}},
                          {5, {0, 1, 2}, {"1", "2", "3"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        std::vector<std::pair<int, QString>> channels;
        for (int n = 1; n <= c.channels; ++n)
            channels.emplace_back(n, QString("Channel #%1 SN%2").arg(n).arg(100 + n));
        run<CResultFlow, CConfigFlow>(100, channels, "100#20#0#00:00:00");
        XDetailedAllResults grid;
        grid.Initialize(element, nullptr);
        EXPECT_TRUE(grid.vbalGrid0()->isVisibleTo(&grid));
        EXPECT_EQ(grid.CmbCh(0)->count(), c.channels);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(grid.CmbCh(k)->currentIndex(), c.chosen[k]) << k;
            EXPECT_EQ(grid.CmbCh(k)->currentText(), c.texts[k]) << k;
        }
        // The header and no rows until the first tick.
        ASSERT_EQ(grid.vbalGrid0()->columns(), 4);
        EXPECT_EQ(grid.vbalGrid0()->horizontalHeaderItem(0)->text(), "Parameters");
        EXPECT_EQ(grid.vbalGrid0()->horizontalHeaderItem(1)->text(), "Channel #");
        EXPECT_EQ(grid.vbalGrid0()->columnKey(4), "3");
        EXPECT_EQ(grid.vbalGrid0()->rows(), 0);
        EXPECT_TRUE(grid.Timer1()->isRunning());
        EXPECT_EQ(grid.Timer1()->interval(), 1000);
    }
}

TEST_F(DetailedGrid, SavedPositionsComeBackWhenTheListHoldsThem) {
    std::vector<std::pair<int, QString>> channels;
    for (int n = 1; n <= 5; ++n)
        channels.emplace_back(n, QString("Channel #%1").arg(n));
    run<CResultFlow, CConfigFlow>(100, channels, "100#20#0#00:00:00");
    XDetailedAllResults grid;
    // Before an Initialize that found a window nothing is kept.
    grid.StoreColl();
    EXPECT_FALSE(grid.mcolSelections());

    grid.Initialize(element, nullptr);
    grid.CmbCh(0)->setCurrentIndex(3);
    grid.CmbCh(1)->setCurrentIndex(-1);
    grid.CmbCh(2)->setCurrentIndex(4);
    grid.StoreColl();
    ASSERT_TRUE(grid.mcolSelections());
    EXPECT_EQ(grid.mcolSelections()->Item("1"), 3);
    EXPECT_EQ(grid.mcolSelections()->Item("2"), -1);
    EXPECT_EQ(grid.mcolSelections()->Item("3"), 4);

    // Three positions, -1 and one past the last entry of a shorter list.
    grid.mcolSelections()->Remove("3");
    grid.mcolSelections()->Add(5, "3");
    grid.Initialize(element, nullptr);
    EXPECT_EQ(grid.CmbCh(0)->currentIndex(), 3);
    EXPECT_EQ(grid.CmbCh(1)->currentIndex(), 1);
    EXPECT_EQ(grid.CmbCh(2)->currentIndex(), 2);

    grid.DisableTimer();
    EXPECT_FALSE(grid.Timer1()->isRunning());
}

TEST_F(DetailedGrid, OcclusionRowsConvertThePressureToTheResultsUnit) {
    struct Case {
        int32_t unit;
        QString pressure;
    };
    const Case cases[] = {{3, "1.93367868"}, {2, "13.33224"}, {1, "100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        auto result = run<CResultOcclusion, CConfigOcclusion>(200, {{1, "Channel #1"}, {2, "Channel #2"}},
                                                              "100", c.unit);
        setValue(result->ChannelStoreData(1), "PKPR1Channel #1", orvex::Variant(250.0f));
        setValue(result->ChannelStoreData(1), "TIMPEAK1Channel #1", orvex::Variant(QString("00:01:40")));
        // Channel 2's peak is still 0: its row stays at 0.
        setValue(result->ChannelStoreData(2), "PKPR2Channel #2", orvex::Variant(0.0f));
        setValue(result->ChannelStoreData(2), "TIMPEAK2Channel #2", orvex::Variant(QString("00:00:00")));
        deliver(runs[0], "0|00:00:00|90||00:01:39;0|00:00:00|100||00:01:40;");
        deliver(runs[1], "0|00:00:00|7||00:01:40;");

        XDetailedAllResults grid;
        grid.Initialize(element, nullptr);
        EXPECT_EQ(grid.vbalGrid0()->rows(), 0);
        grid.Timer1_Timer();
        EXPECT_EQ(column(grid, 1),
                  (QStringList{"Current Pressure", "Peak pressure", "Time of Peak", "Time elapsed"}));
        EXPECT_EQ(column(grid, 2), (QStringList{c.pressure, "250", "00:01:40", "00:01:40"}));
        EXPECT_EQ(cell(grid, 2, 3), "0");
        EXPECT_EQ(cell(grid, 3, 3), "00:00:00");
        // The third list shows channel 1 again.
        EXPECT_EQ(column(grid, 4), column(grid, 2));
    }
}

TEST_F(DetailedGrid, FlowRowsComeFromTheRecordAndTheChannelsOwnMeasurements) {
    // A first run on channel 10; the run of the remaining channels adds channel 1 after it.
    // Channel 1's column must show channel 1's rows, not those of channel 10.
    auto result = run<CResultFlow, CConfigFlow>(100, {{10, "Channel #10"}}, "100#20#0#00:00:00");
    const auto first = result->ChannelStoreData(1);
    setValue(first, "MIFR10Channel #10", orvex::Variant(10.5f));
    setValue(first, "MAFR10Channel #10", orvex::Variant(11.5f));
    setValue(first, "OERR10Channel #10", orvex::Variant(-9.0f));
    result->setArchiveResults(true);
    result->ArchiveMeasurementData();
    auto config = std::dynamic_pointer_cast<CConfigFlow>(result->Config());
    runs = useRuns({{1, "Channel #1"}, {2, "Channel #2"}});
    result->ClearNAddInitailMeasurements(config);
    // The end of the run takes the archive marks off: channel 10's store counts again.
    result->setArchiveResults(false);
    result->ArchiveMeasurementData();
    guide.channels = config->TGCollection();
    ASSERT_EQ(result->ChnMeasurementCount(), 3);
    ASSERT_EQ(result->ChannelStoreData(1)->ChannelKey(), "CHNAME10Channel #10");
    const auto store = result->ChannelStoreData(2);
    ASSERT_EQ(store->ChannelKey(), "CHNAME1Channel #1");
    setValue(store, "MIFR1Channel #1", orvex::Variant(98.5f));
    setValue(store, "MAFR1Channel #1", orvex::Variant(101.25f));
    setValue(store, "OERR1Channel #1", orvex::Variant(0.5f));
    deliver(runs[0], "12|99.8|0.2|m|00:00:07|98.7;12|100.1|0.25|m|00:00:08|12.3456;");
    deliver(runs[1], "3|50.2|1.5|m|00:09:00|50.9;");

    XDetailedAllResults grid;
    grid.Initialize(element, nullptr);
    EXPECT_EQ(grid.CmbCh(0)->currentText(), "1");
    EXPECT_EQ(grid.CmbCh(1)->currentText(), "2");
    grid.Timer1_Timer();
    EXPECT_EQ(column(grid, 1),
              (QStringList{"Back pressure", "Instant flow", "Average flow", "Min instant flow",
                           "Max instant flow", "Overall percentage error", "Volume", "Time elapsed"}));
    EXPECT_EQ(column(grid, 2),
              (QStringList{"12", "12.346", "100.1", "98.5", "101.25", "0.5", "0.25", "00:00:08"}));
    // Channel 2 has measurements at their run-start values.
    EXPECT_EQ(column(grid, 3).mid(0, 3), (QStringList{"3", "50.900", "50.2"}));
    EXPECT_EQ(column(grid, 3).mid(6), (QStringList{"1.5", "00:09:00"}));

    // A pick in a list refreshes its column at once from the last tick's data.
    grid.CmbCh(1)->setCurrentIndex(0);
    emit grid.CmbCh(1)->activated(0);
    EXPECT_EQ(column(grid, 3), column(grid, 2));
}

// Each tick reads what the run holds now: the records of a channel run that took the place of
// the one the grid saw before, and measurements that changed while the records stayed the same.
TEST_F(DetailedGrid, EachTickShowsTheCurrentRunAndMeasurements) {
    auto result = run<CResultFlow, CConfigFlow>(100, {{1, "Channel #1"}}, "100#20#0#00:00:00");
    deliver(runs[0], "1|50|0.1|m|00:00:03|50;");
    const auto grid = tickedGrid();
    ASSERT_EQ(cell(*grid, 8, 2), "00:00:03");

    runs = useRuns({{1, "Channel #1"}});
    deliver(runs[0], "1|51|0.2|m|00:00:04|51;");
    grid->Timer1_Timer();
    EXPECT_EQ(cell(*grid, 8, 2), "00:00:04");
    EXPECT_EQ(cell(*grid, 7, 2), "0.2");

    setValue(result->ChannelStoreData(1), "MIFR1Channel #1", orvex::Variant(49.5f));
    grid->Timer1_Timer();
    EXPECT_EQ(cell(*grid, 4, 2), "49.5");
    EXPECT_EQ(cell(*grid, 8, 2), "00:00:04");
}

// A tick fits the columns again only when what a column needs has changed: a value that grows
// wider than its column on a later tick still widens it, and one that fits leaves the widths.
TEST_F(DetailedGrid, AValueThatGrowsWiderWidensItsColumnOnTheNextTick) {
    auto result = run<CResultFlow, CConfigFlow>(100, {{1, "Channel #1"}}, "100#20#0#00:00:00");
    deliver(runs[0], "1|5|0.1|m|00:00:03|5;");
    const auto grid = tickedGrid();
    grid->resize(600, 300);
    grid->Timer1_Timer();
    const orvex::GridControl* table = grid->vbalGrid0();
    const int before = table->columnWidth(1);

    runs = useRuns({{1, "Channel #1"}});
    deliver(runs[0], "1|5|0.1|m|00:00:04|5;");
    grid->Timer1_Timer();
    EXPECT_EQ(table->columnWidth(1), before) << "nothing wider: the widths stay";

    runs = useRuns({{1, "Channel #1"}});
    const QString wide = QStringLiteral("123456789012345678901234567890.25");
    deliver(runs[0], QStringLiteral("1|%1|0.1|m|00:00:05|5;").arg(wide));
    grid->Timer1_Timer();
    ASSERT_TRUE(column(*grid, 2).contains(wide)) << column(*grid, 2).join(' ').toStdString();
    EXPECT_GE(table->columnWidth(1), table->columnNeededWidth(2));
    EXPECT_GT(table->columnWidth(1), before);
}

// The widths follow the widest value written in a column, in both directions: a wide value
// gone on a later tick gives its room back, a caption column rewritten with the same captions
// keeps its width, and a value from the channel's measurements widens the column as one from
// the record does.
TEST_F(DetailedGrid, ColumnsFollowTheWidestValueWrittenEitherWay) {
    auto result = run<CResultFlow, CConfigFlow>(100, {{1, "Channel #1"}}, "100#20#0#00:00:00");
    deliver(runs[0], "1|5|0.1|m|00:00:03|5;");
    const auto grid = tickedGrid();
    grid->resize(600, 300);
    grid->Timer1_Timer();
    const orvex::GridControl* table = grid->vbalGrid0();
    const int narrow = table->columnWidth(1);
    const int captions = table->columnWidth(0);

    const QString wide = QStringLiteral("123456789012345678901234567890.25");
    struct Step {
        const char* what;
        std::function<void()> change;
        bool wider;
    };
    const Step steps[] = {
        {"a wide value from the record",
         [&] { deliver(runs[0], QStringLiteral("1|%1|0.1|m|00:00:04|5;").arg(wide)); }, true},
        {"the value narrow again", [&] { deliver(runs[0], "1|5|0.1|m|00:00:05|5;"); }, false},
        {"a wide value from a measurement",
         [&] {
             deliver(runs[0], "1|5|0.1|m|00:00:06|5;");
             setValue(result->ChannelStoreData(1), "MIFR1Channel #1", orvex::Variant(wide));
         },
         true},
        {"the measurement narrow again",
         [&] {
             deliver(runs[0], "1|5|0.1|m|00:00:07|5;");
             setValue(result->ChannelStoreData(1), "MIFR1Channel #1", orvex::Variant(49.5f));
         },
         false},
    };
    for (const Step& s : steps) {
        runs = useRuns({{1, "Channel #1"}});
        s.change();
        grid->Timer1_Timer();
        EXPECT_GE(table->columnWidth(1), table->columnNeededWidth(2)) << s.what;
        if (s.wider)
            EXPECT_GT(table->columnWidth(1), narrow) << s.what;
        else
            EXPECT_EQ(table->columnWidth(1), narrow) << s.what;
        EXPECT_EQ(table->columnWidth(0), captions) << s.what;
    }
}

TEST_F(DetailedGrid, EmptyAndShortRecordsKeepWhatTheyShould) {
    auto result =
        run<CResultFlow, CConfigFlow>(100, {{1, "Channel #1"}, {2, "Channel #2"}}, "100#20#0#00:00:00");
    (void)result;
    deliver(runs[0], "");
    deliver(runs[1], "");
    XDetailedAllResults grid;
    grid.Initialize(element, nullptr);
    // No rows yet: an empty string writes nothing.
    grid.Timer1_Timer();
    EXPECT_EQ(grid.vbalGrid0()->rows(), 0);

    deliver(runs[1], "1|50|0.1|m|00:00:03|50;");
    grid.Timer1_Timer();
    ASSERT_EQ(grid.vbalGrid0()->rows(), 8);
    // Once the rows exist, a channel still without data shows 0 in every row: the third list
    // (channel 1 again) at once, the first from the next tick on.
    EXPECT_EQ(column(grid, 4), QStringList(8, "0"));
    EXPECT_EQ(column(grid, 2), QStringList(8, ""));
    grid.Timer1_Timer();
    EXPECT_EQ(column(grid, 2), QStringList(8, "0"));
    EXPECT_EQ(cell(grid, 8, 3), "00:00:03");

    // A record of fewer than five fields leaves the column as it was.
    deliver(runs[1], "1|60|0.2;");
    grid.Timer1_Timer();
    EXPECT_EQ(cell(grid, 8, 3), "00:00:03");
    EXPECT_EQ(cell(grid, 3, 3), "50");
}

// A channel with no record that waits for its pump, or was lost before its first record,
// shows "no reading" in its column, as the live panel does; zeros read as a pump at rest. One
// that measured keeps its record's values, also once lost.
TEST_F(DetailedGrid, AChannelWithoutReadingShowsNoReading) {
    run<CResultFlow, CConfigFlow>(100, {{1, "Channel #1"}, {2, "Channel #2"}, {3, "Channel #3"}},
                                  "100#20#0#00:00:00");
    deliver(runs[0], "1|50|0.1|m|00:00:03|50;");
    deliver(runs[1], "");
    deliver(runs[2], "");
    runs[1]->setWaitingForPump(true);
    runs[2]->setCommStatus(1, "COM4: Unable to read from port");
    auto grid = tickedGrid();
    grid->resize(600, 300);
    grid->Timer1_Timer();
    ASSERT_EQ(grid->vbalGrid0()->rows(), 8);
    EXPECT_EQ(cell(*grid, 8, 2), "00:00:03");
    EXPECT_EQ(column(*grid, 3), QStringList(8, "no reading"));
    EXPECT_EQ(column(*grid, 4), QStringList(8, "no reading"));
    // The column is wide enough for the words.
    const orvex::GridControl* table = grid->vbalGrid0();
    EXPECT_GE(table->columnWidth(2), table->columnNeededWidth(3));
    EXPECT_GE(table->columnWidth(3), table->columnNeededWidth(4));

    // Channel 1 lost after its records keeps them; channel 2's first record ends its wait.
    runs[0]->setCommStatus(1, "COM3: Unable to read from port");
    runs[1]->setWaitingForPump(false);
    deliver(runs[1], "2|60|0.2|m|00:00:02|60;");
    grid->Timer1_Timer();
    EXPECT_EQ(cell(*grid, 8, 2), "00:00:03");
    EXPECT_EQ(cell(*grid, 8, 3), "00:00:02");
    EXPECT_EQ(cell(*grid, 3, 3), "60");
}

TEST_F(DetailedGrid, DualFlowPrimaryPhaseShowsTheRecordsPrimaryValues) {
    auto result = run<CResultDualFlow, CConfigDualFlow>(300, {{1, "Channel #1"}}, "10#50#5#15#0#00:00:00");
    const auto store = result->ChannelStoreData(1);
    setValue(store, "DPVOL1Channel #1", orvex::Variant(4.0f));
    setValue(store, "DPFR1Channel #1", orvex::Variant(9.5f));
    setValue(store, "DSVOL1Channel #1", orvex::Variant(1.25f));
    setValue(store, "DSFR1Channel #1", orvex::Variant(49.5f));
    setValue(store, "OERR1Channel #1", orvex::Variant(-1.0f));
    struct Case {
        const char* flag;
        QStringList rows;
    };
    const Case cases[] = {// Primary phase: the record's volume and rate (fields 6 and 7) in the primary rows.
                          {"True", {"2", "10.125", "4.75", "1.25", "10.1", "49.5", "-1", "00:28:30"}},
                          {"False", {"2", "10.125", "4", "1.25", "9.5", "49.5", "-1", "00:28:30"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        deliver(runs[0], QString("2|10|4.75|m|00:28:30|10|4.75|10.1|4.75|%1|10.125;").arg(c.flag));
        const auto grid = tickedGrid();
        EXPECT_EQ(column(*grid, 1), (QStringList{"Back pressure", "Instant flow", "Primary Volume",
                                                 "Secondary Volume", "Primary Flow", "Secondary Flow",
                                                 "Overall percentage error", "Time elapsed"}));
        EXPECT_EQ(column(*grid, 2), c.rows);
    }
}

TEST_F(DetailedGrid, PcaRowsCountTheLastCompleteBolus) {
    run<CResultPCA, CConfigPCA>(400, {{1, "Channel #1"}}, "1#10#01:00#10#5#0#0#00:00:00");
    struct Case {
        const char* bolus;
        const char* count;
    };
    const Case cases[] = {{"1@00:00:10@0.5@00:00:20##2@00:01:10@0.5@00:01:20##^^2^^2", "2"},
                          {"1@00:00:10@0.5@00:00:20##^^2^^1", "1"},
                          {"^^1^^0", "0"},
                          {"", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bolus);
        deliver(runs[0], QString("0|10.02|1.75|m|00:02:00|%1|10|120;").arg(c.bolus));
        const auto grid = tickedGrid();
        EXPECT_EQ(column(*grid, 1),
                  (QStringList{"Basal flow rate:", "Volume:", "Bolus count", "Time elapsed"}));
        EXPECT_EQ(column(*grid, 2), (QStringList{"10.02", "1.75", c.count, "00:02:00"}));
    }
}

TEST_F(DetailedGrid, FourPaneViewBindsTheChannelsOwnWaveform) {
    // Channel 10's store (of a first run) comes before channel 1's: the pane of channel 1 must
    // show channel 1's buffers.
    auto result = run<CResultFlow, CConfigFlow>(100, {{10, "Channel #10"}}, "100#20#0#00:00:00");
    result->setArchiveResults(true);
    result->ArchiveMeasurementData();
    auto config = std::dynamic_pointer_cast<CConfigFlow>(result->Config());
    runs = useRuns({{1, "Channel #1"}});
    result->ClearNAddInitailMeasurements(config);
    result->setArchiveResults(false);
    result->ArchiveMeasurementData();
    guide.channels = config->TGCollection();
    ASSERT_EQ(result->ChnMeasurementCount(), 2);
    const auto own = result->ChannelStoreData(2);
    ASSERT_EQ(own->ChannelKey(), "CHNAME1Channel #1");

    OrvexQuelo4::XFullscreenView view;
    orvex::twips::place(&view, QRect(0, 0, 19200, 10800));
    view.Initialize(element, nullptr, false, guide.channels, nullptr);
    ASSERT_EQ(view.cmbChannels(0)->currentText(), "Channel #1");
    EXPECT_EQ(view.xGraphChannel(0)->Buffer(), own->WaveData());
    view.cmbGraphType(0)->setCurrentIndex(1);
    emit view.cmbGraphType(0)->activated(1);
    EXPECT_EQ(view.xGraphChannel(0)->Buffer(), own->AVGWaveData());
}

// The view over a small and a large screen with the detailed grid in every pane: each grid fills
// its pane below the pane's lists, shows every row and column without scrolling, and its lists
// stand over their columns; nothing is cut at the window's edge or covered (the screenshot's
// text-fit check). A grid of a fixed size was cut at the small screen's edge, its third list
// past it, and scrolled in a box on the large one with a fifth of the pane left empty below.
TEST_F(DetailedGrid, TheFourPaneViewShowsItsGridsWholeOnSmallAndLargeScreens) {
    orvex::twips::setPerPixelForTest(15);
    auto result = run<CResultFlow, CConfigFlow>(
        100, {{1, "Channel #1 SN101"}, {2, "Channel #2 SN102"}, {3, "Channel #3 SN103"}},
        "100#20#0#00:00:00");
    for (const auto& r : runs)
        deliver(r, "12|99.8|0.2|m|00:00:07|98.7;12|100.1|123.25|m|01:10:08|-12.3456;");
    struct Screen {
        int width, height;
        const char* name;
    };
    for (const Screen& screen :
         {Screen{800, 800, "fullscreen_grids_800x800"}, Screen{1280, 1024, "fullscreen_grids_1280x1024"}}) {
        SCOPED_TRACE(screen.name);
        OrvexQuelo4::XFullscreenView view;
        orvex::twips::place(&view, QRect(0, 0, screen.width * 15, screen.height * 15));
        view.show();
        view.Initialize(element, nullptr, false, guide.channels, nullptr);
        for (int pane = 0; pane < 4; ++pane) {
            view.cmbChannels(pane)->setCurrentIndex(3);
            emit view.cmbChannels(pane)->activated(3);
            view.xDetailedAllResults(pane)->Timer1_Timer();
        }
        QApplication::processEvents();
        for (int pane = 0; pane < 4; ++pane) {
            SCOPED_TRACE(pane);
            XDetailedAllResults* grid = view.xDetailedAllResults(pane);
            const orvex::GridControl* table = grid->vbalGrid0();
            ASSERT_EQ(table->rows(), 8);
            EXPECT_EQ(column(*grid, 1).at(5), "Overall percentage error");
            const QRect paneRect = view.xGraphChannel(pane)->geometry();
            const QRect gridRect = grid->geometry();
            EXPECT_EQ(gridRect.left(), paneRect.left());
            EXPECT_NEAR(gridRect.right(), paneRect.right(), 1);
            EXPECT_NEAR(gridRect.bottom(), paneRect.bottom(), 1);
            EXPECT_LE(gridRect.top() - paneRect.top(), 34) << "just below the pane's lists";
            // Every pane laid out as the first: its grid as far down, its list as far in (the
            // first pane's grid stood 3 pixels higher, its list 85 pixels further left).
            const QRect firstPane = view.xGraphChannel(0)->geometry();
            EXPECT_EQ(gridRect.translated(-paneRect.topLeft()),
                      view.xDetailedAllResults(0)->geometry().translated(-firstPane.topLeft()));
            EXPECT_EQ(view.cmbChannels(pane)->geometry().translated(-paneRect.topLeft()),
                      view.cmbChannels(0)->geometry().translated(-firstPane.topLeft()));
            EXPECT_EQ(table->columnWidth(0), view.xDetailedAllResults(0)->vbalGrid0()->columnWidth(0));
            EXPECT_TRUE(view.rect().contains(gridRect));
            EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
            EXPECT_FALSE(table->verticalScrollBar()->isVisible());
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(k);
                const QRect list(grid->CmbCh(k)->mapTo(grid, QPoint(0, 0)), grid->CmbCh(k)->size());
                EXPECT_TRUE(grid->rect().contains(list));
                const int columnLeft =
                    table->viewport()->mapTo(grid, QPoint(table->columnViewportPosition(k + 1), 0)).x();
                EXPECT_GE(list.left(), columnLeft);
                EXPECT_LE(list.right(), columnLeft + table->columnWidth(k + 1));
            }
        }
        orvex::test::screenshot(view, "live", screen.name);
        view.DisableTimer();
    }
    orvex::twips::setPerPixelForTest(0);
}
