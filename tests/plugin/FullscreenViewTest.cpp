// The four-pane full-screen view, offscreen, with a fake element whose result holds real waveform
// buffers: default panes, the remembered choices and their restore, the keys, the layout in
// twips and the binding of each test type's graphs. Screenshots go to build/screenshots/live/.
#include "GuideFixture.h"
#include "result/ResultFixture.h"

#include "common/FPeriodicTimer.h"
#include "graph/ui/XGraphChannel.h"
#include "platform/grid/GridControl.h"
#include "platform/grid/Twips.h"
#include "plugin/live/FullscreenViewFactory.h"
#include "plugin/live/XDetailedAllResults.h"
#include "plugin/live/XFullscreenView.h"
#include "platform/plot/PlotAxis.h"
#include "platform/plot/PlotControl.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using OrvexQuelo4::XDetailedAllResults;
using OrvexQuelo4::XFullscreenView;
namespace MUtils = OrvexQuelo4::MUtils;

namespace {

// The window as the view and its grids see it.
class ViewGuide : public resulttest::RecordingGuide {
public:
    MUtils::TextCollectionPtr TestChannels() const override { return channels; }
    MUtils::TextCollectionPtr channels;
};

MUtils::TextCollectionPtr channelEntries(int n) {
    auto c = std::make_shared<MUtils::TextCollection>();
    for (int k = 1; k <= n; ++k)
        c->Add(QString("Channel #%1 SN%2").arg(k).arg(200 + k) + "%" + QString::number(k),
               QString::number(k));
    return c;
}

QStringList entries(const QComboBox* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

void screenshot(QWidget& widget, const QString& name) {
    orvex::test::screenshot(widget, "live", name);
}

class FullscreenView : public ::testing::Test {
protected:
    void SetUp() override {
        orvex::twips::setPerPixelForTest(15);
        MUtils::resetRunStateForTest();
        MUtils::setGlobalTGObj(&guide);
    }
    void TearDown() override {
        view.reset();
        MUtils::setGlobalTGObj(nullptr);
        MUtils::resetRunStateForTest();
        orvex::twips::setPerPixelForTest(0);
    }

    // A view over the whole of a 19200 x 10800 twips screen, with an element of the type whose
    // result holds channels 1 to `stores`.
    XFullscreenView& open(long type, int stores) {
        element = std::make_unique<guidetest::Element>(type);
        for (int k = 1; k <= stores; ++k)
            element->result->addChannel(k, QString("Channel #%1 SN%2").arg(k).arg(200 + k), 30 + k);
        view = std::make_unique<XFullscreenView>();
        orvex::twips::place(view.get(), QRect(0, 0, 19200, 10800));
        view->show();
        return *view;
    }
    void initialize(int channels) {
        guide.channels = channelEntries(channels);
        view->Initialize(element->base, nullptr, false, guide.channels, nullptr);
    }
    std::shared_ptr<CDynamicArray> buffer(int channel, bool avg) const {
        for (const auto& [key, store] : element->result->stores)
            if (key.startsWith("CHNAME" + QString::number(channel) + "Channel"))
                return avg ? store.avg : store.inst;
        return nullptr;
    }
    // The user picks an entry of a list.
    static void pick(QComboBox* list, int index) {
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    ViewGuide guide;
    std::unique_ptr<guidetest::Element> element;
    std::unique_ptr<XFullscreenView> view;
};

} // namespace

TEST_F(FullscreenView, DefaultPanesFollowTheNumberOfChannels) {
    struct Case {
        int channels;
        std::array<int, 4> chosen; // the channel entry of each pane; == channels: Detailed view
    };
    const Case cases[] = {{1, {0, 1, 0, 0}}, {2, {0, 1, 2, 1}}, {3, {0, 1, 2, 3}}, {4, {0, 1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        XFullscreenView& v = open(100, 4);
        initialize(c.channels);
        QStringList expected;
        for (int k = 1; k <= c.channels; ++k)
            expected << QString("Channel #%1 SN%2").arg(k).arg(200 + k);
        expected << "Detailed view";
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(entries(v.cmbChannels(i)), expected);
            EXPECT_EQ(entries(v.cmbGraphType(i)),
                      (QStringList{"Instant flow vs Time", "Average flow vs Time", "Trumpet Curve"}));
            EXPECT_EQ(v.cmbChannels(i)->currentIndex(), c.chosen[size_t(i)]);
            EXPECT_EQ(v.cmbGraphType(i)->currentIndex(), 0);
            const bool detailed = c.chosen[size_t(i)] == c.channels;
            EXPECT_EQ(v.xGraphChannel(i)->isVisible(), !detailed);
            EXPECT_EQ(v.cmbGraphType(i)->isVisible(), !detailed);
            EXPECT_EQ(v.xDetailedAllResults(i)->isVisible(), detailed);
            if (detailed) {
                EXPECT_EQ(orvex::twips::geometryOf(v.xDetailedAllResults(i)),
                          XFullscreenView::gridPlace(i, 19200, 10800));
                EXPECT_TRUE(v.xDetailedAllResults(i)->Timer1()->isRunning());
            } else {
                EXPECT_EQ(v.xGraphChannel(i)->Buffer(), buffer(c.chosen[size_t(i)] + 1, false));
                EXPECT_EQ(v.xGraphChannel(i)->TitleLabel()->text(), "Instant flow vs Time");
            }
        }
        if (c.channels == 3) screenshot(v, "fullscreen_three_channels");
    }
}

// Two channels: pane 1 and pane 3 both show channel 2. Every pane that names a channel draws its
// data over the run's whole time, a channel that holds its rate too (a curve drawn by its changes
// reaches the last sample, its time axis the end of the run).
TEST_F(FullscreenView, EveryPaneThatNamesAChannelDrawsItsDataOverTheRun) {
    XFullscreenView& v = open(100, 2);
    initialize(2);
    constexpr int32_t kSeconds = 600;
    for (int32_t t = 0; t < kSeconds; ++t) {
        buffer(1, false)->Add(t < 30 ? float(t) : 100.0f, t);
        buffer(2, false)->Add(180, t);
    }
    QCoreApplication::processEvents();
    for (int pane : {0, 1, 3}) {
        SCOPED_TRACE(pane);
        const int channel = v.cmbChannels(pane)->currentIndex() + 1;
        ASSERT_EQ(v.xGraphChannel(pane)->Buffer(), buffer(channel, false));
        orvex::PlotControl& plot = *v.xGraphChannel(pane)->Plot();
        const orvex::PlotChannel& trace = plot.Channel(0);
        ASSERT_GE(trace.Count(), 2);
        EXPECT_EQ(trace.X(trace.Count() - 1), kSeconds - 1) << "the curve reaches the last sample";
        EXPECT_EQ(plot.XAxis(0).Min(), 0);
        EXPECT_EQ(plot.XAxis(0).Span(), kSeconds) << "the time axis reaches the end of the run";
    }
    screenshot(v, "fullscreen_two_channels");
}

// On a small screen (800 x 800 pixels) each pane's title has less room beside its two lists than
// it needs: it is read whole on a line of its own below them, and the plot starts below it. The
// panes are laid out alike: the first pane's exit button leaves its lists less room, and the
// other panes' lists stand as far in as its own, so that lists, titles and plots line up (they
// stood 85 pixels further in, and a title beside them could push one plot down alone).
TEST_F(FullscreenView, TitlesShowWholeOnASmallScreen) {
    XFullscreenView& v = open(100, 4);
    orvex::twips::place(view.get(), QRect(0, 0, 12000, 12000));
    initialize(3);
    QApplication::processEvents();
    screenshot(v, "fullscreen_small_screen");
    // A control's place in its pane, in pixels.
    const auto inPane = [&](int pane, const QWidget* w) {
        return QRect(w->mapTo(view.get(), QPoint(0, 0)) - v.xGraphChannel(pane)->geometry().topLeft(),
                     w->size());
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(inPane(i, v.cmbChannels(i)), inPane(0, v.cmbChannels(0)));
        // Three channels: the fourth pane shows the detailed grid.
        if (!v.xGraphChannel(i)->isVisible()) continue;
        const QLabel* title = v.xGraphChannel(i)->TitleLabel();
        EXPECT_EQ(title->text(), "Instant flow vs Time");
        const QRect lists = v.cmbChannels(i)->geometry().united(v.cmbGraphType(i)->geometry());
        const QRect titleOnView(title->mapTo(view.get(), QPoint(0, 0)), title->size());
        EXPECT_FALSE(titleOnView.intersects(lists));
        EXPECT_TRUE(v.xGraphChannel(i)->geometry().contains(lists));
        EXPECT_EQ(inPane(i, v.cmbGraphType(i)), inPane(0, v.cmbGraphType(0)));
        EXPECT_EQ(inPane(i, title), inPane(0, v.xGraphChannel(0)->TitleLabel()));
        EXPECT_EQ(inPane(i, v.xGraphChannel(i)->Plot()), inPane(0, v.xGraphChannel(0)->Plot()));
    }
    EXPECT_FALSE(v.CmdExit1()->geometry().intersects(v.cmbGraphType(0)->geometry()));
    EXPECT_TRUE(v.xGraphChannel(0)->geometry().contains(v.CmdExit1()->geometry()));
}

TEST_F(FullscreenView, ExitButtonKeepsThePaneChoicesForTheNextOpening) {
    XFullscreenView& v = open(100, 3);
    initialize(3);
    ASSERT_TRUE(v.mcolPaneSelections());
    EXPECT_EQ(v.mcolPaneSelections()->Count(), 0);
    pick(v.cmbChannels(0), 2);
    pick(v.cmbGraphType(1), 1);
    pick(v.cmbChannels(2), 3);
    pick(v.cmbChannels(3), 0);
    pick(v.cmbGraphType(3), 2);
    EXPECT_EQ(v.xGraphChannel(1)->Buffer(), buffer(2, true));
    EXPECT_EQ(v.xGraphChannel(3)->GraphType(), egtTrumpetCurve);

    QSignalSpy exits(&v, &OrvexQuelo4::IFullscreenView::ExitFullScreen);
    QTest::mouseClick(v.CmdExit1(), Qt::LeftButton);
    EXPECT_EQ(exits.count(), 1);
    const QStringList kept{"2|0", "1|1", "3|0", "0|2"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v.mcolPaneSelections()->Item(QString::number(i)), kept[i]) << i;
    // The grid of pane 2 kept its own lists' positions.
    ASSERT_TRUE(v.xDetailedAllResults(2)->mcolSelections());
    EXPECT_EQ(v.xDetailedAllResults(2)->mcolSelections()->Item("2"), 1);

    // The next opening restores all four, the grid choice included.
    initialize(3);
    for (int i = 0; i < 4; ++i) {
        const QStringList parts = kept[i].split('|');
        EXPECT_EQ(v.cmbChannels(i)->currentIndex(), parts[0].toInt()) << i;
        EXPECT_EQ(v.cmbGraphType(i)->currentIndex(), parts[1].toInt()) << i;
    }
    EXPECT_TRUE(v.xDetailedAllResults(2)->isVisible());
    EXPECT_FALSE(v.xGraphChannel(2)->isVisible());
    EXPECT_EQ(v.xGraphChannel(0)->Buffer(), buffer(3, false));
    EXPECT_EQ(v.xGraphChannel(1)->Buffer(), buffer(2, true));
    EXPECT_EQ(v.xGraphChannel(3)->GraphType(), egtTrumpetCurve);

    // Indexes the lists do not hold give their first entry; an entry that cannot be read keeps
    // the default.
    struct Case {
        const char* kept;
        int channel;
        int graph;
    };
    const Case cases[] = {{"-1|-1", 0, 0}, {"9|7", 0, 0}, {"abc", 2, 0}, {"1|2", 1, 2}};
    for (int i = 0; i < 4; ++i) {
        v.mcolPaneSelections()->Remove(QString::number(i));
        v.mcolPaneSelections()->Add(cases[i].kept, QString::number(i));
    }
    initialize(3);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].kept);
        EXPECT_EQ(v.cmbChannels(i)->currentIndex(), cases[i].channel);
        EXPECT_EQ(v.cmbGraphType(i)->currentIndex(), cases[i].graph);
    }
    EXPECT_EQ(v.xGraphChannel(3)->Buffer(), buffer(2, false));
    EXPECT_EQ(v.xGraphChannel(3)->GraphType(), egtTrumpetCurve);
}

TEST_F(FullscreenView, EscAndLowerXLeaveWithoutKeeping) {
    XFullscreenView& v = open(100, 3);
    initialize(3);
    QSignalSpy exits(&v, &OrvexQuelo4::IFullscreenView::ExitFullScreen);
    QTest::keyClick(v.cmbChannels(1), 'X');
    EXPECT_EQ(exits.count(), 0) << "upper-case X does nothing";

    pick(v.cmbChannels(0), 1);
    // The key reaches the view once, though the graph passes it up to the view.
    QTest::keyClick(v.xGraphChannel(1), 'x');
    EXPECT_EQ(exits.count(), 1);
    QApplication::processEvents();
    QTest::keyClick(&v, Qt::Key_Escape);
    EXPECT_EQ(exits.count(), 2);
    EXPECT_EQ(v.mcolPaneSelections()->Count(), 0);
    initialize(3);
    EXPECT_EQ(v.cmbChannels(0)->currentIndex(), 0) << "the defaults, as no exit by the button kept any";

    // After an exit by the button, Esc keeps what the button kept.
    QTest::mouseClick(v.CmdExit1(), Qt::LeftButton);
    pick(v.cmbChannels(0), 2);
    QApplication::processEvents();
    QTest::keyClick(v.cmbGraphType(0), Qt::Key_Escape);
    EXPECT_EQ(exits.count(), 4);
    EXPECT_EQ(v.mcolPaneSelections()->Item("0"), "0|0");
}

TEST_F(FullscreenView, LayoutInTwipsAndTheGridPlaceOfEachPane) {
    XFullscreenView& v = open(100, 3);
    initialize(3);
    struct Case {
        QWidget* control;
        QRect place;
    };
    const Case cases[] = {
        {v.xGraphChannel(0), {0, 0, 9600, 5400}},      {v.xGraphChannel(1), {9600, 0, 9600, 5400}},
        {v.xGraphChannel(2), {0, 5400, 9600, 5400}},   {v.xGraphChannel(3), {9600, 5400, 9600, 5400}},
        {v.cmbChannels(0), {3500, 0, 2055, 315}},      {v.cmbGraphType(0), {5615, 0, 2055, 315}},
        // 8600 in would reach 215 twips into the second pane: the button ends 30 twips short of it.
        {v.CmdExit1(), {9600 - 30 - 1215, 0, 1215, 255}}, {v.cmbChannels(1), {13100, 0, 2055, 315}},
        {v.cmbGraphType(1), {15215, 0, 2055, 315}},    {v.cmbChannels(2), {3500, 5400, 2055, 315}},
        {v.cmbGraphType(2), {5615, 5400, 2055, 315}},  {v.cmbChannels(3), {13100, 5400, 2055, 315}},
        {v.cmbGraphType(3), {15215, 5400, 2055, 315}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orvex::twips::geometryOf(c.control), c.place) << c.control->objectName().toStdString();

    // Each grid fills its pane below the pane's lists, 500 twips down in every pane.
    const QRect grids[] = {
        {0, 500, 9600, 4900}, {9600, 500, 9600, 4900}, {0, 5900, 9600, 4900}, {9600, 5900, 9600, 4900}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        pick(v.cmbChannels(i), 3);
        EXPECT_FALSE(v.xGraphChannel(i)->isVisible());
        EXPECT_FALSE(v.cmbGraphType(i)->isVisible());
        EXPECT_TRUE(v.xDetailedAllResults(i)->isVisible());
        EXPECT_EQ(orvex::twips::geometryOf(v.xDetailedAllResults(i)), grids[i]);
    }
    // A channel again: the graph and its list come back, the grid goes.
    pick(v.cmbChannels(0), 1);
    EXPECT_TRUE(v.xGraphChannel(0)->isVisible());
    EXPECT_TRUE(v.cmbGraphType(0)->isVisible());
    EXPECT_FALSE(v.xDetailedAllResults(0)->isVisible());
    EXPECT_EQ(v.xGraphChannel(0)->Buffer(), buffer(2, false));

    // The run's stop stops every grid's refresh.
    v.DisableTimer();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(v.xDetailedAllResults(i)->Timer1()->isRunning()) << i;
}

TEST_F(FullscreenView, EachTestTypeBindsItsGraphs) {
    struct Case {
        long type;
        int graphEntry;
        QStringList list;
        EQuelo4GraphType graph;
        bool average;
        QString title;
        bool standard;
    };
    const QStringList flow{"Instant flow vs Time", "Average flow vs Time", "Trumpet Curve"};
    const QStringList dual{"Flow Vs Time", "Trumpet Curve"};
    const Case cases[] = {
        {100, 0, flow, egtFlowTime, false, "Instant flow vs Time", true},
        {100, 1, flow, egtFlowTime, true, "Flow vs Time", true},
        {100, 2, flow, egtTrumpetCurve, false, "Trumpet Curve", true},
        {200, 0, {"Pressure vs Time"}, egtFlowTime, false, "Pressure vs Time", false},
        {300, 0, dual, egtFlowTime, false, "Flow vs Time", true},
        {300, 1, dual, egtTrumpetCurve, false, "Trumpet Curve", true},
        {400, 0, {"Instant flow vs Time"}, egtFlowTime, false, "Instant flow vs Time", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1/%2").arg(c.type).arg(c.graphEntry).toStdString());
        XFullscreenView& v = open(c.type, 2);
        guide.standard = element->limits->standards->Items().front();
        initialize(2);
        EXPECT_EQ(entries(v.cmbGraphType(0)), c.list);
        element->result->requests.clear();
        element->result->limitUpdates.clear();
        pick(v.cmbGraphType(1), c.graphEntry);
        EXPECT_EQ(element->result->requests, QStringList{QString("CHNAME2 ") + (c.average ? "avg" : "inst")});
        EXPECT_EQ(element->result->limitUpdates, c.standard ? QStringList{"ISO"} : QStringList{});
        EXPECT_EQ(v.xGraphChannel(1)->GraphType(), c.graph);
        EXPECT_EQ(v.xGraphChannel(1)->Buffer(), buffer(2, c.average));
        EXPECT_EQ(v.xGraphChannel(1)->TitleLabel()->text(), c.title);
    }
    // The occlusion test binds the pressure graph whatever the graph-type list shows.
    XFullscreenView& v = open(200, 2);
    initialize(2);
    v.cmbGraphType(0)->setCurrentIndex(-1);
    element->result->requests.clear();
    pick(v.cmbChannels(0), 1);
    EXPECT_EQ(element->result->requests, QStringList{"CHNAME2 inst"});
    // Its value axis in the configuration's pressure unit (kPa), not the panel's own default.
    EXPECT_EQ(v.xGraphChannel(0)->Plot()->YAxis(0).Title(), "kPa");
}

TEST_F(FullscreenView, ChannelsWithoutANumberAndEmptyRuns) {
    XFullscreenView& v = open(100, 1);
    guide.channels = std::make_shared<MUtils::TextCollection>();
    guide.channels->Add("Spare%0", "0");
    guide.channels->Add("Channel #0%0", "00");
    element->result->requests.clear();
    v.Initialize(element->base, nullptr, false, guide.channels, nullptr);
    // Neither channel text names a channel number other than 0: nothing is bound.
    EXPECT_EQ(element->result->requests, QStringList{});
    EXPECT_EQ(v.xGraphChannel(0)->Buffer(), nullptr);

    // No channels: only "Detailed view", no default choice, yet the kept choices apply.
    v.Initialize(element->base, nullptr, false, std::make_shared<MUtils::TextCollection>(), nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entries(v.cmbChannels(i)), QStringList{"Detailed view"});
        EXPECT_EQ(v.cmbChannels(i)->currentIndex(), -1);
    }
    v.mcolPaneSelections()->Add("0|0", "1");
    v.Initialize(element->base, nullptr, false, std::make_shared<MUtils::TextCollection>(), nullptr);
    EXPECT_EQ(v.cmbChannels(1)->currentIndex(), 0);
    EXPECT_TRUE(v.xDetailedAllResults(1)->isVisible());
}

TEST_F(FullscreenView, TheFocusedGraphIsHighlighted) {
    XFullscreenView& v = open(100, 2);
    // Pane 0 is marked from the start.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v.xGraphChannel(i)->HighLight(), i == 0) << i;
    v.XGraphChannel_GotFocus(2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v.xGraphChannel(i)->HighLight(), i == 2) << i;
}

TEST_F(FullscreenView, FactoryAddsTheViewOverTheOneInPlace) {
    OrvexQuelo4::setGuideViewFactory(std::make_shared<guidetest::RecordingFactory>());
    OrvexQuelo4::installFullscreenView();
    const auto factory = OrvexQuelo4::guideViewFactory();
    OrvexQuelo4::installFullscreenView();
    EXPECT_EQ(OrvexQuelo4::guideViewFactory(), factory) << "installed once";
    QWidget parent;
    EXPECT_TRUE(dynamic_cast<XFullscreenView*>(factory->createFullscreenView(&parent)));
    EXPECT_TRUE(dynamic_cast<guidetest::RecordingLivePanel*>(factory->createLivePanel(100, &parent)));
    EXPECT_TRUE(dynamic_cast<guidetest::RecordingResultView*>(factory->createResultView(100, &parent)));
    OrvexQuelo4::setGuideViewFactory(nullptr);
}
