// A Flow step in the test guide window whose own program stands still (the whole process stopped,
// as Ctrl-Z and `fg` or a machine that slept do): the analyzers measure on, the link server keeps
// their records, and the run goes on. The window says that its program stood still and what came
// of the analyzers' seconds meanwhile, on its status line while the run goes on and beside the
// verdict, and the result gives the line for the note the host leaves on it, as a headless run's
// does. The process stops itself and a child of its own sends it SIGCONT. A standstill while the
// start waits for the user in its dialogs, before any channel ran, is no standstill of the run.
#include "tests/e2e/ElementRunFixture.h"
#include "tests/e2e/StandStill.h"

#include "common/TimeTexts.h"
#include "host/IResultData.h"
#include "host/IResultNotes.h"
#include "host/TgStatusPanel.h"
#include "host/XTgToolbar.h"
#include "platform/grid/GridControl.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/element/CTestFlow.h"
#include "plugin/guide/FTestGuide.h"
#include "tests/support/Screenshot.h"
#include "vti/dialogs/FPrime.h"
#include "vti/dialogs/FSelectChannel.h"

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace OrvexQuelo4;
using orvex::test::ElementRunFixture;
using orvex::test::standStill;

namespace {

// At ten times real time: the standstill is 120 s of the analyzers' clock, inside the 256 s the
// link keeps of a channel.
constexpr unsigned kStandStillSeconds = 12;

class StoodStillWindow : public ElementRunFixture {};

// Where the start waits for the user when the program stands still.
enum class In { Selection, Priming };

// The start through the real channel dialogs, clicked offscreen.
class StoodStillInTheDialogs : public ElementRunFixture, public ::testing::WithParamInterface<In> {
protected:
    void SetUp() override {
        ElementRunFixture::SetUp();
        useTheRealChannelDialogs();
    }
};

template <class T> T* shownWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

} // namespace

TEST_F(StoodStillWindow, TheWindowNamesItsStandstillOnItsStatusLineAndInTheResult) {
    QCoreApplication::setApplicationName(QStringLiteral("Orvex"));
    handChannels({choice(0, 1, 1)});
    // 120 ml/h until 8 ml: 240 s of the analyzer's clock, 24 real seconds.
    auto e = element<CTestFlow, CConfigFlow>(100, {"120#8#0#00:00:00"});
    ASSERT_TRUE(e);
    QStringList said;
    QString atTheEnd;
    script.start();
    script.when(
        "measuring",
        [&](FTestGuide& w) { return running(w) && value(*e, 1, "VOL") >= 0.5 && !e->tickBusy(); },
        [&](FTestGuide& w) {
            orvex::TgStatusPanel* panel = w.xtbToolbar()->StatusPanel();
            QObject::connect(panel, &orvex::TgStatusPanel::contentChanged, panel, [&said, panel] {
                if (said.isEmpty() || said.back() != panel->Text()) said << panel->Text();
            });
            standStill(kStandStillSeconds);
        });
    script.when(
        "run over", runOver,
        [&](FTestGuide& w) {
            QApplication::processEvents();
            atTheEnd = w.xtbToolbar()->StatusPanel()->Text();
            orvex::test::screenshot(w, "element", "stood-still");
            click(w, Toolbar::Next);
        },
        120);
    perform(e, std::make_shared<orvex::TestSetup>());

    const auto notes = std::dynamic_pointer_cast<orvex::IResultNotes>(e->Result());
    ASSERT_TRUE(notes);
    const QStringList lines = notes->StandstillNotes();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    const QRegularExpression line(QStringLiteral(
        "^orvex stood still for (\\d+) s of real time, while the analyzers measured from "
        "(\\d\\d:\\d\\d:\\d\\d) to (\\d\\d:\\d\\d:\\d\\d) of their clock: every record of them was "
        "taken in$"));
    const auto match = line.match(lines.front());
    ASSERT_TRUE(match.hasMatch()) << lines.join('\n').toStdString();
    EXPECT_GE(match.captured(1).toInt(), static_cast<int>(kStandStillSeconds) - 1)
        << lines.join('\n').toStdString();
    EXPECT_LE(match.captured(1).toInt(), static_cast<int>(kStandStillSeconds) + 10)
        << lines.join('\n').toStdString();
    // The analyzer's seconds that came meanwhile, by its own records: ten a real second.
    const int from = TimeTextSeconds(match.captured(2)).value_or(-1);
    const int to = TimeTextSeconds(match.captured(3)).value_or(-1);
    EXPECT_GE(to - from + 1, static_cast<int>(kStandStillSeconds) * 10 - 20)
        << lines.join('\n').toStdString();
    EXPECT_LE(to - from + 1, static_cast<int>(kStandStillSeconds) * 10 + 60)
        << lines.join('\n').toStdString();

    // Said on the status line while the run went on, in front of its state, and beside the verdict.
    const QString capital = QStringLiteral("O") + lines.front().mid(1);
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const QString& text) {
        return text.startsWith(capital + QStringLiteral(". Test in progress"));
    })) << said.join('\n').toStdString();
    EXPECT_TRUE(atTheEnd.contains(capital)) << atTheEnd.toStdString();
}

// The program stands still while the user's answer is awaited in a dialog of the start, before any
// channel ran: in the channel selection, and in the priming window once the channels are
// configured. The run that follows names no standstill of its own, neither on its status line nor
// in the result's note: there was no run, and no analyzer measured for it meanwhile.
TEST_P(StoodStillInTheDialogs, AStandstillBeforeAnyChannelRanIsNoneOfTheRun) {
    QCoreApplication::setApplicationName(QStringLiteral("Orvex"));
    const In in = GetParam();
    // 600 ml/h until 8 ml: 48 s of the analyzer's clock, five real seconds.
    auto e = element<CTestFlow, CConfigFlow>(100, {"600#8#0#00:00:00"});
    ASSERT_TRUE(e);
    QStringList said;
    bool stoodStill = false;
    script.startThenGoOn().whenThenGoOn(
        "channel selection",
        [](FTestGuide&) {
            auto* s = shownWindow<FSelectChannel>();
            return s && QApplication::activeModalWidget() == s && s->grid()->rows() > 0 && !s->searchBar() &&
                   s->okButton()->isEnabled();
        },
        [&](FTestGuide& w) {
            orvex::TgStatusPanel* panel = w.xtbToolbar()->StatusPanel();
            QObject::connect(panel, &orvex::TgStatusPanel::contentChanged, panel, [&said, panel] {
                if (said.isEmpty() || said.back() != panel->Text()) said << panel->Text();
            });
            if (in == In::Selection) {
                standStill(kStandStillSeconds);
                stoodStill = true;
            }
            QTest::mouseClick(shownWindow<FSelectChannel>()->okButton(), Qt::LeftButton);
        });
    script.whenThenGoOn(
        "priming",
        [](FTestGuide&) {
            auto* p = shownWindow<FPrime>();
            return p && p->startButton()->isEnabled();
        },
        [&](FTestGuide&) {
            if (in == In::Priming) {
                standStill(kStandStillSeconds);
                stoodStill = true;
            }
            QTest::mouseClick(shownWindow<FPrime>()->startButton(), Qt::LeftButton);
        });
    script.waitFor("running", running);
    script.nextWhen("run over", runOver, 120);
    perform(e, std::make_shared<orvex::TestSetup>());

    EXPECT_TRUE(stoodStill);
    EXPECT_GT(value(*e, 1, "VOL"), 0) << "the run measured";
    const auto notes = std::dynamic_pointer_cast<orvex::IResultNotes>(e->Result());
    ASSERT_TRUE(notes);
    EXPECT_TRUE(notes->StandstillNotes().isEmpty()) << notes->StandstillNotes().join('\n').toStdString();
    EXPECT_FALSE(said.join('\n').contains(QStringLiteral("stood still"))) << said.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, StoodStillInTheDialogs, ::testing::Values(In::Selection, In::Priming),
                         [](const ::testing::TestParamInfo<In>& info) {
                             return std::string(info.param == In::Selection ? "ChannelSelection" : "Priming");
                         });
