// A Flow test step over two analyzers in the test guide window, against the simulated analyzers
// through the real link server, where the user stops one channel through the real stop window
// (clicked offscreen): the other channels, on both analyzers, run on to their own volumes and the
// run ends by itself, every channel's data kept and none taken for lost. Screenshots of the stop
// window and of the window at the end go to build/screenshots/element/.
#include "tests/e2e/ElementRunFixture.h"

#include "host/XTgContentPane.h"
#include "host/XTgToolbar.h"
#include "platform/grid/GridControl.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/element/CTestFlow.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/result/ResultFrame.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SimulatorFixture.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"
#include "vti/dialogs/ChannelDialogs.h"
#include "vti/dialogs/FStopTestChannels.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

using namespace OrvexQuelo4;
using orvex::test::ElementRunFixture;

namespace {

// The channel choice and the priming handed in; the stop choice in the real stop window.
class StopInTheWindow : public HandedInAnswers {
public:
    using HandedInAnswers::HandedInAnswers;
    bool chooseChannelsToStop(CQuelo4VTI& vti) override { return m_dialogs.chooseChannelsToStop(vti); }

private:
    ChannelDialogs m_dialogs;
};

FStopTestChannels* stopWindow() {
    return qobject_cast<FStopTestChannels*>(QApplication::activeModalWidget());
}

class PartialStopWindow : public ElementRunFixture {
protected:
    void SetUp() override {
        ElementRunFixture::SetUp();
        IChannelAnswers::setDefaultFactory([this]() -> std::shared_ptr<IChannelAnswers> {
            HandedInAnswers::Settings s;
            const QList<int> ports = comPorts();
            s.scanPorts.assign(ports.begin(), ports.end());
            s.channels = {choice(0, 1, 1), choice(0, 2, 2), choice(1, 1, 3), choice(1, 2, 4)};
            lastAnswers = std::make_shared<StopInTheWindow>(s);
            return lastAnswers;
        });
    }

    // The simulator's clock from the first `from` line the analyzer at `com` received to the
    // first `to` line after it; -1 without them.
    static qint64 simMsBetween(int com, const QString& from, const QString& to) {
        qint64 start = -1;
        for (const auto& r : simulator().received(com)) {
            if (start < 0 && r.line == from) start = r.simMs;
            if (start >= 0 && r.line == to) return r.simMs - start;
        }
        return -1;
    }

    // The elapsed seconds of a test channel's last record; -1 before the first.
    static int elapsedOf(const TestElementFrame& e, int testChannel) {
        const auto run = e.vti() ? e.vti()->Channel(QString::number(testChannel), true) : nullptr;
        if (!run) return -1;
        const QString rec = TestElementFrame::lastRecord(run->StoreData());
        return rec.isEmpty() ? -1 : MUtils::TimeStringToSeconds(rec.section('|', 4, 4));
    }
};

} // namespace

// Test channels 1 and 2 on the first analyzer, 3 and 4 on the second. Channel 1 would run for
// hours; the others stop at 20 ml (200 s of the analyzers' time). Once both analyzers' channels
// are twenty seconds in, the user stops channel 1 alone. Each analyzer's records carry its own
// elapsed time, and the second one starts its channels after the first and may be read a pass
// later: the stop waits until the records of both say twenty seconds.
TEST_F(PartialStopWindow, TheOtherChannelsRunToTheirOwnStopRules) {
    const int com3 = comPorts().at(0);
    const int com4 = comPorts().at(1);
    auto e = element<CTestFlow, CConfigFlow>(
        100, {"120#200#0#00:00:00", "360#20#0#00:00:00", "360#20#0#00:00:00", "360#20#0#00:00:00"});
    ASSERT_TRUE(e);
    auto setup = std::make_shared<orvex::TestSetup>();
    bool stopWindowSeen = false;
    int stoppedAt = -1;
    script.start()
        .whenThenGoOn(
            "twenty seconds in on both analyzers",
            [&](FTestGuide& w) { return running(w) && elapsedOf(*e, 1) >= 20 && elapsedOf(*e, 3) >= 20; },
            [](FTestGuide& w) { click(w, Toolbar::Stop); })
        .when(
            "the stop window",
            [](FTestGuide&) {
                auto* s = stopWindow();
                return s && s->isVisible();
            },
            [&](FTestGuide&) {
                FStopTestChannels* s = stopWindow();
                stopWindowSeen = true;
                orvex::GridControl* grid = s->grid();
                // Channel 1: the first cell of the first analyzer's block.
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualRect(grid->model()->index(0, 1)).center());
                QApplication::processEvents();
                orvex::test::screenshot(*s, "element", "partial-stop-window");
                stoppedAt = elapsedOf(*e, 3);
                QTest::mouseClick(s->stopButton(), Qt::LeftButton);
            })
        .when(
            "ended by the stop rules", runOver,
            [](FTestGuide& w) {
                QApplication::processEvents();
                orvex::test::screenshot(w, "element", "partial-stop-end");
                QTest::mouseClick(w.xcpContents()->pageButton(orvex::XTgContentPane::ResultPageIndex),
                                  Qt::LeftButton);
                QApplication::processEvents();
                orvex::test::screenshot(w, "element", "partial-stop-result");
                click(w, Toolbar::Next);
            },
            120);
    perform(e, setup);

    EXPECT_TRUE(stopWindowSeen);
    ASSERT_GE(stoppedAt, 20);
    // Every channel that was not chosen reached its volume, on either analyzer.
    for (int n : {2, 3, 4})
        EXPECT_TRUE(hasBox(volumeText(n))) << n << ": " << boxTexts().join(" | ").toStdString();
    EXPECT_FALSE(hasBox(volumeText(1)));
    for (const QString& text : boxTexts())
        EXPECT_FALSE(text.contains("fails to respond")) << text.toStdString();
    for (int n = 1; n <= 4; ++n) {
        const QString caption = headerCaption(*e, n);
        EXPECT_FALSE(caption.contains("(lost)")) << n << ": " << caption.toStdString();
        ASSERT_TRUE(store(*e, n)) << n;
    }
    // The data of each channel kept: the ones that ran on hold their 20 ml (a little more when
    // a busy machine's tick comes late: the stop goes out on the tick that sees the volume),
    // channel 1 what it delivered until the stop: 120 ml/h for the twenty seconds before the
    // stop, at most for as long as the analyzer ran it (its clock from the start command to the
    // stop command, however long the machine took between the two).
    for (int n : {2, 3, 4}) {
        EXPECT_GE(value(*e, n, "VOL"), 19.9) << n;
        EXPECT_LT(value(*e, n, "VOL"), 25) << n;
    }
    const qint64 ran1 = simMsBetween(com3, "[C1F]", "[END,1]");
    ASSERT_GE(ran1, 20000) << "channel 1 ran " << ran1 << " ms of the analyzer's clock";
    EXPECT_GE(value(*e, 1, "VOL"), 120.0 * 20 / 3600 * 0.95);
    EXPECT_LE(value(*e, 1, "VOL"), 120.0 * static_cast<double>(ran1) / 3600000 * 1.05 + 0.05)
        << "channel 1 ran " << ran1 << " ms of the analyzer's clock";

    // Each channel's stop command reached its analyzer once: channel 1's at the user's stop,
    // the others' at their volumes; both ports were closed at the end.
    const QStringList a = wire(com3);
    const QStringList b = wire(com4);
    EXPECT_EQ(count(a, "[END,1]"), 1) << a.join(" ").toStdString();
    EXPECT_EQ(count(a, "[END,2]"), 1) << a.join(" ").toStdString();
    EXPECT_EQ(count(b, "[END,1]"), 1) << b.join(" ").toStdString();
    EXPECT_EQ(count(b, "[END,2]"), 1) << b.join(" ").toStdString();
    EXPECT_TRUE(a.contains("[BYE]"));
    EXPECT_TRUE(b.contains("[BYE]"));
    ASSERT_EQ(setup->committed().size(), 1u);
    ASSERT_TRUE(e->Result());
    EXPECT_NE(e->Result()->Status(), 2) << "nothing failed";
    EXPECT_NE(e->Result()->Status(), 3) << "nothing aborted";
}
