// An Occlusion step in the test guide window whose own program stands still for longer than the
// link server keeps the analyzer's records for it: the peak may have come in the seconds the link
// lost, so it is not judged, no figure failed, and the run has no verdict. The window's judgement
// says "Not judged", and its status line names the figures, why and what to do, beside the lost
// seconds. The process stops itself and a child of its own sends it SIGCONT.
#include "tests/e2e/ElementRunFixture.h"
#include "tests/e2e/StandStill.h"

#include "host/IResultData.h"
#include "host/IResultNotes.h"
#include "host/TgStatusPanel.h"
#include "host/XTgToolbar.h"
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/element/CTestOcclusion.h"
#include "plugin/guide/FTestGuide.h"

#include <QApplication>

using namespace OrvexQuelo4;
using orvex::test::ElementRunFixture;
using orvex::test::standStill;

namespace {

// At forty times real time: 480 s of the analyzers' clock, past the minute after which the link
// server keeps only a channel's newest 256 records for a client that takes none.
constexpr unsigned kStandStillSeconds = 12;

class NotJudgedWindow : public ElementRunFixture {};


} // namespace

TEST_F(NotJudgedWindow, APeakInSecondsTheLinkLostLeavesTheRunWithoutAVerdict) {
    handChannels({choice(0, 1, 1)});
    // 10 ml/h against the closed line: 2 mmHg a second, the over pressure at 600 mmHg in second
    // 300, after the standstill began and before it ended.
    auto e = element<CTestOcclusion, CConfigOcclusion>(200, {"10"});
    ASSERT_TRUE(e);
    QString judgement;
    QString atTheEnd;
    script.start();
    script.when(
        "measuring",
        [&](FTestGuide& w) { return running(w) && value(*e, 1, "PKPR") >= 20 && !e->tickBusy(); },
        [&](FTestGuide&) { standStill(kStandStillSeconds); });
    script.when(
        "run over", runOver,
        [&](FTestGuide& w) {
            QApplication::processEvents();
            judgement = w.xtbToolbar()->StatusPanel()->resultText();
            atTheEnd = w.xtbToolbar()->StatusPanel()->Text();
            click(w, Toolbar::Next);
        },
        120);
    perform(e, std::make_shared<orvex::TestSetup>());

    ASSERT_TRUE(e->Result());
    EXPECT_EQ(e->Result()->Status(), 4);
    EXPECT_EQ(judgement, QStringLiteral("Not judged"));
    const auto notes = std::dynamic_pointer_cast<orvex::IResultNotes>(e->Result());
    ASSERT_TRUE(notes);
    const QStringList lost = notes->LinkLossNotes();
    const QStringList notJudged = notes->NotJudgedNotes();
    ASSERT_EQ(lost.size(), 1) << atTheEnd.toStdString();
    ASSERT_EQ(notJudged.size(), 1) << atTheEnd.toStdString();
    // The peak and its time, why, and what to do.
    const QString spans = lost.front().section(QStringLiteral(": "), 1);
    EXPECT_TRUE(notJudged.front().endsWith(QStringLiteral(" not judged: ") + spans +
                                           QStringLiteral(": run the test again")))
        << notJudged.front().toStdString();
    EXPECT_TRUE(atTheEnd.contains(lost.front())) << atTheEnd.toStdString();
    EXPECT_TRUE(atTheEnd.contains(notJudged.front())) << atTheEnd.toStdString();
}
