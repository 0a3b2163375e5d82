// Starts that the user gives up, against the simulated analyzers through the real link server:
// the channel selection cancelled (Flow, Occlusion, Dual Flow) and the priming cancelled (Flow,
// Dual Flow; an occlusion run primes nothing). The window's buttons return to their idle state,
// no channel is left running on the analyzers (after a cancelled selection none is even
// configured; after a cancelled priming the configured channels are started and then stopped) and
// the result stays as it was: not judged, nothing archived, no samples. A window left while the
// selection is open (every test type) starts nothing.
#include "tests/e2e/ElementRunFixture.h"

#include "graph/data/CDynamicArray.h"
#include "host/XTgToolbar.h"
#include "plugin/config/ConfigFrame.h"
#include "plugin/element/CTestDualFlow.h"
#include "plugin/element/CTestFlow.h"
#include "plugin/element/CTestOcclusion.h"
#include "plugin/element/CTestPCA.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/result/ResultFrame.h"
#include "tests/support/SimulatorFixture.h"

#include <QApplication>
#include <QRegularExpression>

using namespace OrvexQuelo4;
using orvex::test::ElementRunFixture;

namespace {

// The handed-in answers with the user's Cancel in the channel selection.
class CancelledChoice : public HandedInAnswers {
public:
    using HandedInAnswers::HandedInAnswers;
    bool chooseChannels(CQuelo4VTI& vti, bool) override {
        cancelSelection(vti, "CancelledChoice");
        return true;
    }
};

// The handed-in choice, and the user leaving the window (Abort) while the selection is open.
class LeftDuringChoice : public HandedInAnswers {
public:
    using HandedInAnswers::HandedInAnswers;
    bool chooseChannels(CQuelo4VTI& vti, bool firstShow) override {
        const bool chosen = HandedInAnswers::chooseChannels(vti, firstShow);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* guide = qobject_cast<FTestGuide*>(w); guide && guide->isVisible())
                emit guide->UserAction(2);
        return chosen;
    }
};

class CancelledStart : public ElementRunFixture {};

} // namespace

TEST_F(CancelledStart, SelectionOrPrimingCancelledLeavesTheWindowIdleAndTheAnalyzersAlone) {
    enum class Cancel { Selection, Priming };
    struct Case {
        const char* name;
        std::function<std::shared_ptr<TestElementFrame>(long, const QStringList&)> make;
        long type;
        const char* row;
        Cancel cancel;
    };
    const Case cases[] = {
        {"Flow selection", element<CTestFlow>, 100, "500#20#0#00:00:00", Cancel::Selection},
        {"Flow priming", element<CTestFlow>, 100, "500#20#0#00:00:00", Cancel::Priming},
        {"Occlusion selection", element<CTestOcclusion>, 200, "100", Cancel::Selection},
        {"Dual Flow selection", element<CTestDualFlow>, 300, "10#50#5#15#0#00:00:00", Cancel::Selection},
        {"Dual Flow priming", element<CTestDualFlow>, 300, "10#50#5#15#0#00:00:00", Cancel::Priming},
    };
    // A start command names a key and a test type letter, with "A" for an auto-start, and no
    // settings; a configure command carries its settings after a ",".
    const QRegularExpression startCommand("^\\[C[1-4][A-Z]A?\\]$");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int com : comPorts())
            simulator().clearReceived(com);
        std::shared_ptr<HandedInAnswers> answers;
        IChannelAnswers::setDefaultFactory([&]() -> std::shared_ptr<IChannelAnswers> {
            HandedInAnswers::Settings s;
            const QList<int> ports = comPorts();
            s.scanPorts.assign(ports.begin(), ports.end());
            s.channels = {choice(0, 1, 1)};
            s.primeAnswer = IChannelAnswers::PrimeAnswer::Cancel;
            if (c.cancel == Cancel::Selection)
                answers = std::make_shared<CancelledChoice>(s);
            else
                answers = std::make_shared<HandedInAnswers>(s);
            return answers;
        });

        auto e = c.make(c.type, {c.row});
        ASSERT_TRUE(e);
        auto setup = std::make_shared<orvex::TestSetup>();
        bool checked = false;
        script.clear();
        script.start().when(
            "idle again",
            [&](FTestGuide& w) { return !e->vti() && buttonEnabled(w, Toolbar::Abort) && !running(w); },
            [&](FTestGuide& w) {
                checked = true;
                // Idle, not finished: a start that never ran offers no Next with a result.
                EXPECT_EQ(w.xtbToolbar()->RunState(), 0);
                EXPECT_TRUE(buttonEnabled(w, Toolbar::Start));
                EXPECT_FALSE(buttonEnabled(w, Toolbar::Next));
                EXPECT_FALSE(buttonEnabled(w, Toolbar::Stop));
                EXPECT_FALSE(buttonEnabled(w, FTestGuide::kFourChannelButton));
                EXPECT_FALSE(w.stopTestFlag());
                for (int com : comPorts()) {
                    const QStringList lines = wire(com);
                    qsizetype lastStart = -1;
                    qsizetype lastStop = -1;
                    for (qsizetype i = 0; i < lines.size(); ++i) {
                        const QString& line = lines.at(i);
                        if (startCommand.match(line).hasMatch()) lastStart = i;
                        if (line.startsWith("[END,")) lastStop = i;
                        if (c.cancel == Cancel::Selection) {
                            EXPECT_FALSE(line.startsWith("[C")) << line.toStdString();
                        }
                    }
                    if (c.cancel == Cancel::Selection) {
                        EXPECT_EQ(lastStart, -1) << "COM" << com;
                    } else if (com == comPorts().front()) {
                        // The configured channel is started and then stopped.
                        EXPECT_GE(lastStart, 0) << lines.join(" ").toStdString();
                        EXPECT_GT(lastStop, lastStart) << lines.join(" ").toStdString();
                    }
                    // Every channel of every analyzer is left stopped.
                    for (int key = 1; key <= 4; ++key)
                        EXPECT_EQ(simulator().channelInfo(com, key).section(u' ', 0, 0), "state=idle")
                            << "COM" << com << " channel " << key;
                }
                const auto& result = e->result();
                ASSERT_TRUE(result);
                EXPECT_EQ(result->Status(), 0);
                for (int i = 1; i <= result->ChnMeasurementCount(); ++i) {
                    const auto store = result->ChannelStoreData(i);
                    if (!store) continue;
                    EXPECT_FALSE(store->ArchivedData()) << i;
                    if (store->WaveData()) {
                        EXPECT_LE(store->WaveData()->Count(), 1) << i;
                    }
                }
                click(w, Toolbar::Abort);
            });
        perform(e, setup);
        EXPECT_TRUE(checked);
        ASSERT_TRUE(answers);
        EXPECT_EQ(answers->primeRequests(), c.cancel == Cancel::Priming ? 1 : 0);
        EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(" | ").toStdString();
    }
}

// The window left while the channel selection is open: the start does nothing more with the
// access object the user action let go of, for every test type. No channel is configured or
// started on the analyzers, and the user's Abort reaches the host.
TEST_F(CancelledStart, WindowLeftDuringTheSelectionStartsNothing) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<TestElementFrame>(long, const QStringList&)> make;
        long type;
        const char* row;
    };
    const Case cases[] = {
        {"Flow", element<CTestFlow>, 100, "500#20#0#00:00:00"},
        {"Occlusion", element<CTestOcclusion>, 200, "100"},
        {"Dual Flow", element<CTestDualFlow>, 300, "10#50#5#15#0#00:00:00"},
        {"PCA", element<CTestPCA>, 400, "1#10#01:00#10#5#0#0#00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int com : comPorts())
            simulator().clearReceived(com);
        IChannelAnswers::setDefaultFactory([&]() -> std::shared_ptr<IChannelAnswers> {
            HandedInAnswers::Settings s;
            const QList<int> ports = comPorts();
            s.scanPorts.assign(ports.begin(), ports.end());
            s.channels = {choice(0, 1, 1)};
            return std::make_shared<LeftDuringChoice>(s);
        });
        auto e = c.make(c.type, {c.row});
        ASSERT_TRUE(e);
        auto setup = std::make_shared<orvex::TestSetup>();
        script.clear();
        script.start();
        perform(e, setup);
        EXPECT_EQ(setup->UserAction(), 2);
        EXPECT_FALSE(e->vti());
        for (int com : comPorts()) {
            for (const QString& line : wire(com))
                EXPECT_FALSE(line.startsWith("[C")) << "COM" << com << ": " << line.toStdString();
            for (int key = 1; key <= 4; ++key)
                EXPECT_EQ(simulator().channelInfo(com, key).section(u' ', 0, 0), "state=idle")
                    << "COM" << com << " channel " << key;
        }
    }
}
