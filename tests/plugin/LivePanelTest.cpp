// The four live panels offscreen: records and settings rows to label texts, the remaining-time
// rules, the channel combo, the stopped status and the Re-test button, against a recording test
// guide window and an access object whose channel runs hold handed-in live data strings.
// Screenshots go to build/screenshots/live/.
#include "platform/grid/DesignFont.h"
#include "platform/grid/Twips.h"
#include "plugin/foundation/ITestGuide.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/interfaces/GuideViewFactory.h"
#include "plugin/live/LivePanelFactory.h"
#include "plugin/live/XTempResultsDualFlow.h"
#include "plugin/live/XTempResultsFlow.h"
#include "plugin/live/XTempResultsOccl.h"
#include "plugin/live/XTempResultsPCA.h"
#include "plugin/interfaces/IResultView.h"
#include "tests/plugin/LivePanelSupport.h"
#include "tests/support/AppEnvironment.h"
#include "vti/CQuelo4VTI.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace OrvexQuelo4;
namespace twips = orvex::twips;

namespace {

const auto* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new orvex::test::AppEnvironment<QApplication>);

// The window as the panels see it: it records the channels they show and the caption requests.
class RecordingWindow : public QWidget, public ITestGuide {
public:
    QWidget* guideWindow() override { return this; }
    void UpdateResultItem(const QString&, const QString&) override {}
    void RemoveResultItem(const QString&) override {}
    std::shared_ptr<orvex::IStandard> ToolBarSelStd() const override { return nullptr; }
    void setCurrentChannel(int32_t channel) override { channels << channel; }
    void CtlCaptionChange() override { ++captionChanges; }

    QList<int32_t> channels;
    int captionChanges = 0;
};

struct Channel {
    int number;
    QString data;
    bool stopped = false;
};

using livetest::saveShot;
using livetest::texts;

class LivePanels : public ::testing::Test {
protected:
    void SetUp() override {
        twips::setPerPixelForTest(15);
        MUtils::resetRunStateForTest();
        MUtils::setGlobalTGObj(&window);
    }
    void TearDown() override {
        MUtils::resetRunStateForTest();
        twips::setPerPixelForTest(0);
    }

    // The running access object: one channel run per channel, holding its live data string and
    // its stopped flag under its test channel number.
    void run(const std::vector<Channel>& channels) {
        if (!vti) vti = std::make_shared<CQuelo4VTI>();
        vti->InitializeTheChannel(0);
        for (size_t i = 0; i < channels.size(); ++i) {
            const int index = int(i) + 1;
            vti->InitializeTheChannel(index);
            const auto r = vti->ChannelData(index);
            r->setOrgChnNumber(channels[i].number);
            r->setStoreData(channels[i].data);
            r->setTestStopStatus(channels[i].stopped);
        }
        MUtils::setGlobalVTIObj(vti);
    }
    void setData(int index, const QString& data) { vti->ChannelData(index)->setStoreData(data); }

    // The order in which the window opens a panel for a test, then the run's channel list.
    template <class Panel>
    void open(Panel& p, const QStringList& rows, const QString& unit = "mmHg", int stopAtTime = 0,
              int seconds = 0) {
        p.TimeRemaining(QString::number(seconds));
        p.TimeRemainingChk(stopAtTime);
        p.Initialize(unit);
        p.ChannelSelected(texts(rows));
        p.InitTimeIndicators(texts(rows));
        // The toolbar set-up lists the rows again, now with their settings in place.
        p.ChannelSelected(texts(rows));
    }

    static void choose(QComboBox* combo, const QString& text) {
        // A user's pick through the keyboard, up or down to the entry.
        const int target = combo->findText(text);
        ASSERT_GE(target, 0) << text.toStdString();
        int guard = combo->count();
        while (combo->currentIndex() != target && guard-- > 0)
            QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(combo->currentText(), text);
    }

    RecordingWindow window;
    std::shared_ptr<CQuelo4VTI> vti;
};

// ------------------------------------------------------------------ records to labels

TEST_F(LivePanels, FlowRecordsToLabels) {
    const struct {
        const char* unit;
        const char* data;
        const char* pressure;
        const char* mean;
        const char* avg;
        const char* elapsed;
    } cases[] = {
        {"kPa", "100|20.000|1.00|m|00:00:10|25;", "13.33 kPa", "25.00 ml/h", "20.00 ml/h", "00:00:10"},
        {"psi", "100|20|1|m|00:00:10|25;", "1.93 psi", "25.00 ml/h", "20.00 ml/h", "00:00:10"},
        {"mmHg", "12-|20|1|m|00:00:10|25;", "-12.00 mmHg", "25.00 ml/h", "20.00 ml/h", "00:00:10"},
        {"mmHg", "-15|20|1|m|00:00:10|25;", "-15.00 mmHg", "25.00 ml/h", "20.00 ml/h", "00:00:10"},
        // The placeholder record of a channel without data.
        {"mmHg", "0|0|0|m|00:00:00|0;", "0.00 mmHg", "0.00 ml/h", "0.00 ml/h", "00:00:00"},
        // Thousands get a blank; the last complete record wins; an unfinished one does not count.
        {"mmHg", "1|1|1|m|00:00:01|1;2|1810.5|1|m|00:00:02|1810.5;", "2.00 mmHg", "1 810.50 ml/h",
         "1 810.50 ml/h", "00:00:02"},
        {"mmHg", "1|1|1|m|00:00:01|1;2|2|2|m|00:00:02|2", "1.00 mmHg", "1.00 ml/h", "1.00 ml/h", "00:00:01"},
        // An empty volume keeps the pressure; a unit other than the three keeps it too.
        {"mmHg", "50|3|||00:00:03|4;", "before", "4.00 ml/h", "3.00 ml/h", "00:00:03"},
        {"bar", "50|3|1|m|00:00:03|4;", "before", "4.00 ml/h", "3.00 ml/h", "00:00:03"},
        // Short records: without field 5 the instant flow stays; below three fields only the
        // pressure could change, and below four not even that.
        {"mmHg", "50|3|1|m|00:00:03;", "50.00 mmHg", "before", "3.00 ml/h", "00:00:03"},
        {"mmHg", "50|3;", "before", "before", "before", "before"},
        // No ";" at all: no record.
        {"mmHg", "50|3|1|m|00:00:03|4", "before", "before", "before", "before"},
    };
    for (const auto& c : cases) {
        XTempResultsFlow p;
        p.Initialize(c.unit);
        for (QLabel* l : {p.lblPressure(), p.lblMeanFlow(), p.lblAvgFlow(), p.lblTimeElapsed()})
            l->setText("before");
        p.UpdateTheScreen(c.data);
        EXPECT_EQ(p.lblPressure()->text(), c.pressure) << c.data;
        EXPECT_EQ(p.lblMeanFlow()->text(), c.mean) << c.data;
        EXPECT_EQ(p.lblAvgFlow()->text(), c.avg) << c.data;
        EXPECT_EQ(p.lblTimeElapsed()->text(), c.elapsed) << c.data;
    }
    // The empty string shows zeros with the unit.
    XTempResultsFlow p;
    p.Initialize("kPa");
    p.UpdateTheScreen("");
    EXPECT_EQ(p.lblPressure()->text(), "0.00 kPa");
    EXPECT_EQ(p.lblMeanFlow()->text(), "0.00 ml/h");
    EXPECT_EQ(p.lblAvgFlow()->text(), "0.00 ml/h");
    EXPECT_EQ(p.lblTimeElapsed()->text(), "00:00:00");
    EXPECT_EQ(p.lblTimeRemaining()->text(), "00:00:00");
}

TEST_F(LivePanels, OcclusionRecordsToLabels) {
    const struct {
        const char* unit;
        const char* data;
        const char* pressure;
        const char* elapsed;
    } cases[] = {
        {"kPa", "0|00:00:00|100||00:00:05;", "13.33 kPa", "00:00:05"},
        {"psi", "0|00:00:00|100||00:00:05;", "1.93 psi", "00:00:05"},
        {"mmHg", "0|00:00:00|15-||00:00:05;", "-15.00 mmHg", "00:00:05"},
        {"mmHg", "0|00:00:00|9||00:00:59;0|00:00:00|12||00:01:05;", "12.00 mmHg", "00:01:05"},
        {"mmHg", "0|0|0|m|00:00:00;", "0.00 mmHg", "00:00:00"},
        // An empty unit shows 0.00 and a blank, whatever the pressure.
        {"", "0|00:00:00|40||00:00:05;", "0.00 ", "00:00:05"},
        {"mmHg", "0|00:00:00|||00:00:05;", "0.00 mmHg", "00:00:05"},
        // Four fields change nothing.
        {"mmHg", "0|00:00:00|12|;", "before", "before"},
    };
    for (const auto& c : cases) {
        XTempResultsOccl p;
        p.Initialize(c.unit);
        p.lblPressure()->setText("before");
        p.lblTimeElapsed()->setText("before");
        p.UpdateTheScreen(c.data);
        EXPECT_EQ(p.lblPressure()->text(), c.pressure) << c.data;
        EXPECT_EQ(p.lblTimeElapsed()->text(), c.elapsed) << c.data;
    }
    XTempResultsOccl p;
    p.Initialize("");
    EXPECT_EQ(p.lblPressure()->text(), "");
    p.Initialize("psi");
    p.UpdateTheScreen("");
    EXPECT_EQ(p.lblPressure()->text(), "0.00 psi");
    EXPECT_EQ(p.lblTimeElapsed()->text(), "00:00:00");
}

TEST_F(LivePanels, DualFlowRecordsToLabels) {
    const struct {
        const char* unit;
        const char* data;
        const char* pressure;
        const char* flow;
        const char* elapsed;
    } cases[] = {
        {"kPa", "100|50|1|m|00:10:00|10|5|20|6|True|1810;", "13.33 kPa", "1 810.00 ml/h", "00:10:00"},
        {"mmHg", "15-|50|1|m|00:10:00|10|5|20|6|False|49.5;", "-15.00 mmHg", "49.50 ml/h", "00:10:00"},
        // The placeholder record has no field 10: the flow stays.
        {"mmHg", "0|0|0|m|00:00:00|0|0|0|0|False0;", "0.00 mmHg", "before", "00:00:00"},
        // Another unit never replaces the pressure text.
        {"bar", "100|50|1|m|00:10:00|10|5|20|6|True|12;", "before", "12.00 ml/h", "00:10:00"},
        {"mmHg", "|50|1|m|00:10:00|10|5|20|6|True|12;", "before", "12.00 ml/h", "00:10:00"},
        {"mmHg", "100|50;", "before", "before", "before"},
    };
    for (const auto& c : cases) {
        XTempResultsDualFlow p;
        p.Initialize(c.unit);
        for (QLabel* l : {p.lblPressure(), p.lblMeanFlow(), p.lblTimeElapsed()})
            l->setText("before");
        p.UpdateTheScreen(c.data);
        EXPECT_EQ(p.lblPressure()->text(), c.pressure) << c.data;
        EXPECT_EQ(p.lblMeanFlow()->text(), c.flow) << c.data;
        EXPECT_EQ(p.lblTimeElapsed()->text(), c.elapsed) << c.data;
    }
    XTempResultsDualFlow p;
    p.Initialize("psi");
    p.UpdateTheScreen("");
    EXPECT_EQ(p.lblPressure()->text(), "0.00 psi");
    EXPECT_EQ(p.lblMeanFlow()->text(), "0.00 ml/h");
    EXPECT_EQ(p.lblTimeElapsed()->text(), "00:00:00");
}

TEST_F(LivePanels, PcaBolusCountAndSettingsRow) {
    const struct {
        const char* bolus;
        int count;
    } cases[] = {
        {"a,1##b,2##^^2^^2", 2}, {"a##b##c##^^3^^3", 3}, {"a##b^^1^^1", 1}, {"^^0^^0", 0}, {"", 0},
        {"a##b##", 2},
    };
    for (const auto& c : cases) {
        XTempResultsPCA p;
        p.UpdateTheScreen(QString("0|10|1|m|00:01:00|%1|10|60;").arg(c.bolus));
        EXPECT_EQ(p.lblBolusCount()->text(), QString::number(c.count)) << c.bolus;
        EXPECT_EQ(p.lblTimeElapsed()->text(), "00:01:00");
    }
    {
        // Without field 5 the count is 0; three records: the third counts; three fields: nothing.
        XTempResultsPCA p;
        p.UpdateTheScreen("0|10|1|m|00:01:00;");
        EXPECT_EQ(p.lblBolusCount()->text(), "0");
        p.UpdateTheScreen("0|0|0|m|00:00:01|a##^^1^^1|0|0;0|0|0|m|00:00:02|a##b##^^2^^2|0|0;"
                          "0|0|0|m|00:00:03|a##b##c##^^3^^3|0|0;");
        EXPECT_EQ(p.lblBolusCount()->text(), "3");
        EXPECT_EQ(p.lblTimeElapsed()->text(), "00:00:03");
        p.UpdateTheScreen("0|0|0;");
        EXPECT_EQ(p.lblBolusCount()->text(), "3");
        // The empty string: a bare "0" as the bolus volume.
        p.UpdateTheScreen("");
        EXPECT_EQ(p.lblBolusVolume()->text(), "0");
        EXPECT_EQ(p.lblBolusCount()->text(), "0");
        EXPECT_EQ(p.lblTimeElapsed()->text(), "00:00:00");
        EXPECT_EQ(p.lblTimeRemaining()->text(), "00:00:00");
    }

    // Settings rows to labels and the remaining-time row, on choosing the channel.
    XTempResultsPCA p;
    open(p, {"1#10#01:00#10#5#5#0#00:00:00", "2#20#02:30#10#7#9#1#00:45:00"}, "mmHg", 1, 600);
    EXPECT_EQ(p.lblLoadingDose()->text(), "1 mL");
    EXPECT_EQ(p.lblBolusVolume()->text(), "5 mL");
    EXPECT_EQ(p.lblLockout()->text(), "01:00");
    EXPECT_EQ(p.lblPcaPTT()->text(), "5");
    EXPECT_TRUE(p.lblTimeRemaining()->isHidden());
    EXPECT_TRUE(p.lblTimeRemainingCaption()->isHidden());
    choose(p.lblChnnelSelected(), "2");
    EXPECT_EQ(p.lblLoadingDose()->text(), "2 mL");
    EXPECT_EQ(p.lblBolusVolume()->text(), "7 mL");
    EXPECT_EQ(p.lblLockout()->text(), "02:30");
    EXPECT_EQ(p.lblPcaPTT()->text(), "9");
    EXPECT_FALSE(p.lblTimeRemaining()->isHidden());
    EXPECT_EQ(p.lblTimeRemaining()->text(), "00:45:00");
    p.UpdateTheScreen("0|0|0|m|00:15:00||0|0;");
    EXPECT_EQ(p.lblTimeRemaining()->text(), "00:30:00");
    p.UpdateTheScreen("0|0|0|m|00:50:00||0|0;");
    EXPECT_EQ(p.lblTimeRemaining()->text(), "00:00:00");
    // A channel without a row keeps the settings labels and hides the row.
    p.ChannelSelected(texts({"A%3"}));
    EXPECT_EQ(p.lblLoadingDose()->text(), "2 mL");
    EXPECT_TRUE(p.lblTimeRemaining()->isHidden());
    // The three setters change nothing.
    p.LoadingDose("99");
    p.BolusVolume("99");
    p.LockOutTime("99");
    EXPECT_EQ(p.lblLoadingDose()->text(), "2 mL");
    EXPECT_EQ(p.lblBolusVolume()->text(), "7 mL");
    // ClearValues empties the bolus count and writes the settings of the channel shown.
    p.ChannelSelected(texts({"2"}));
    p.lblBolusCount()->setText("4");
    p.ClearValues();
    EXPECT_EQ(p.lblBolusCount()->text(), "");
    EXPECT_EQ(p.lblLoadingDose()->text(), "1 mL");
}

// ------------------------------------------------------------------ the remaining time

TEST_F(LivePanels, RemainingRowAtOpening) {
    const struct {
        std::optional<int> check;
        int seconds;
        bool before;
        bool after;
    } cases[] = {
        {1, 3600, false, true}, {1, 0, true, false},   {0, 3600, true, false},  {{}, 3600, true, false},
        {1, -1, true, true},    {1, -1, false, false}, {2, 3600, false, false}, {2, 3600, true, true},
    };
    for (const auto& c : cases) {
        XTempResultsFlow flow;
        XTempResultsDualFlow dual;
        XTempResultsPCA pca;
        XTempResultsFrame* panels[] = {&flow, &dual, &pca};
        for (XTempResultsFrame* p : panels) {
            p->lblTimeRemaining()->setVisible(c.before);
            p->lblTimeRemainingCaption()->setVisible(c.before);
            p->TimeRemaining(QString::number(c.seconds));
            if (c.check) p->TimeRemainingChk(*c.check);
            p->Initialize("mmHg");
            EXPECT_EQ(!p->lblTimeRemaining()->isHidden(), c.after)
                << p->objectName().toStdString() << " " << c.check.value_or(-9) << " " << c.seconds;
            EXPECT_EQ(p->lblTimeRemaining()->isHidden(), p->lblTimeRemainingCaption()->isHidden());
        }
    }
    // The occlusion panel never shows it.
    XTempResultsOccl occl;
    EXPECT_TRUE(occl.lblTimeRemaining()->isHidden());
    occl.TimeRemaining("600", 3);
    occl.TimeRemainingChk(1);
    occl.Initialize("mmHg");
    occl.ChannelSelected(texts({"1#0#1#00:10:00"}));
    occl.InitTimeIndicators(texts({"1#0#1#00:10:00"}));
    occl.SelectedComboCtl();
    occl.DisplayRemTime(1, 120);
    EXPECT_EQ(occl.lblTimeRemaining()->text(), "00:02:00");
    occl.ClearValues();
    EXPECT_TRUE(occl.lblTimeRemaining()->isHidden());
    EXPECT_TRUE(occl.lblTimeRemainingCaption()->isHidden());
    EXPECT_EQ(occl.mlTimeRemaining(), 600);
}

TEST_F(LivePanels, RemainingTimeFollowsTheSettingsRowAndTheLatestRecord) {
    run({{1, "0|20|1|m|00:04:30|20;"}, {2, "0|20|1|m|00:12:00|20;"}, {3, "0|20|1|m|00:01:00|20;"}});
    XTempResultsFlow p;
    // Before the start the combo lists the rows; row 1 stops at 00:10:00.
    open(p, {"500#20#1#00:10:00", "500#20#1#00:10:00", "500#20#0#00:10:00"}, "mmHg", 1, 600);
    EXPECT_EQ(p.lblTimeRemaining()->text(), "00:10:00");
    EXPECT_FALSE(p.lblTimeRemaining()->isHidden());
    // The run starts: its channels come in; the choice fetches nothing, the refresh does.
    p.ClearValues();
    p.ChannelSelected(texts({"Pump A%1", "Pump B%2", "Pump C%3"}));
    EXPECT_EQ(p.lblTimeRemaining()->text(), "00:10:00");
    p.SelectedComboCtl();
    EXPECT_EQ(p.lblTimeRemaining()->text(), "00:05:30");
    EXPECT_EQ(p.lblTimeElapsed()->text(), "00:04:30");
    choose(p.lblChnnelSelected(), "2");
    EXPECT_EQ(p.lblTimeRemaining()->text(), "00:00:00");
    EXPECT_FALSE(p.lblTimeRemaining()->isHidden());
    // Switch 0: hidden, even though the test stops at a set time.
    choose(p.lblChnnelSelected(), "3");
    EXPECT_TRUE(p.lblTimeRemaining()->isHidden());
    EXPECT_TRUE(p.lblTimeRemainingCaption()->isHidden());

    // DisplayRemTime: only the channel shown, never -1 seconds.
    choose(p.lblChnnelSelected(), "2");
    p.DisplayRemTime(3, 120);
    EXPECT_EQ(p.lblTimeRemaining()->text(), "00:00:00");
    p.DisplayRemTime(2, -1);
    EXPECT_EQ(p.lblTimeRemaining()->text(), "00:00:00");
    p.DisplayRemTime(2, 90);
    EXPECT_EQ(p.lblTimeRemaining()->text(), "00:01:30");

    // The Dual Flow panel reads switch and time from fields 4 and 5.
    XTempResultsDualFlow d;
    run({{1, "0|0|0|m|00:10:00|0|0|0|0|True|10;"}});
    open(d, {"10#50#5#15#1#00:30:00", "10#50#5#15#0#00:30:00", "10#50#5#15#1#00:00:00"});
    d.ChannelSelected(texts({"1", "2", "3"}));
    EXPECT_EQ(d.lblTimeRemaining()->text(), "00:30:00");
    EXPECT_FALSE(d.lblTimeRemaining()->isHidden());
    d.SelectedComboCtl();
    EXPECT_EQ(d.lblTimeRemaining()->text(), "00:20:00");
    for (const char* shown : {"2", "3"}) {
        choose(d.lblChnnelSelected(), shown);
        EXPECT_TRUE(d.lblTimeRemaining()->isHidden()) << shown;
    }
}

// ------------------------------------------------------------------ combo, status, Re-test

TEST_F(LivePanels, ComboFillingTellsTheWindow) {
    XTempResultsFlow p;
    p.InitTimeIndicators(texts({"1#1#0#00:00:00", "1#1#0#00:00:00", "1#1#0#00:00:00", "1#1#0#00:00:00",
                                "1#1#0#00:00:00", "1#1#0#00:00:00", "1#1#1#00:07:00"}));
    p.ChannelSelected(texts({"Pump A%3", "Pump B%7"}));
    ASSERT_EQ(p.lblChnnelSelected()->count(), 2);
    EXPECT_EQ(p.lblChnnelSelected()->itemText(0), "3");
    EXPECT_EQ(p.lblChnnelSelected()->itemText(1), "7");
    EXPECT_EQ(window.channels, QList<int32_t>{3});
    EXPECT_EQ(window.captionChanges, 1);
    choose(p.lblChnnelSelected(), "7");
    EXPECT_EQ(window.channels, (QList<int32_t>{3, 7}));
    EXPECT_EQ(window.captionChanges, 2);
    EXPECT_EQ(p.lblTimeRemaining()->text(), "00:07:00");

    // Items without "%": their positions.
    p.ChannelSelected(texts({"100#5#0#00:00:00", "100#5#0#00:00:00"}));
    EXPECT_EQ(p.lblChnnelSelected()->itemText(0), "1");
    EXPECT_EQ(p.lblChnnelSelected()->itemText(1), "2");
    EXPECT_EQ(window.channels.last(), 1);
    // Emptying the combo is no choice.
    const int before = window.captionChanges;
    p.ChannelSelected(texts({}));
    p.ChannelSelected(nullptr);
    EXPECT_EQ(p.lblChnnelSelected()->count(), 0);
    EXPECT_EQ(window.captionChanges, before);

    // The occlusion panel selects the position the user chose last.
    XTempResultsOccl o;
    o.ChannelSelected(texts({"100", "100"}));
    choose(o.lblChnnelSelected(), "2");
    EXPECT_EQ(o.mlComboIndex(), 1);
    o.ChannelSelected(texts({"Pump A%3", "Pump B%7", "Pump C%9"}));
    EXPECT_EQ(o.lblChnnelSelected()->currentText(), "7");
    EXPECT_EQ(window.channels.last(), 7);
    const int calls = int(window.channels.size());
    o.ChannelSelected(texts({"Pump A%3"}));
    EXPECT_EQ(o.lblChnnelSelected()->currentIndex(), -1);
    EXPECT_EQ(int(window.channels.size()), calls);

    // Without a window the rest of the handling still runs.
    MUtils::setGlobalTGObj(nullptr);
    run({{4, "10|1|1|m|00:00:09|2;"}});
    XTempResultsFlow q;
    q.Initialize("mmHg");
    q.SelectedComboCtl();
    q.ChannelSelected(texts({"A%4"}));
    EXPECT_EQ(q.lblPressure()->text(), "10.00 mmHg");
}

TEST_F(LivePanels, StoppedStatusAndRetest) {
    run({{3, "10|1|1|m|00:00:09|2;", false}, {7, "20|1|1|m|00:00:19|2;", true}});
    XTempResultsDualFlow p;
    p.Initialize("mmHg");
    p.ChannelSelected(texts({"A%3", "B%7", "C%8"}));
    // Before any fetch there are no stop flags: no status.
    EXPECT_EQ(p.lblTestStoppedStatus()->text(), "");
    p.SelectedComboCtl();
    EXPECT_EQ(p.lblTestStoppedStatus()->text(), "");
    choose(p.lblChnnelSelected(), "7");
    EXPECT_EQ(p.lblTestStoppedStatus()->text(), "Test stopped");
    // A channel that is not part of the run shows as stopped.
    choose(p.lblChnnelSelected(), "8");
    EXPECT_EQ(p.lblTestStoppedStatus()->text(), "Test stopped");
    EXPECT_TRUE(p.cmdRestart()->isHidden());

    // The button shows while the channel has a channel-info entry, at the panel's right edge.
    MUtils::mcolChannelInfo = std::make_shared<MUtils::TextCollection>();
    MUtils::mcolChannelInfo->Add("5|2|7", "7");
    choose(p.lblChnnelSelected(), "7");
    ASSERT_FALSE(p.cmdRestart()->isHidden());
    const QRect status = twips::geometryOf(p.lblTestStoppedStatus());
    const QRect button = twips::geometryOf(p.cmdRestart());
    EXPECT_EQ(status.width(), 4335 - 1215);
    EXPECT_EQ(button, QRect(4335 - 1215, 2880, 1215, 375));
    saveShot(p, "dualflow_stopped_retest");

    QSignalSpy retest(&p, &ILivePanel::RetestTheChannel);
    // The element's answer to the event: the entry goes, the channel restarts, the panel refreshes.
    QObject::connect(&p, &ILivePanel::RetestTheChannel, &p, [&](const QString&, const QString& key) {
        MUtils::mcolChannelInfo->Remove(key);
        vti->ChannelData(2)->setTestStopStatus(false);
        p.SelectedComboCtl();
    });
    QTest::mouseClick(p.cmdRestart(), Qt::LeftButton);
    ASSERT_EQ(retest.count(), 1);
    EXPECT_EQ(retest.at(0).at(0).toString(), "5|2|7");
    EXPECT_EQ(retest.at(0).at(1).toString(), "7");
    EXPECT_TRUE(p.cmdRestart()->isHidden());
    EXPECT_EQ(p.lblTestStoppedStatus()->text(), "");
    // The label keeps the narrower width.
    EXPECT_EQ(twips::geometryOf(p.lblTestStoppedStatus()).width(), 4335 - 1215);

    // Another channel without an entry hides the button; the end of the run releases the entries.
    MUtils::mcolChannelInfo->Add("5|1|3", "3");
    choose(p.lblChnnelSelected(), "3");
    EXPECT_FALSE(p.cmdRestart()->isHidden());
    choose(p.lblChnnelSelected(), "8");
    EXPECT_TRUE(p.cmdRestart()->isHidden());
    choose(p.lblChnnelSelected(), "3");
    vti->ChannelData(1)->setTestStopStatus(true);
    p.DisplayRemTime(-1, -1);
    EXPECT_EQ(p.lblTestStoppedStatus()->text(), "Test stopped");
    MUtils::mcolChannelInfo.reset();
    p.SelectedComboCtl();
    EXPECT_TRUE(p.cmdRestart()->isHidden());
    QTest::mouseClick(p.cmdRestart(), Qt::LeftButton);
    EXPECT_EQ(retest.count(), 1);

    // ClearValues drops the stop flags: the status is empty again.
    p.ClearValues();
    EXPECT_EQ(p.lblTestStoppedStatus()->text(), "");
    EXPECT_EQ(p.lblMeanFlow()->text(), "ml/h");
    EXPECT_EQ(p.lblPressure()->text(), "mmHg");
}

TEST_F(LivePanels, TickShowsTheShownChannelsLatestRecord) {
    run({{1, "0|0|0|m|00:00:00|0;"}, {2, "0|0|0|m|00:00:00|0;"}});
    XTempResultsFlow p;
    open(p, {"100#5#0#00:00:00", "200#5#0#00:00:00"}, "kPa");
    p.ClearValues();
    p.ChannelSelected(texts({"A%1", "B%2"}));
    const auto snapshot = std::make_shared<CQuelo4Result>();
    // No snapshot: nothing fetched, nothing shown.
    setData(1, "100|99|1|m|00:00:05|98;");
    p.DisplayResults(nullptr);
    EXPECT_EQ(p.lblTimeElapsed()->text(), "00:00:00");
    p.DisplayResults(snapshot);
    EXPECT_EQ(p.lblPressure()->text(), "13.33 kPa");
    EXPECT_EQ(p.lblMeanFlow()->text(), "98.00 ml/h");
    EXPECT_EQ(p.lblAvgFlow()->text(), "99.00 ml/h");
    EXPECT_EQ(p.lblTimeElapsed()->text(), "00:00:05");
    EXPECT_EQ(p.TotalTestTime(), "00:00:05");
    // An empty string leaves the display as it is.
    setData(1, "");
    p.DisplayResults(snapshot);
    EXPECT_EQ(p.lblTimeElapsed()->text(), "00:00:05");
    saveShot(p, "flow_running");

    // The occlusion panel's two-argument form, as the window calls it.
    XTempResultsOccl o;
    run({{1, "0|00:00:00|30||00:00:07;"}});
    o.Initialize("mmHg");
    o.ChannelSelected(texts({"A%1"}));
    static_cast<ILivePanel&>(o).DisplayResults(snapshot, QString());
    EXPECT_EQ(o.lblPressure()->text(), "30.00 mmHg");
    EXPECT_EQ(o.lblTimeElapsed()->text(), "00:00:07");
    saveShot(o, "occlusion_running");

    // A PCA tick changes only the elapsed time and the bolus count.
    XTempResultsPCA c;
    run({{1, "0|10|1|m|00:02:00|a##^^1^^1|10|120;"}});
    open(c, {"1#10#01:00#10#5#5#1#00:45:00"});
    c.ChannelSelected(texts({"A%1"}));
    c.lblTimeRemaining()->setText("kept");
    c.DisplayResults(snapshot);
    EXPECT_EQ(c.lblBolusCount()->text(), "1");
    EXPECT_EQ(c.lblTimeElapsed()->text(), "00:02:00");
    EXPECT_EQ(c.lblTimeRemaining()->text(), "kept");
    c.SelectedComboCtl();
    EXPECT_EQ(c.lblTimeRemaining()->text(), "00:43:00");
    saveShot(c, "pca_running");

    XTempResultsDualFlow d;
    run({{1, "12|50|1|m|00:03:00|10|5|20|6|False|50.25;"}});
    open(d, {"10#50#5#15#1#00:30:00"});
    d.ChannelSelected(texts({"A%1"}));
    d.DisplayResults(snapshot);
    EXPECT_EQ(d.lblMeanFlow()->text(), "50.25 ml/h");
    saveShot(d, "dualflow_running");
}

TEST_F(LivePanels, StoppedChannelScreenshots) {
    run({{1, "10|20|1|m|00:01:00|20;", true}});
    MUtils::mcolChannelInfo = std::make_shared<MUtils::TextCollection>();
    MUtils::mcolChannelInfo->Add("5|1|1", "1");
    XTempResultsFlow f;
    open(f, {"20#5#0#00:00:00"});
    f.ChannelSelected(texts({"A%1"}));
    f.SelectedComboCtl();
    EXPECT_EQ(f.lblTestStoppedStatus()->text(), "Test stopped");
    EXPECT_FALSE(f.cmdRestart()->isHidden());
    saveShot(f, "flow_stopped_retest");

    run({{1, "0|00:00:00|400||00:02:00;", true}});
    XTempResultsOccl o;
    open(o, {"20"});
    o.ChannelSelected(texts({"A%1"}));
    o.SelectedComboCtl();
    EXPECT_FALSE(o.cmdRestart()->isHidden());
    EXPECT_EQ(twips::geometryOf(o.cmdRestart()).left(), 4350 - 1215);
    saveShot(o, "occlusion_stopped_retest");

    run({{1, "0|10|1|m|00:02:00|a##^^1^^1|10|120;", true}});
    XTempResultsPCA c;
    open(c, {"1#10#01:00#10#5#5#0#00:00:00"});
    c.ChannelSelected(texts({"A%1"}));
    c.SelectedComboCtl();
    EXPECT_FALSE(c.cmdRestart()->isHidden());
    saveShot(c, "pca_stopped_retest");
}

// ------------------------------------------------------------------ design and width

TEST_F(LivePanels, DesignPlacesAndTranslatedCaptions) {
    XTempResultsFlow f;
    EXPECT_EQ(twips::geometryOf(&f), QRect(0, 0, 4320, 3840));
    EXPECT_EQ(twips::geometryOf(f.lblChnnelSelected()), QRect(2160, 600, 2055, 360));
    EXPECT_EQ(twips::geometryOf(f.lblTestStoppedStatus()), QRect(480, 3000, 3375, 375));
    EXPECT_EQ(f.findChild<QLabel*>("lbl2(6)")->text(), "Time remaining");
    EXPECT_EQ(f.findChild<QLabel*>("lblPress")->text(), "Back pressure");
    EXPECT_EQ(f.lblMeanFlow()->text(), "ml/h");
    EXPECT_EQ(f.lblPressure()->text(), "");
    EXPECT_EQ(f.cmdRestart()->text(), "&Re-test");
    EXPECT_TRUE(f.cmdRestart()->isHidden());
    EXPECT_EQ(f.lblTimeElapsed()->font().family(), orvex::designfont::family("Arial"));
    EXPECT_DOUBLE_EQ(f.lblTimeElapsed()->font().pointSizeF(), 14.25);
    EXPECT_TRUE(f.lblTimeElapsed()->font().bold());
    EXPECT_EQ(f.lblTestStoppedStatus()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(f.lblTimeElapsed()->palette().color(QPalette::WindowText), QColor(128, 255, 255));
    EXPECT_EQ(f.palette().color(QPalette::Window), QColor(64, 64, 64));

    XTempResultsPCA p;
    EXPECT_EQ(p.findChild<QLabel*>("lbl2(6)")->text(), "Time Remaining");
    EXPECT_EQ(p.findChild<QLabel*>("Label1")->text(), "PCA pre trigg time");
    EXPECT_EQ(twips::geometryOf(p.lblPcaPTT()), QRect(2400, 2710, 1860, 270));
    XTempResultsOccl o;
    EXPECT_EQ(o.findChild<QLabel*>("lbl5(2)")->text(), "Current pressure");
    EXPECT_EQ(twips::geometryOf(o.lblPressure()), QRect(2400, 120, 1740, 390));
    XTempResultsDualFlow d;
    EXPECT_EQ(twips::geometryOf(d.cmdRestart()), QRect(2880, 2880, 1215, 375));
}

TEST_F(LivePanels, NarrowPanelDropsFramesAndBorders) {
    XTempResultsFlow f;
    XTempResultsDualFlow d;
    XTempResultsPCA p;
    XTempResultsOccl o;
    for (QWidget* w : std::initializer_list<QWidget*>{&f, &d, &p, &o})
        w->show();
    const auto bordered = [](QLabel* l) { return l->frameShape() == QFrame::Box; };
    for (int width : {4260, 3000}) {
        for (XTempResultsFrame* w : std::initializer_list<XTempResultsFrame*>{&f, &d, &p, &o})
            twips::place(w, QRect(0, 0, width, 3000));
        QApplication::processEvents();
        EXPECT_TRUE(f.shpValueFrame(0)->isHidden());
        EXPECT_TRUE(f.shpValueFrame(2)->isHidden());
        EXPECT_FALSE(f.shpValueFrame(1)->isHidden());
        EXPECT_TRUE(f.lblChnnelSelected()->isHidden());
        EXPECT_FALSE(bordered(f.lblTimeElapsed()) || bordered(f.lblTimeRemaining()));
        EXPECT_TRUE(d.shpValueFrame(0)->isHidden());
        EXPECT_FALSE(d.lblChnnelSelected()->isHidden());
        EXPECT_FALSE(bordered(d.lblTimeElapsed()));
        // The PCA panel keeps everything, the occlusion panel changes nothing.
        for (int i : {1, 2, 4, 5})
            EXPECT_FALSE(p.shpValueFrame(i)->isHidden());
        EXPECT_TRUE(bordered(p.lblTimeElapsed()) && bordered(p.lblTimeRemaining()));
        EXPECT_TRUE(bordered(o.lblTimeElapsed()) && bordered(o.lblPressure()));
        EXPECT_FALSE(o.shpValueFrame3()->isHidden());
    }
    twips::place(&f, QRect(0, 0, 4275, 3840));
    twips::place(&d, QRect(0, 0, 4275, 3840));
    QApplication::processEvents();
    EXPECT_FALSE(f.shpValueFrame(0)->isHidden());
    EXPECT_FALSE(f.lblChnnelSelected()->isHidden());
    EXPECT_TRUE(bordered(f.lblTimeElapsed()) && bordered(f.lblTimeRemaining()));
    EXPECT_FALSE(d.shpValueFrame(2)->isHidden());
}

TEST_F(LivePanels, TheWindowGetsTheRealPanels) {
    installLivePanels();
    QWidget parent;
    const auto factory = guideViewFactory();
    EXPECT_TRUE(qobject_cast<XTempResultsFlow*>(factory->createLivePanel(100, &parent)));
    EXPECT_TRUE(qobject_cast<XTempResultsOccl*>(factory->createLivePanel(200, &parent)));
    EXPECT_TRUE(qobject_cast<XTempResultsDualFlow*>(factory->createLivePanel(300, &parent)));
    EXPECT_TRUE(qobject_cast<XTempResultsPCA*>(factory->createLivePanel(400, &parent)));
    // The other views still come from the factory that was in place.
    EXPECT_TRUE(factory->createResultView(100, &parent));
    EXPECT_TRUE(factory->createLivePanel(500, &parent));
    installLivePanels();
    EXPECT_EQ(guideViewFactory(), factory);

    // A window made now holds them; it re-raises a panel's re-test with the same texts and
    // keeps the channel the panel shows.
    FTestGuide guide;
    auto* flow = qobject_cast<XTempResultsFlow*>(guide.livePanel(100));
    ASSERT_TRUE(flow);
    EXPECT_TRUE(qobject_cast<XTempResultsPCA*>(guide.livePanel(400)));
    MUtils::setGlobalTGObj(&guide);
    QSignalSpy caption(&guide, &FTestGuide::CaptionChange);
    QSignalSpy retest(&guide, &FTestGuide::RetestTheChannel);
    MUtils::mcolChannelInfo = std::make_shared<MUtils::TextCollection>();
    MUtils::mcolChannelInfo->Add("4|1|6", "6");
    flow->ChannelSelected(texts({"Pump%6"}));
    EXPECT_EQ(guide.CurrentChannel(), 6);
    EXPECT_EQ(caption.count(), 1);
    ASSERT_FALSE(flow->cmdRestart()->isHidden());
    flow->cmdRestart()->click();
    ASSERT_EQ(retest.count(), 1);
    EXPECT_EQ(retest.at(0).at(0).toString(), "4|1|6");
    EXPECT_EQ(retest.at(0).at(1).toString(), "6");
}

} // namespace
