// The access object against the analyzer simulator through the real link server on the session
// bus: identification, a Flow run over two analyzers, the stop sequence, Occlusion without
// priming, a PCA bolus, and the faults a run must survive.
#include "common/Clock.h"
#include "common/Wait.h"
#include "link/client/CChannelInfo.h"
#include "link/client/CQuelo4Channel.h"
#include "link/client/GGlobals.h"
#include "link/client/LinkConnection.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CoreAppEnvironment.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/PrivateLinkServer.h"
#include "tests/support/SimulatorFixture.h"
#include "vti/CQuelo4VTI.h"
#include "vti/ChannelClaims.h"
#include "vti/HandedInAnswers.h"
#include "vti/VtiGlobals.h"

#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <set>

namespace {

constexpr double kScale = 20;
// The real time a wait for a state of the run may take: generous, so that only a run that never
// gets there ends it, however long a loaded machine takes to bring in the records.
constexpr int kPatienceRealMs = 120000;
using Choice = HandedInAnswers::Choice;
using PrimeAnswer = IChannelAnswers::PrimeAnswer;

class AccessSimulator : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startSuite({}); }
    static void startSuite(const QStringList& simulatorArguments) {
        orvex::Clock::setScaleForTest(kScale);
        orvex::test::SimulatorFixture::Options o;
        o.analyzers = 2;
        o.firstCom = 3;
        o.scale = kScale;
        o.extraArguments = simulatorArguments;
        sim = new orvex::test::SimulatorFixture(o);
        ASSERT_TRUE(sim->start()) << sim->errorText().toStdString();
        link = new PrivateLinkServer(kScale);
    }
    static void TearDownTestSuite() {
        delete link;
        link = nullptr;
        delete sim;
        sim = nullptr;
        orvex::Clock::setScaleForTest(1);
    }
    void SetUp() override {
        vti::VtiGlobals::resetForTest();
        for (int com : {3, 4}) {
            sim->setSilent(com, false);
            sim->clearReceived(com);
        }
    }

    // An access object with handed-in answers, its channels chosen and the run's rows given.
    std::shared_ptr<CQuelo4VTI> choose(std::vector<Choice> channels, const QStringList& rows,
                                       PrimeAnswer prime = PrimeAnswer::Start) {
        HandedInAnswers::Settings s;
        s.scanPorts = {3, 4};
        s.channels = std::move(channels);
        s.primeAnswer = prime;
        return choose(std::make_shared<HandedInAnswers>(s), rows);
    }
    std::shared_ptr<CQuelo4VTI> choose(std::shared_ptr<HandedInAnswers> given, const QStringList& rows) {
        answers = std::move(given);
        auto vti = std::make_shared<CQuelo4VTI>();
        vti->setAnswers(answers);
        grid = std::make_shared<vti::GridDetails>();
        for (const auto& r : rows)
            grid->Add(r);
        vti->AllowFewerChannel(1);
        vti->TotalChannelsSelCustomSet(static_cast<int32_t>(rows.size()));
        EXPECT_EQ(vti->InitVTI(false), 1) << answers->errorText().toStdString();
        return vti;
    }

    // Collects for the given clock time; returns how many passes delivered data.
    int collect(CQuelo4VTI& vti, int ms) {
        int passes = 0;
        const int64_t end = orvex::Clock::elapsedMs() + ms;
        while (orvex::Clock::elapsedMs() < end) {
            orvex::waitFor(1000);
            if (vti.GetResult()) ++passes;
        }
        return passes;
    }

    // Collects pass after pass, as the result timer does, until `done` answers true; false when it
    // still does not after kPatienceRealMs. `afterPass` is told after each pass whether it
    // delivered data.
    static bool collectUntil(CQuelo4VTI& vti, const std::function<bool()>& done,
                             const std::function<void(bool)>& afterPass = {}) {
        const QDeadlineTimer deadline(kPatienceRealMs);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            orvex::waitFor(1000);
            const bool delivered = vti.GetResult() != nullptr;
            if (afterPass) afterPass(delivered);
        }
        return true;
    }
    // Collects as collectUntil does, and judges every pass on the test channels: a pass that
    // brought records of any of them says it delivered data, and each channel's records come in
    // the order the analyzer sent them, one a simulated second from its first on, none left out
    // between one pass and the next. How many records a pass brings is the machine's business
    // (a busy one takes longer between passes, and each pass then takes more of what is queued).
    static bool collectInOrder(CQuelo4VTI& vti, const QList<int>& channels, const std::function<bool()>& done) {
        std::map<int, int64_t> judged;
        for (int n : channels)
            judged[n] = 0;
        QString fault;
        const bool reached = collectUntil(
            vti, [&] { return !fault.isEmpty() || done(); },
            [&](bool delivered) {
                bool grew = false;
                for (int n : channels) {
                    const auto c = vti.Channel(QString::number(n), true);
                    if (!c) {
                        fault = QStringLiteral("no test channel %1").arg(n);
                        return;
                    }
                    const vti::ChannelHistory& h = c->history();
                    grew = grew || h.highest() > judged[n];
                    for (int64_t k = judged[n] + 1; k <= h.highest(); ++k)
                        if (h.time(k) != k * 256) {
                            fault = QStringLiteral("channel %1: record %2 of %3 is at %4/256 s")
                                        .arg(n)
                                        .arg(k)
                                        .arg(h.highest())
                                        .arg(h.time(k));
                            return;
                        }
                    judged[n] = std::max<int64_t>(h.highest(), 0);
                }
                if (grew && !delivered) fault = QStringLiteral("a pass brought records and said it delivered none");
            });
        EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
        return reached && fault.isEmpty();
    }
    // The records the simulator's channel has sent since its start; -1 when it does not say.
    static int64_t recordsSent(int com, int key) {
        return orvex::test::SimulatorFixture::recordsSent(sim->channelInfo(com, key));
    }

    static QString lastRecord(const CChannelRun& c) {
        QStringList records = c.StoreData().split(u';', Qt::SkipEmptyParts);
        return records.isEmpty() ? QString() : records.last();
    }

    // The lines the analyzer on the COM port received, in order.
    static QStringList sentTo(int com) {
        QStringList sent;
        for (const auto& line : sim->received(com))
            sent << line.line;
        return sent;
    }
    // Channels of both analyzers (3:2 and 4:3) chosen, run for ten seconds of records and ended.
    void flowRunOnBothAnalyzers();
    // A Flow run of channel 3:1 whose start the user stops while priming is shown; its start
    // answers False.
    std::shared_ptr<CQuelo4VTI> runStoppedWhilePriming();
    // Ends a run as the test guide does when the test ends: every channel stopped, the ports given
    // back.
    static void end(CQuelo4VTI& vti) {
        vti.setAnswers(std::make_shared<HandedInAnswers>(HandedInAnswers::Settings{}));
        vti.DestroyVTI(false);
    }

    static inline orvex::test::SimulatorFixture* sim = nullptr;
    static inline PrivateLinkServer* link = nullptr;
    std::shared_ptr<HandedInAnswers> answers;
    std::shared_ptr<vti::GridDetails> grid;
};

// The simulator answering the serial-number requests in its other layout
// ("[SN ,10001 ,FW,2.10]", "[SN ,00011 ,CH,1]"): no "FW:V" in any answer.
class AccessSimulatorFieldsLayout : public AccessSimulator {
protected:
    static void SetUpTestSuite() { startSuite({QStringLiteral("--sn-layout"), QStringLiteral("fields")}); }
};

// The simulator as an analyzer may answer where the protocol says no more: nothing to "[BYE]"
// (no answer to it is defined) and a parameter reply whose lines after the first are bare (it
// defines only that the reply holds "P4," and ",Quelo-4 Plus]" and ends with "AMEND]").
class AccessSimulatorSilences : public AccessSimulator {
protected:
    static void SetUpTestSuite() {
        startSuite({QStringLiteral("--no-bye-reply"), QStringLiteral("--bare-param-lines")});
    }
};

void expectBothAnalyzersIdentified() {
    CQuelo4VTI vti;
    EXPECT_EQ(vti.QueryPort(3, emtQuelo4, true), 1);
    EXPECT_EQ(vti.QueryPort(4, emtQuelo4, true), 1);
    const auto info = vti.ChannelsInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->StatusOfChannels(), QStringLiteral("        "));
    EXPECT_EQ(info->SerNumOfChannels(), QStringLiteral("SN #00011,SN #00012,SN #00013,SN #00014,"
                                                       "SN #00021,SN #00022,SN #00023,SN #00024,"));
    EXPECT_EQ(info->Quelo4SerNo(), QStringLiteral("SN #10001,SN #10002,"));
    EXPECT_EQ(info->StoreFWVersion(), QStringLiteral("FW:V2.10,FW:V2.10,"));
    EXPECT_EQ(info->PollChannels(), QStringLiteral("1,1,1,1,1,1,1,1,"));
    EXPECT_EQ(info->PressureUnitOfInstrument(), QStringLiteral("m"));
    EXPECT_EQ(vti.QueryMTI(3).Status, 1);
    EXPECT_TRUE(vti.IdentificationNotes().isEmpty()) << vti.IdentificationNotes().join('\n').toStdString();
}

TEST_F(AccessSimulator, IdentifyFillsTheListsOfBothAnalyzers) {
    expectBothAnalyzersIdentified();
}

TEST_F(AccessSimulatorFieldsLayout, IdentifyFillsTheListsOfBothAnalyzers) {
    expectBothAnalyzersIdentified();
}

TEST_F(AccessSimulatorSilences, IdentifyFillsTheListsOfBothAnalyzers) {
    expectBothAnalyzersIdentified();
}

// The channels of both analyzers are offered, chosen and run.
TEST_F(AccessSimulatorFieldsLayout, FlowRunOnBothAnalyzers) {
    flowRunOnBothAnalyzers();
}

TEST_F(AccessSimulatorSilences, FlowRunOnBothAnalyzers) {
    flowRunOnBothAnalyzers();
}

void AccessSimulator::flowRunOnBothAnalyzers() {
    auto vti = choose({{3, 2, 1}, {4, 3, 2}},
                      {QStringLiteral("600#20#0#00:00:00"), QStringLiteral("300#20#0#00:00:00")});
    ASSERT_EQ(vti->ChnMeasurementCount(), 2);
    CTestParams params;
    params.SetFlowTestParams(100, grid);
    ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
    // Judged on ten seconds of records of each channel, however many passes bring them in.
    const auto records = [&](int n) { return vti->Channel(QString::number(n), true)->history().highest(); };
    ASSERT_TRUE(collectInOrder(*vti, {1, 2}, [&] { return records(1) >= 10 && records(2) >= 10; }))
        << records(1) << " " << records(2);
    EXPECT_EQ(vti->RejectedLines(), 0);
    for (int n = 1; n <= 2; ++n) {
        const auto c = vti->Channel(QString::number(n), true);
        ASSERT_TRUE(c) << n;
        const QStringList f = lastRecord(*c).split(u'|');
        ASSERT_EQ(f.size(), 6) << c->StoreData().toStdString();
        EXPECT_NEAR(f[1].toDouble(), n == 1 ? 600 : 300, 6) << n;
    }
    EXPECT_TRUE(vti->ChannelData(1)->TestGuideCaption().contains(QStringLiteral("FW:V2.10")))
        << vti->ChannelData(1)->TestGuideCaption().toStdString();
    vti->DestroyVTI(false);
    EXPECT_TRUE(vti->StopAllChannels());
}

TEST_F(AccessSimulator, RejectedAnalyzerAddsNothingToTheLists) {
    CQuelo4VTI vti;
    ASSERT_EQ(vti.QueryPort(3, emtQuelo4, true), 1);
    sim->setSilent(4, true);
    EXPECT_EQ(vti.QueryPort(4, emtQuelo4, true), 3);
    EXPECT_EQ(vti.ChannelsInfo()->Quelo4SerNo(), QStringLiteral("SN #10001,"));
    EXPECT_EQ(vti.ChannelsInfo()->StatusOfChannels().size(), 4);
}

// The simulator's first analyzer as its identification reads it: serial, firmware and the
// serials of its four channels.
static void expectTheFirstAnalyzerWhole(OrvexQueloLink::CChannelInfo& info) {
    EXPECT_EQ(info.Quelo4SerNo(), QStringLiteral("SN #10001,"));
    EXPECT_EQ(info.StoreFWVersion(), QStringLiteral("FW:V2.10,"));
    EXPECT_EQ(info.SerNumOfChannels(), QStringLiteral("SN #00011,SN #00012,SN #00013,SN #00014,"));
}

// An access object made while the link server could not take its record (the server of an
// earlier client was ending, its last client gone) makes the record when it identifies: the
// analyzer is taken with everything it told.
TEST_F(AccessSimulator, AnIdentificationWithoutARecordMakesOne) {
    CQuelo4VTI vti;
    vti.setChannelsInfo(nullptr);
    EXPECT_EQ(vti.QueryPort(3, emtQuelo4, true), 1);
    const auto info = vti.ChannelsInfo();
    ASSERT_TRUE(info);
    expectTheFirstAnalyzerWhole(*info);
    EXPECT_TRUE(vti.IdentificationNotes().isEmpty()) << vti.IdentificationNotes().join('\n').toStdString();
}

// An answer that comes after its exchange's time-out (a loaded machine, a slow analyzer) does
// not leave an analyzer that confirms the model taken without its serial numbers: the late
// answer is let go and the analyzer identified again.
TEST_F(AccessSimulator, AnAnswerAfterItsTimeOutIsAskedForAgain) {
    // 1.5 s real: past the exchange's 1 s.
    ASSERT_TRUE(sim->setLateOnce(3, QStringLiteral("[GETSN]"), static_cast<int>(1500 * kScale)));
    CQuelo4VTI vti;
    EXPECT_EQ(vti.QueryPort(3, emtQuelo4, true), 1);
    const auto info = vti.ChannelsInfo();
    ASSERT_TRUE(info);
    expectTheFirstAnalyzerWhole(*info);
    EXPECT_EQ(info->StatusOfChannels(), QStringLiteral("    "));
}

TEST_F(AccessSimulator, ChannelsAreFoundByEachOfTheirNumbers) {
    auto vti =
        choose({{4, 1, 7}, {3, 3, 2}},
               {QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("100"),
                QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("100")});
    ASSERT_EQ(vti->ChnMeasurementCount(), 2);
    EXPECT_FALSE(vti->ChannelData(0));
    const auto first = vti->ChannelData(1);
    const auto second = vti->ChannelData(2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->OrgChnNumber(), 2); // records go in the order of analyzers and keys
    EXPECT_EQ(second->OrgChnNumber(), 7);
    EXPECT_EQ(vti->Channel(QStringLiteral("3")), first);  // analyzer 1, key 3
    EXPECT_EQ(vti->Channel(QStringLiteral("5")), second); // analyzer 2, key 1
    EXPECT_FALSE(vti->Channel(QStringLiteral("05")));
    EXPECT_EQ(vti->Channel(QStringLiteral("2"), false, true), second);
    EXPECT_FALSE(vti->Channel(QStringLiteral("0"), false, true));
    EXPECT_EQ(vti->Channel(QStringLiteral("7"), true), second);
    EXPECT_EQ(vti->ChannelsInfo()->SelectedChannelsTag(), QStringLiteral("0,0,3,0,1,0,0,0,"));
    EXPECT_EQ(vti->ChannelsInfo()->StorePorts(), QStringLiteral("3,4,"));
    EXPECT_EQ(vti->PortCount(), 2);
    vti->DestroyVTI(false);
}

TEST_F(AccessSimulator, FlowRunOverTwoAnalyzersGrowsAtTheSetRates) {
    std::vector<Choice> chosen;
    QStringList rows;
    for (int n = 1; n <= 8; ++n) {
        chosen.push_back({n <= 4 ? 3 : 4, (n - 1) % 4 + 1, n});
        rows << QStringLiteral("%1#20#0#00:00:00").arg(n * 100);
    }
    auto vti = choose(chosen, rows);
    CTestParams params;
    params.SetFlowTestParams(100, grid);
    ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
    EXPECT_EQ(answers->primeRequests(), 1);
    // Judged on thirty seconds of records of every channel, however many passes bring them in.
    const auto fewest = [&] {
        int64_t low = INT64_MAX;
        for (int n = 1; n <= 8; ++n)
            low = std::min(low, vti->Channel(QString::number(n), true)->history().highest());
        return low;
    };
    ASSERT_TRUE(collectInOrder(*vti, {1, 2, 3, 4, 5, 6, 7, 8}, [&] { return fewest() >= 30; })) << fewest();
    for (int n = 1; n <= 8; ++n) {
        const auto c = vti->Channel(QString::number(n), true);
        ASSERT_TRUE(c) << n;
        const QStringList f = lastRecord(*c).split(u'|');
        ASSERT_EQ(f.size(), 6) << c->StoreData().toStdString();
        // Average rate within 1 % of the set rate; volume = rate x elapsed.
        const double average = f[1].toDouble();
        EXPECT_NEAR(average, n * 100, n) << "channel " << n;
        const QStringList hms = f[4].split(u':');
        const double seconds = hms[0].toInt() * 3600 + hms[1].toInt() * 60 + hms[2].toInt();
        EXPECT_GT(seconds, 10);
        EXPECT_NEAR(f[2].toDouble(), n * 100 * seconds / 3600, 0.02 + n * 0.01) << "channel " << n;
    }
    // Every channel's records arrive under its own test channel number.
    EXPECT_EQ(vti->RejectedLines(), 0);

    vti->DestroyVTI(false);
    EXPECT_TRUE(vti->StopAllChannels());
    // The run is over: the records are let go, the last decoded data stays.
    for (int n = 1; n <= 8; ++n) {
        const auto c = vti->Channel(QString::number(n), true);
        EXPECT_TRUE(c->history().isEmpty()) << n;
        EXPECT_EQ(c->StoreRAWData(), QStringList{QString()}) << n;
        EXPECT_EQ(lastRecord(*c).split(u'|').size(), 6) << n;
    }
    for (int com : {3, 4}) {
        QList<qint64> ends;
        bool bye = false;
        for (const auto& line : sim->received(com)) {
            if (line.line.startsWith(QStringLiteral("[END,"))) ends << line.simMs;
            if (line.line == QStringLiteral("[BYE]")) bye = true;
        }
        ASSERT_EQ(ends.size(), 4) << "COM" << com;
        for (int i = 1; i < ends.size(); ++i)
            EXPECT_GE(ends[i] - ends[i - 1], 240) << "COM" << com;
        EXPECT_TRUE(bye) << "COM" << com;
    }
}

TEST_F(AccessSimulator, OcclusionNeverAsksForPriming) {
    auto vti = choose({{3, 1, 1}}, {QStringLiteral("100")});
    CTestParams params;
    params.SetOcclTestParams(100, grid);
    ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
    EXPECT_EQ(answers->primeRequests(), 0);
    // Judged on five seconds of records, however long the machine takes to bring them in.
    const auto c = vti->Channel(QStringLiteral("1"), true);
    ASSERT_TRUE(c);
    ASSERT_TRUE(collectUntil(*vti, [&] { return c->RecordsArrived() >= 5; })) << c->RecordsArrived();
    EXPECT_TRUE(lastRecord(*c).startsWith(QStringLiteral("0|00:00:00|"))) << c->StoreData().toStdString();
    vti->DestroyVTI(false);
}

// An occlusion run keeps none of the records it decodes, yet its channels deliver one a second:
// well past the silence limit they are still running, and the channel of an analyzer that goes
// silent is still found lost while the other analyzer's runs on.
TEST_F(AccessSimulator, OcclusionChannelsThatDeliverAreNeverTakenForLost) {
    auto vti = choose({{3, 1, 1}, {4, 1, 2}}, {QStringLiteral("10"), QStringLiteral("10")});
    CTestParams params;
    params.SetOcclTestParams(10, grid);
    ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
    // Past the limit in clock time and in real time.
    collect(*vti, 2 * CQuelo4VTI::kChannelSilenceMs +
                      static_cast<int>(kScale * CQuelo4VTI::kChannelSilenceFloorRealMs));
    const auto first = vti->Channel(QStringLiteral("1"), true);
    const auto second = vti->Channel(QStringLiteral("2"), true);
    ASSERT_TRUE(first && second);
    for (const auto& c : {first, second}) {
        EXPECT_EQ(c->CommStatus(), 0) << c->OrgChnNumber() << ": " << c->CommError().toStdString();
        EXPECT_FALSE(c->EndTest()) << c->OrgChnNumber();
    }
    EXPECT_TRUE(vti->LastErrorText().isEmpty()) << vti->LastErrorText().toStdString();

    ASSERT_TRUE(sim->setSilent(3, true));
    QDeadlineTimer deadline(20000);
    while (first->CommStatus() == 0 && !deadline.hasExpired()) {
        orvex::waitFor(1000);
        vti->GetResult();
    }
    EXPECT_EQ(first->CommStatus(), ecsTimedOut);
    EXPECT_EQ(second->CommStatus(), 0) << second->CommError().toStdString();
    vti->DestroyVTI(false);
    // The hung analyzer missed the run's "[BYE]": its channel still runs until told.
    sim->setSilent(3, false);
    const auto port = OrvexQueloLink::CQuelo4Channel::create();
    port->OpenPort(3, QStringLiteral("19200,n,8,1"));
    port->ClosePort();
}

TEST_F(AccessSimulator, PcaTriggerGivesOneBolusEntry) {
    auto vti = choose({{4, 2, 1}}, {QStringLiteral("1#10#01:00#10#5#0#0#00:00:00")});
    CTestParams params;
    params.SetPCATestParams(1, grid);
    ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
    collect(*vti, 5000);
    vti->StartPCATrigger(1);
    // 5 mL at 300 mL/h take a minute, then the lockout pause and basal flow again. The entry is
    // judged once the run holds the records up to the basal flow after the lockout: as many as
    // the analyzer had sent when it was back on basal flow, and two more.
    const auto c = vti->Channel(QStringLiteral("1"), true);
    ASSERT_TRUE(c);
    int64_t sent = -1;
    ASSERT_TRUE(collectUntil(*vti, [&] {
        if (!sim->channelInfo(4, 2).contains(QStringLiteral("pca=basal boluses=1"))) return false;
        sent = recordsSent(4, 2);
        return true;
    })) << sim->channelInfo(4, 2).toStdString();
    ASSERT_TRUE(collectUntil(*vti, [&] { return c->history().highest() >= sent + 2; }))
        << c->history().highest() << " of " << sent;
    const QStringList f = lastRecord(*c).split(u'|');
    // The eight fields, the unrounded volume and where the bolus began: a few seconds after the
    // records collected before the demand, and before the last one.
    ASSERT_EQ(f.size(), 10) << c->StoreData().toStdString();
    EXPECT_GT(f[9].toDouble(), 3) << f[9].toStdString();
    EXPECT_LT(f[9].toDouble(), f[7].toDouble() - 60) << f[9].toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^1@[^@#]+@[^@#]+@[^@#]+##\\^\\^1\\^\\^1$")).match(f[5]).hasMatch())
        << f[5].toStdString();
    vti->DestroyVTI(false);
}

// A run that aims bolus demands reads its channels' clocks at every result tick, look and aim:
// the clocks of a port come with the pass's questions of it, one more question a pass, and the
// port of a channel is found by the number the run kept when it took it, never by asking every
// open port its number over the bus. A trigger asks no port's number either.
TEST_F(AccessSimulator, ChannelClocksComeWithThePassAndPortNumbersAreKept) {
    using OrvexQueloLink::LinkConnection;
    const QString row = QStringLiteral("1#10#01:00#10#5#0#0#00:00:00");
    auto vti = choose({{3, 1, 1}, {3, 2, 2}, {4, 1, 3}}, {row, row, row});
    CTestParams params;
    params.SetPCATestParams(1, grid);
    ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
    collect(*vti, 3000);
    const int64_t portsAsked = LinkConnection::callsSent(QStringLiteral("Get Port"));
    const int64_t clocksAsked = LinkConnection::callsSent(QStringLiteral("ChannelClocks"));
    constexpr int kPasses = 6;
    for (int pass = 0; pass < kPasses; ++pass) {
        orvex::waitFor(1000);
        vti->GetResult();
        // The tick, the look and the aim.
        for (int read = 0; read < 3; ++read)
            for (int channel : {1, 2, 3}) {
                const auto at = vti->ChannelClockMs(channel);
                ASSERT_TRUE(at.has_value()) << "channel " << channel << ", pass " << pass;
                const auto c = vti->Channel(QString::number(channel), true);
                ASSERT_TRUE(c);
                // At least as far as its newest record.
                EXPECT_GE(*at, c->history().highest() * 1000) << "channel " << channel;
            }
    }
    vti->StartPCATrigger(1);
    EXPECT_EQ(LinkConnection::callsSent(QStringLiteral("Get Port")), portsAsked);
    // Each port's once when first asked, then with each pass.
    EXPECT_LE(LinkConnection::callsSent(QStringLiteral("ChannelClocks")), clocksAsked + 2 + 2 * kPasses);
    vti->DestroyVTI(false);
}

// Records that leave their second's end 4 s late (200 ms of real time at this clock): the clock
// the link reckons from their arrival runs 4 s behind the analyzer's, which nothing in their
// timing alone shows. The channel's first seconds show it against its start's answer: the aims
// of the demands and the seconds they are named in allow for it. Never more than the records
// trail and what the bus's answers add; at least half of it unless the start's answer came
// 100 ms of real time after the analyzer took it.
class AccessSimulatorTrailingRecords : public AccessSimulator {
protected:
    static void SetUpTestSuite() { startSuite({QStringLiteral("--record-delay"), QStringLiteral("4000")}); }
};

TEST_F(AccessSimulatorTrailingRecords, TheChannelsFirstSecondsShowHowLongItsRecordsTrail) {
    auto vti = choose({{4, 2, 1}}, {QStringLiteral("1#10#01:00#10#5#0#0#00:00:00")});
    CTestParams params;
    params.SetPCATestParams(1, grid);
    ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
    const auto c = vti->Channel(QStringLiteral("1"), true);
    ASSERT_TRUE(c);
    EXPECT_EQ(vti->RecordTrailMs(1), 0);
    // The run reads the clock as it aims its demands: each pass here.
    ASSERT_TRUE(collectUntil(*vti, [&] {
        vti->ChannelClockMs(1);
        return c->history().highest() >= 6;
    }));
    const int64_t trail = vti->RecordTrailMs(1);
    EXPECT_GE(trail, 2000);
    EXPECT_LE(trail, 4000 + 1000);
    std::cout << "records trail their second by 4000 ms, shown as " << trail << " ms" << std::endl;
    vti->DestroyVTI(false);
}

TEST_F(AccessSimulator, CancelledStopChoiceLetsEveryAnalyzerDeliver) {
    HandedInAnswers::Settings s;
    s.scanPorts = {3, 4};
    s.channels = {{3, 1, 1}, {4, 1, 2}};
    s.cancelStop = true;
    answers = std::make_shared<HandedInAnswers>(s);
    auto vti = std::make_shared<CQuelo4VTI>();
    vti->setAnswers(answers);
    grid = std::make_shared<vti::GridDetails>();
    grid->Add(QStringLiteral("100#20#0#00:00:00"));
    grid->Add(QStringLiteral("200#20#0#00:00:00"));
    vti->TotalChannelsSelCustomSet(2);
    ASSERT_EQ(vti->InitVTI(false), 1);
    CTestParams params;
    params.SetFlowTestParams(100, grid);
    ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
    collect(*vti, 3000);
    EXPECT_TRUE(vti->StopTest());
    EXPECT_EQ(answers->stopRequests(), 1);
    EXPECT_FALSE(vti->StopAllChannels());
    // Both analyzers go on delivering after the cancelled choice.
    const int64_t before = vti->Channel(QStringLiteral("2"), true)->history().highest();
    EXPECT_TRUE(collectUntil(
        *vti, [&] { return vti->Channel(QStringLiteral("2"), true)->history().highest() > before + 1; }));
    const auto stopAll = std::make_shared<HandedInAnswers>(HandedInAnswers::Settings{});
    vti->setAnswers(stopAll);
    vti->DestroyVTI(false);
    EXPECT_TRUE(vti->StopAllChannels());
}

// The user's stop choice: the channels with the given test channel numbers, or Cancel when none
// is given.
class StopChoice : public HandedInAnswers {
public:
    StopChoice(Settings settings, std::vector<int> testChannels)
        : HandedInAnswers(std::move(settings)), m_testChannels(std::move(testChannels)) {}
    bool chooseChannelsToStop(CQuelo4VTI& vti) override {
        for (int n : m_testChannels)
            if (const auto c = vti.Channel(QString::number(n), true)) c->setTestStopStatus(true);
        return m_testChannels.empty();
    }

private:
    std::vector<int> m_testChannels;
};

// The user's stop of the whole run, taken while a collection pass is under way, between its two
// analyzers: the pass ends with the port at hand. What it had taken off the link server before
// the stop is kept; the later analyzer's lines, which the pass had not reached, are taken in by
// that channel's stop before its queue goes (they were sent before the stop).
TEST_F(AccessSimulator, StopDuringAPassEndsItWithThePortAtHand) {
    auto vti = choose({{3, 1, 1}, {3, 2, 2}, {4, 1, 3}},
                      {QStringLiteral("100#20#0#00:00:00"), QStringLiteral("200#20#0#00:00:00"),
                       QStringLiteral("300#20#0#00:00:00")});
    CTestParams params;
    params.SetFlowTestParams(100, grid);
    ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
    collect(*vti, 3000);
    auto portOn = [](int com) -> std::shared_ptr<OrvexQueloLink::CQuelo4Channel> {
        for (const auto& port : OrvexQueloLink::GGlobals::QueloArray())
            if (port && port->Port() == com) return port;
        return nullptr;
    };
    auto queued = [&](int com) -> int32_t {
        const auto port = portOn(com);
        return port ? port->MsgColl().value_or(-1) : -1;
    };
    const auto first = vti->Channel(QStringLiteral("1"), true);
    const auto second = vti->Channel(QStringLiteral("2"), true);
    const auto third = vti->Channel(QStringLiteral("3"), true);
    ASSERT_TRUE(first && second && third);
    ASSERT_TRUE(orvex::waitUntilReal([&] { return queued(3) > 0 && queued(4) > 0; }, kPatienceRealMs));
    // The first analyzer's queue may hold the line of either of its channels: the two records of
    // a second can reach the link server apart.
    const auto firstAnalyzerAt = [&] { return first->history().highest() + second->history().highest(); };
    const int64_t firstAt = firstAnalyzerAt();
    const int64_t thirdAt = third->history().highest();
    // The stop arrives with the answer to a question put to the link server in the pass's first
    // look at the window's events: the server answers in order, so the answer is in before those
    // of the pass's own questions, and its event is taken in the pass's next look, between the
    // two analyzers.
    QDBusPendingCallWatcher* answer = nullptr;
    QTimer::singleShot(0, [&] {
        answer = new QDBusPendingCallWatcher(portOn(3)->askMsgColl());
        QObject::connect(answer, &QDBusPendingCallWatcher::finished, [&] { vti->StopTest(); });
    });
    EXPECT_TRUE(vti->GetResult()) << "the lines taken before the stop";
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isFinished());
    delete answer;
    EXPECT_TRUE(vti->StopAllChannels());
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(vti->Channel(QString::number(n), true)->EndTest()) << n;
    EXPECT_GT(firstAnalyzerAt(), firstAt) << "the first analyzer's lines, taken before the stop";
    EXPECT_GT(third->history().highest(), thirdAt) << "the later analyzer's queued lines, taken in by its stop";
    for (int com : {3, 4}) {
        QStringList lines;
        for (const auto& r : sim->received(com))
            lines << r.line;
        EXPECT_TRUE(lines.contains(QStringLiteral("[BYE]"))) << com << ": " << lines.join(u' ').toStdString();
    }
    vti->DestroyVTI(false);
}

// The stop choices over two analyzers, two channels on each (test channels 1 and 2 on COM3, 3 and
// 4 on COM4): the chosen channels stop at once; every other channel keeps delivering, whichever
// analyzer it is on, until it meets its own stop rule (its volume, applied as the test elements
// apply it), is never taken for lost, and gets its stop command then; the run ends with the last
// of them and closes both ports.
TEST_F(AccessSimulator, StopChoiceLeavesEveryOtherChannelToItsOwnStopRule) {
    const struct {
        const char* name;
        std::vector<int> chosen;
    } cases[] = {
        {"one channel of the first analyzer", {1}},
        {"one channel of the second analyzer", {3}},
        {"every channel of the first analyzer", {1, 2}},
        {"Cancel", {}},
    };
    // 1800 ml/h is half a millilitre a clock second: 80 and 60 clock seconds to the volumes, so
    // the second analyzer's channels end first, while the first analyzer still has channels.
    auto volumeOf = [](int n) { return n <= 2 ? 40.0 : 30.0; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vti::VtiGlobals::resetForTest();
        for (int com : {3, 4})
            sim->clearReceived(com);
        HandedInAnswers::Settings s;
        s.scanPorts = {3, 4};
        s.channels = {{3, 1, 1}, {3, 2, 2}, {4, 1, 3}, {4, 2, 4}};
        auto vti = choose(std::make_shared<StopChoice>(s, c.chosen),
                          QStringList(4, QStringLiteral("1800#40#0#00:00:00")));
        CTestParams params;
        params.SetFlowTestParams(100, grid);
        ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
        collect(*vti, 3000);
        auto channel = [&](int n) { return vti->Channel(QString::number(n), true); };
        auto isChosen = [&](int n) {
            return std::find(c.chosen.begin(), c.chosen.end(), n) != c.chosen.end();
        };
        std::map<int, int64_t> atTheStop;
        for (int n = 1; n <= 4; ++n)
            atTheStop[n] = channel(n)->history().highest();
        // How far apart the analyzer started the channels, in records: the starts go out analyzer
        // by analyzer, paced in real time, so on a busy machine some seconds of the clock apart.
        int64_t startedApart = 0;
        {
            int64_t first = INT64_MAX, last = 0;
            for (int n = 1; n <= 4; ++n) {
                const int64_t sent = recordsSent(n <= 2 ? 3 : 4, n <= 2 ? n : n - 2);
                ASSERT_GE(sent, 0) << n;
                first = std::min(first, sent);
                last = std::max(last, sent);
            }
            startedApart = last - first;
        }

        // StopTest answers whether every channel stopped; a cancelled choice answers True. A
        // chosen channel's stop takes in what its analyzer sent before it; nothing comes after.
        EXPECT_EQ(vti->StopTest(), c.chosen.empty());
        std::map<int, int64_t> afterItsStop;
        for (int n = 1; n <= 4; ++n)
            afterItsStop[n] = channel(n)->history().highest();
        EXPECT_FALSE(vti->StopAllChannels());
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(channel(n)->EndTest(), isChosen(n)) << n;

        // Passes as the result timer makes them; a channel that reaches its volume is stopped.
        // The channels still running send a record a second from their starts: each pass takes
        // what every analyzer queued, so their records stay as far apart as their starts, and a
        // few more (records on their way as the pass asks), however long a pass takes.
        std::set<int> reached, lost;
        int64_t spread = 0;
        const int64_t end = orvex::Clock::elapsedMs() + 300000;
        while (!vti->StopAllChannels() && orvex::Clock::elapsedMs() < end) {
            orvex::waitFor(1000);
            vti->GetResult();
            int64_t low = INT64_MAX, high = 0;
            for (int n = 1; n <= 4; ++n) {
                const auto run = channel(n);
                if (run->CommStatus() != 0) lost.insert(n);
                if (run->EndTest()) continue;
                low = std::min(low, run->history().highest());
                high = std::max(high, run->history().highest());
                if (lastRecord(*run).split(u'|').value(2).toDouble() < volumeOf(n)) continue;
                reached.insert(n);
                vti->StopTestOnCondition(QString(), n);
            }
            if (high > 0) spread = std::max(spread, high - low);
        }
        EXPECT_TRUE(vti->StopAllChannels()) << "the run ends by the stop rules";
        EXPECT_LE(spread, startedApart + 5) << "records behind on some analyzer; started " << startedApart << " apart";
        EXPECT_TRUE(lost.empty()) << "lost: " << lost.size() << ", first "
                                  << (lost.empty() ? 0 : *lost.begin());
        for (int n = 1; n <= 4; ++n) {
            const auto run = channel(n);
            const int com = n <= 2 ? 3 : 4;
            const QString stop = QStringLiteral("[END,%1]").arg(n <= 2 ? n : n - 2);
            int stops = 0;
            for (const auto& r : sim->received(com))
                stops += r.line == stop;
            EXPECT_EQ(stops, 1) << n;
            if (isChosen(n)) {
                EXPECT_GE(afterItsStop[n], atTheStop[n]) << n;
                EXPECT_EQ(run->history().highest(), afterItsStop[n]) << n << " delivers nothing after its stop";
                EXPECT_FALSE(reached.count(n)) << n;
            } else {
                EXPECT_TRUE(reached.count(n)) << n << " reaches its volume";
                EXPECT_EQ(run->CommStatus(), 0) << n << ": " << run->CommError().toStdString();
            }
        }
        for (int com : {3, 4}) {
            bool bye = false;
            for (const auto& r : sim->received(com))
                bye = bye || r.line == QStringLiteral("[BYE]");
            EXPECT_TRUE(bye) << "COM" << com;
        }
        vti->DestroyVTI(false);
    }
}

TEST_F(AccessSimulator, HeadlessChoiceRefusesAChannelAnotherRunHolds) {
    auto first = choose({{3, 1, 1}}, {QStringLiteral("100#20#0#00:00:00")});
    CTestParams params;
    params.SetFlowTestParams(100, grid);
    ASSERT_TRUE(first->StartTest(params)) << first->LastErrorText().toStdString();

    // A second run in the same process sees COM3 through the link server with the first run's
    // channel marked busy.
    HandedInAnswers::Settings s;
    s.scanPorts = {3, 4};
    s.channels = {{3, 1, 1}};
    const auto second = std::make_shared<HandedInAnswers>(s);
    auto other = std::make_shared<CQuelo4VTI>();
    other->setAnswers(second);
    other->TotalChannelsSelCustomSet(1);
    EXPECT_EQ(other->InitVTI(false), 0);
    // Held by a run: refused, with the run that holds it named (a run of this process here).
    EXPECT_EQ(second->errorText(), QStringLiteral("COM3 channel 1 is running in another test: %1 holds it")
                                       .arg(vti::ChannelClaims::runName()));

    first->setAnswers(std::make_shared<HandedInAnswers>(HandedInAnswers::Settings{}));
    first->DestroyVTI(false);
}

// A run whose channel cannot be taken (its link server, which keeps the runs' channels, has gone
// since the channels were chosen) never runs unguarded: its start is refused with the reason, and
// nothing reaches the analyzer.
TEST_F(AccessSimulator, ARunWhoseChannelCannotBeTakenIsRefusedWithTheReason) {
    auto own = std::make_unique<PrivateLinkServer>(kScale);
    auto vti = choose({{3, 1, 1}}, {QStringLiteral("100#20#0#00:00:00")});
    const qint64 server = own->serverPid();
    ASSERT_GT(server, 0);
    ::kill(static_cast<pid_t>(server), SIGKILL);
    ASSERT_TRUE(orvex::waitUntilReal([&] { return own->serverPid() == 0; }, 60000));
    sim->clearReceived(3);
    CTestParams params;
    params.SetFlowTestParams(100, grid);
    EXPECT_FALSE(vti->StartTest(params));
    EXPECT_TRUE(vti->LastErrorText().startsWith(
        QStringLiteral("COM3 channel 1 could not be taken for this run, so nothing was sent to it: the link "
                       "server could not be asked to keep it for this run (")))
        << vti->LastErrorText().toStdString();
    EXPECT_TRUE(sentTo(3).isEmpty()) << sentTo(3).join(u' ').toStdString();
    end(*vti);
}

// The channel controls the test elements' stop rules stand on, one channel at a time on one
// analyzer: a stop ends only its channel, a start brings it back, an error stop marks it ended,
// and the run ends when the last running channel meets its stop condition.
TEST_F(AccessSimulator, ChannelsStopAndStartOneAtATime) {
    auto vti = choose({{3, 1, 1}, {3, 2, 2}},
                      {QStringLiteral("360#20#0#00:00:00"), QStringLiteral("720#20#0#00:00:00")});
    CTestParams params;
    params.SetFlowTestParams(100, grid);
    ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
    collect(*vti, 3000);
    const auto first = vti->Channel(QStringLiteral("1"), true);
    const auto second = vti->Channel(QStringLiteral("2"), true);
    ASSERT_TRUE(first && second);
    auto sent = [&](const QString& line) {
        int n = 0;
        for (const auto& r : sim->received(3))
            n += r.line == line;
        return n;
    };
    const int byesBefore = sent(QStringLiteral("[BYE]")); // the identification closed the port
    // Nothing is stopped: each channel still has the other one running.
    EXPECT_FALSE(vti->CheckAllChannelStatus(1));
    EXPECT_FALSE(vti->CheckAllChannelStatus(2));

    // A stop ends channel 1 only; channel 2 goes on delivering.
    EXPECT_FALSE(vti->StopChannel(1));
    EXPECT_EQ(sent(QStringLiteral("[END,1]")), 1);
    EXPECT_FALSE(first->StartStatus());
    EXPECT_FALSE(first->PrimeStatus());
    // Channel 1's last records are on the line before the records channel 2 sends after the
    // stop: once the run holds one of those, nothing of channel 1 is still on its way.
    const int64_t sentAfterStop = recordsSent(3, 2) + 1;
    ASSERT_TRUE(collectUntil(*vti, [&] { return second->RecordsArrived() >= sentAfterStop; }))
        << second->RecordsArrived() << " of " << sentAfterStop;
    const int64_t stoppedAt = first->history().highest();
    const int64_t secondAt = second->history().highest();
    EXPECT_TRUE(collectUntil(*vti, [&] { return second->history().highest() > secondAt + 2; }));
    EXPECT_EQ(first->history().highest(), stoppedAt) << "no records after the stop";
    EXPECT_GT(second->history().highest(), secondAt);

    // A start configures and starts it again; it delivers again.
    auto starts = [&] {
        int n = 0;
        for (const auto& r : sim->received(3))
            n += r.line.startsWith(QStringLiteral("[C1F"));
        return n;
    };
    const int startsBefore = starts();
    EXPECT_TRUE(vti->StartChannel(1, 100));
    EXPECT_EQ(starts(), startsBefore + 2) << "configure, then start";
    EXPECT_TRUE(collectUntil(*vti, [&] { return first->history().highest() > 1; }));

    // An error stop ends channel 2 for good and names it; channel 1 is then the only one running.
    EXPECT_FALSE(vti->StopErrorChannel(2));
    EXPECT_EQ(sent(QStringLiteral("[END,2]")), 1);
    EXPECT_TRUE(second->EndTest());
    EXPECT_TRUE(second->TestStopStatus());
    EXPECT_FALSE(second->AutoStart());
    EXPECT_EQ(vti->ErrorChannel(), 2);
    EXPECT_TRUE(vti->CheckAllChannelStatus(1));
    EXPECT_FALSE(vti->CheckAllChannelStatus(2));

    // The last running channel meets its stop condition: the run ends and the port closes.
    EXPECT_TRUE(vti->StopTestOnCondition(QString(), 1));
    EXPECT_EQ(sent(QStringLiteral("[END,1]")), 2);
    EXPECT_TRUE(first->EndTest());
    EXPECT_TRUE(vti->StopAllChannels());
    // The simulator may read the "[BYE]" after the close has returned.
    EXPECT_TRUE(orvex::waitUntilReal([&] { return sent(QStringLiteral("[BYE]")) == byesBefore + 1; },
                                     kPatienceRealMs));
    vti->DestroyVTI(false);
    // The error stop left no hold on the port: the run's last stop released it.
    for (const auto& port : OrvexQueloLink::GGlobals::QueloArray()) {
        if (port) {
            EXPECT_EQ(port->Port(), 0) << "refcount " << port->RefCount();
        }
    }
}

// A stop condition of one channel among several ends that channel only; the run goes on.
TEST_F(AccessSimulator, StopConditionOfOneChannelLeavesTheOthersRunning) {
    auto vti = choose({{4, 1, 1}, {4, 3, 2}},
                      {QStringLiteral("360#20#0#00:00:00"), QStringLiteral("360#20#0#00:00:00")});
    CTestParams params;
    params.SetFlowTestParams(100, grid);
    ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
    collect(*vti, 2000);
    sim->clearReceived(4);
    EXPECT_FALSE(vti->StopTestOnCondition(QString(), 2));
    EXPECT_TRUE(vti->Channel(QStringLiteral("2"), true)->EndTest());
    EXPECT_FALSE(vti->Channel(QStringLiteral("1"), true)->TestStopStatus());
    EXPECT_FALSE(vti->StopAllChannels());
    const auto first = vti->Channel(QStringLiteral("1"), true);
    const int64_t before = first->history().highest();
    EXPECT_TRUE(collectUntil(*vti, [&] { return first->history().highest() > before; }));
    bool bye = false, endThree = false;
    for (const auto& r : sim->received(4)) {
        bye = bye || r.line == QStringLiteral("[BYE]");
        endThree = endThree || r.line == QStringLiteral("[END,3]");
    }
    EXPECT_TRUE(endThree);
    EXPECT_FALSE(bye) << "the port stays open for the running channel";
    vti->setAnswers(std::make_shared<HandedInAnswers>(HandedInAnswers::Settings{}));
    vti->DestroyVTI(false);
}

// A channel alone on its analyzer, stopped on an alarm, takes its analyzer's port with it (the
// stop closes it); its re-test opens that port again and runs there. Nothing of the channel may
// reach the other analyzer, whose channel runs on.
TEST_F(AccessSimulator, RetestOfAChannelWhosePortTheStopClosedRunsOnItsOwnAnalyzer) {
    auto vti = choose({{3, 1, 1}, {4, 2, 2}},
                      {QStringLiteral("360#20#0#00:00:00"), QStringLiteral("360#20#0#00:00:00")});
    CTestParams params;
    params.SetFlowTestParams(100, grid);
    ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
    collect(*vti, 2000);
    const auto alone = vti->Channel(QStringLiteral("1"), true);
    const auto other = vti->Channel(QStringLiteral("2"), true);
    ASSERT_TRUE(alone && other);
    auto lines = [&](int com, const QString& head) {
        int n = 0;
        for (const auto& r : sim->received(com))
            n += r.line.startsWith(head);
        return n;
    };
    for (int com : {3, 4})
        sim->clearReceived(com);

    EXPECT_FALSE(vti->StopTestOnCondition(QString(), 1));
    EXPECT_TRUE(alone->EndTest());
    EXPECT_EQ(lines(3, QStringLiteral("[END,1]")), 1);
    ASSERT_EQ(lines(3, QStringLiteral("[BYE]")), 1) << "the stop closed the channel's port";

    EXPECT_TRUE(vti->StartChannel(1, 100)) << vti->LastErrorText().toStdString();
    EXPECT_EQ(lines(3, QStringLiteral("[C1F")), 2) << "configure, then start, on its own analyzer";
    QStringList other4;
    for (const auto& r : sim->received(4))
        other4 << r.line;
    // Nothing of channel 1 reaches the other analyzer, and its own channel is neither started
    // again nor stopped.
    for (const QString& head : {QStringLiteral("[C1"), QStringLiteral("[END,1]"), QStringLiteral("[C2"),
                                QStringLiteral("[END,2]"), QStringLiteral("[BYE]")})
        EXPECT_EQ(lines(4, head), 0) << head.toStdString() << " in " << other4.join(u' ').toStdString();
    EXPECT_FALSE(alone->EndTest());
    EXPECT_EQ(sim->channelInfo(3, 1).section(u' ', 0, 0), QStringLiteral("state=running"));
    const int64_t restartedAt = alone->history().highest();
    const int64_t otherBefore = other->history().highest();
    EXPECT_TRUE(collectUntil(*vti, [&] {
        return alone->history().highest() > restartedAt + 2 && other->history().highest() > otherBefore;
    }));
    EXPECT_GT(other->history().highest(), otherBefore);
    vti->setAnswers(std::make_shared<HandedInAnswers>(HandedInAnswers::Settings{}));
    vti->DestroyVTI(false);
}

// The same re-test while the analyzer is gone: its port will not open, so the restart sends
// nothing anywhere, answers False with the port's error and leaves the channel ended; the other
// analyzer's channel runs on untouched.
TEST_F(AccessSimulator, RetestWhosePortWillNotOpenAgainAnswersFalseAndSendsNothing) {
    auto vti = choose({{3, 1, 1}, {4, 2, 2}},
                      {QStringLiteral("360#20#0#00:00:00"), QStringLiteral("360#20#0#00:00:00")});
    CTestParams params;
    params.SetFlowTestParams(100, grid);
    ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
    collect(*vti, 2000);
    const auto alone = vti->Channel(QStringLiteral("1"), true);
    const auto other = vti->Channel(QStringLiteral("2"), true);
    ASSERT_TRUE(alone && other);
    EXPECT_FALSE(vti->StopTestOnCondition(QString(), 1));
    ASSERT_TRUE(sim->vanish(3));
    sim->clearReceived(4);

    EXPECT_FALSE(vti->StartChannel(1, 100));
    EXPECT_TRUE(
        vti->LastErrorText().startsWith(QStringLiteral("Channel 1 could not be started again, COM3: ")))
        << vti->LastErrorText().toStdString();
    EXPECT_TRUE(alone->EndTest());
    for (const auto& r : sim->received(4))
        EXPECT_EQ(r.line, QStringLiteral("[STATUS]")) << "only the run's own polls reach the other analyzer";
    const int64_t otherBefore = other->history().highest();
    EXPECT_TRUE(collectUntil(*vti, [&] { return other->history().highest() > otherBefore; }));
    EXPECT_FALSE(other->EndTest());
    ASSERT_FALSE(sim->reappear(3).isEmpty());
    vti->setAnswers(std::make_shared<HandedInAnswers>(HandedInAnswers::Settings{}));
    vti->DestroyVTI(false);
}

// Answers that stop the run while priming is shown, as a user's stop in the test guide does.
class StopWhilePriming : public HandedInAnswers {
public:
    using HandedInAnswers::HandedInAnswers;
    PrimeAnswer primeChannels(CQuelo4VTI& vti, bool) override {
        vti.StopTest();
        return PrimeAnswer::Closed;
    }
};

std::shared_ptr<CQuelo4VTI> AccessSimulator::runStoppedWhilePriming() {
    HandedInAnswers::Settings s;
    s.scanPorts = {3, 4};
    s.channels = {{3, 1, 1}};
    auto vti = choose(std::make_shared<StopWhilePriming>(s), {QStringLiteral("100#20#0#00:00:00")});
    CTestParams params;
    params.SetFlowTestParams(100, grid);
    EXPECT_FALSE(vti->StartTest(params));
    return vti;
}

// The stop ends the run before any channel runs: StartTest answers False, the channel's stop goes
// out and nothing starts it after its last stop; the analyzer's channel ends idle.
TEST_F(AccessSimulator, StopWhilePrimingLeavesTheChannelStopped) {
    auto vti = runStoppedWhilePriming();
    const QStringList sent = sentTo(3);
    EXPECT_EQ(sent.filter(QStringLiteral("[C1F,")).size(), 1) << sent.join(u' ').toStdString();
    const qsizetype lastStop = sent.lastIndexOf(QStringLiteral("[END,1]"));
    ASSERT_GE(lastStop, 0) << sent.join(u' ').toStdString();
    EXPECT_EQ(sent.indexOf(QStringLiteral("[C1F]"), lastStop), -1) << sent.join(u' ').toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("[BYE]"))) << sent.join(u' ').toStdString();
    EXPECT_EQ(sim->channelInfo(3, 1).section(u' ', 0, 0), QStringLiteral("state=idle"));
    end(*vti);
}

// A port that cannot be opened at the start ends it with the port's own error text.
TEST_F(AccessSimulator, PortThatFailsToOpenReportsItsErrorText) {
    auto vti = choose({{3, 1, 1}}, {QStringLiteral("100#20#0#00:00:00")});
    ASSERT_TRUE(sim->vanish(3));
    CTestParams params;
    params.SetFlowTestParams(100, grid);
    EXPECT_FALSE(vti->StartTest(params));
    ASSERT_FALSE(sim->reappear(3).isEmpty());
    const QString text = vti->LastErrorText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("COM3: "))) << text.toStdString();
    EXPECT_NE(text, QStringLiteral("COM3: ") + CVTIError::textOf(ecsErrorUnknown)) << "the port says why";
    EXPECT_FALSE(text.mid(6).isEmpty());
    vti->DestroyVTI(false);
}

// Answers that stop the run while the refused choice is asked again.
class StopWhileAskedAgain : public HandedInAnswers {
public:
    using HandedInAnswers::HandedInAnswers;
    bool chooseChannels(CQuelo4VTI& vti, bool firstShow) override {
        if (firstShow) return HandedInAnswers::chooseChannels(vti, true);
        vti.StopTest();
        return false;
    }
};

TEST_F(AccessSimulator, RefusedChoiceCountsForNothingWhenAStopEndsTheAsking) {
    HandedInAnswers::Settings s;
    s.scanPorts = {3};
    s.channels = {{3, 2, 1}};
    auto refusing = std::make_shared<StopWhileAskedAgain>(s);
    CQuelo4VTI vti;
    vti.setAnswers(refusing);
    vti.AllowFewerChannel(0);
    vti.TotalChannelsSelCustomSet(3); // one channel against three rows, fewer not allowed
    EXPECT_EQ(vti.InitVTI(false), 0);
    EXPECT_FALSE(vti.ChannelSelectCancelled());
}

// Without a link server on the bus (no service for the name) the channel choice is refused with
// the reason, instead of reading the channel record the server never made.
TEST_F(AccessSimulator, NoLinkServerRefusesTheChoiceWithTheReason) {
    const QByteArray saved = qgetenv("ORVEX_LINK_BUS_NAME");
    qputenv("ORVEX_LINK_BUS_NAME", "com.brenk.OrvexQueloLink.absent");
    HandedInAnswers::Settings s;
    s.scanPorts = {3};
    s.channels = {{3, 1, 1}};
    auto given = std::make_shared<HandedInAnswers>(s);
    {
        CQuelo4VTI vti;
        vti.setAnswers(given);
        vti.AllowFewerChannel(1);
        vti.TotalChannelsSelCustomSet(1);
        EXPECT_EQ(vti.InitVTI(false), 0);
    }
    qputenv("ORVEX_LINK_BUS_NAME", saved);
    EXPECT_TRUE(given->errorText().startsWith(QStringLiteral("The link server cannot be reached")))
        << given->errorText().toStdString();
}

// A choice the access object refuses (more channels than the test has, or fewer where it does
// not allow fewer) says which test channels and the test's count, not only that it was refused.
TEST_F(AccessSimulator, RefusedChoiceNamesTheTestChannelsAndTheTestsCount) {
    struct Case {
        std::vector<Choice> channels;
        int rows;
        const char* error;
    };
    const Case cases[] = {
        {{{3, 1, 1}, {3, 2, 2}}, 1,
         "Test channel 2 (COM3 channel 2) is not in the test: the document's test has 1 channel"},
        {{{3, 1, 1}, {3, 2, 3}, {4, 1, 2}}, 1,
         "Test channels 3 (COM3 channel 2), 2 (COM4 channel 1) are not in the test: the document's test has "
         "1 channel"},
        {{{3, 2, 1}}, 3,
         "Test channels 2, 3 have no analyzer channel: the document's test has 3 channels and does not allow "
         "fewer"},
        {{{4, 1, 2}}, 2,
         "Test channel 1 has no analyzer channel: the document's test has 2 channels and does not allow fewer"},
    };
    for (const Case& c : cases) {
        vti::VtiGlobals::resetForTest();
        HandedInAnswers::Settings s;
        s.scanPorts = {3, 4};
        s.channels = c.channels;
        const auto given = std::make_shared<HandedInAnswers>(s);
        CQuelo4VTI vti;
        vti.setAnswers(given);
        vti.AllowFewerChannel(0);
        vti.TotalChannelsSelCustomSet(c.rows);
        EXPECT_EQ(vti.InitVTI(false), 0) << c.error;
        EXPECT_EQ(given->errorText().toStdString(), c.error);
    }
}

TEST_F(AccessSimulator, RowThatIsNoNumberSendsNothing) {
    auto vti = choose({{3, 1, 1}}, {QStringLiteral("5]\r\n[BYE#20#0#00:00:00")});
    CTestParams params;
    params.SetFlowTestParams(100, grid);
    EXPECT_FALSE(vti->StartTest(params));
    EXPECT_FALSE(vti->LastErrorText().isEmpty());
    for (const auto& line : sim->received(3))
        EXPECT_FALSE(line.line.startsWith(QStringLiteral("[C"))) << line.line.toStdString();
    vti->DestroyVTI(false);
}

TEST_F(AccessSimulator, SilentAnalyzerEndsTheStartWithAnError) {
    auto vti = choose({{3, 1, 1}}, {QStringLiteral("100#20#0#00:00:00")});
    sim->setSilent(3, true);
    CTestParams params;
    params.SetFlowTestParams(100, grid);
    EXPECT_FALSE(vti->StartTest(params));
    EXPECT_EQ(vti->LastErrorText(), CVTIError::textOf(ecsTimedOut));
    sim->setSilent(3, false);
    vti->DestroyVTI(false);
    EXPECT_TRUE(vti->StopAllChannels());
}

// An analyzer lost in the middle of an eight-channel run on two analyzers, gone silent or its
// port gone: its four channels end with a status and a message the caller sees, the other
// four run on.
TEST_F(AccessSimulator, LostAnalyzerEndsOnlyItsOwnChannels) {
    for (const bool vanish : {false, true}) {
        SCOPED_TRACE(vanish ? "vanished" : "silent");
        std::vector<Choice> chosen;
        QStringList rows;
        for (int n = 1; n <= 8; ++n) {
            chosen.push_back({n <= 4 ? 3 : 4, (n - 1) % 4 + 1, n});
            rows << QStringLiteral("100#20#0#00:00:00");
        }
        auto vti = choose(chosen, rows);
        ASSERT_TRUE(vti->Channel(QStringLiteral("8"), true));
        CTestParams params;
        params.SetFlowTestParams(100, grid);
        ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
        collect(*vti, 3000);
        if (vanish)
            ASSERT_TRUE(sim->vanish(3));
        else
            ASSERT_TRUE(sim->setSilent(3, true));
        std::vector<int64_t> before;
        for (int n = 5; n <= 8; ++n)
            before.push_back(vti->Channel(QString::number(n), true)->history().highest());
        auto lost = [&] {
            for (int n = 1; n <= 4; ++n)
                if (vti->Channel(QString::number(n), true)->CommStatus() == 0) return false;
            return true;
        };
        QDeadlineTimer deadline(20000);
        while (!lost() && !deadline.hasExpired()) {
            orvex::waitFor(1000);
            vti->GetResult();
        }
        // The other analyzer's channels deliver on, however many passes that takes.
        EXPECT_TRUE(collectUntil(*vti, [&] {
            for (int n = 5; n <= 8; ++n)
                if (vti->Channel(QString::number(n), true)->history().highest() <=
                    before[static_cast<size_t>(n - 5)])
                    return false;
            return true;
        }));
        const int32_t expected = vanish ? ecsErrorReadingPort : ecsTimedOut;
        for (int n = 1; n <= 4; ++n) {
            const auto c = vti->Channel(QString::number(n), true);
            EXPECT_EQ(c->CommStatus(), expected) << n;
            EXPECT_TRUE(c->CommError().startsWith(QStringLiteral("COM3: "))) << c->CommError().toStdString();
        }
        for (int n = 5; n <= 8; ++n) {
            const auto c = vti->Channel(QString::number(n), true);
            EXPECT_EQ(c->CommStatus(), 0) << n;
            EXPECT_GT(c->history().highest(), before[static_cast<size_t>(n - 5)]) << n;
        }
        vti->DestroyVTI(false);
        EXPECT_TRUE(vti->StopAllChannels());
        if (vanish) {
            ASSERT_FALSE(sim->reappear(3).isEmpty());
        } else {
            // The hung analyzer missed the run's "[BYE]": its channels still run until told.
            sim->setSilent(3, false);
            const auto port = OrvexQueloLink::CQuelo4Channel::create();
            port->OpenPort(3, QStringLiteral("19200,n,8,1"));
            port->ClosePort();
        }
    }
}

// A channel whose port vanished is tried again where a run tries a channel again: its restart
// after the error stop. While the port is gone the restart leaves it lost, with its error; once
// the analyzer is back (power-cycled, its channels idle) the restart configures and starts it and
// it delivers again. The other analyzer's channel runs on throughout.
TEST_F(AccessSimulator, LostChannelIsTakenUpAgainByItsRestartOnceItsPortIsBack) {
    auto vti = choose({{3, 2, 1}, {4, 1, 2}},
                      {QStringLiteral("360#20#0#00:00:00"), QStringLiteral("360#20#0#00:00:00")});
    CTestParams params;
    params.SetFlowTestParams(360, grid);
    ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
    collect(*vti, 2000);
    const auto lost = vti->Channel(QStringLiteral("1"), true);
    const auto other = vti->Channel(QStringLiteral("2"), true);
    ASSERT_TRUE(lost && other);
    ASSERT_TRUE(sim->vanish(3));
    ASSERT_TRUE(collectUntil(*vti, [&] { return lost->CommStatus() != 0; }));
    EXPECT_EQ(lost->CommStatus(), ecsErrorReadingPort);

    // The test ends the channel with its error and tries it again while the port is still gone.
    EXPECT_FALSE(vti->StopErrorChannel(1));
    EXPECT_TRUE(vti->StartChannel(1, 100));
    EXPECT_EQ(lost->CommStatus(), ecsErrorReadingPort);
    EXPECT_TRUE(lost->CommError().startsWith(QStringLiteral("COM3: "))) << lost->CommError().toStdString();
    EXPECT_TRUE(lost->EndTest());
    EXPECT_EQ(other->CommStatus(), 0);

    // The analyzer is back: the next try takes the channel up again.
    ASSERT_FALSE(sim->reappear(3).isEmpty());
    EXPECT_TRUE(vti->StartChannel(1, 100));
    EXPECT_EQ(lost->CommStatus(), 0) << lost->CommError().toStdString();
    EXPECT_FALSE(lost->EndTest());
    EXPECT_EQ(sim->channelInfo(3, 2).section(u' ', 0, 0), QStringLiteral("state=running"));
    EXPECT_TRUE(collectUntil(*vti, [&] { return lost->history().highest() > 3; }));
    const int64_t otherBefore = other->history().highest();
    EXPECT_TRUE(collectUntil(*vti, [&] { return other->history().highest() > otherBefore; }));
    EXPECT_EQ(lost->CommStatus(), 0) << lost->CommError().toStdString();
    EXPECT_GT(other->history().highest(), otherBefore);
    EXPECT_NEAR(lastRecord(*lost).split(u'|').value(1).toDouble(), 360, 8) << lastRecord(*lost).toStdString();
    vti->DestroyVTI(false);
    EXPECT_TRUE(vti->StopAllChannels());
}

// A stop nested in the stop's own waits (an event stop rule firing while StopTest waits on the
// analyzer) releases the run's port; the outer stop must go on with the port it holds.
TEST_F(AccessSimulator, StopNestedInAStopFindsItsPortGone) {
    auto vti = choose({{3, 1, 1}}, {QStringLiteral("100#20#0#00:00:00")});
    CTestParams params;
    params.SetFlowTestParams(100, grid);
    ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
    collect(*vti, 2000);
    bool nested = false;
    QTimer::singleShot(0, [&] { nested = vti->StopTestOnCondition(QString(), 1); });
    EXPECT_TRUE(vti->StopTest(false));
    EXPECT_TRUE(nested);
    EXPECT_TRUE(vti->StopAllChannels());
    vti->DestroyVTI(false);
    EXPECT_EQ(sim->channelInfo(3, 1).section(u' ', 0, 0), QStringLiteral("state=idle"));
}

// The command-line driver: a run prints every channel's live data string per pass, ends with
// an error message when the analyzer goes quiet, and never hangs.
class ProbeRunner : public AccessSimulator {
protected:
    QProcess probe;
    void start(const QStringList& args) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVEX_TIME_SCALE"), QString::number(kScale));
        probe.setProcessEnvironment(env);
        orvex::test::endWithThisProcess(probe);
        probe.start(qEnvironmentVariable("ORVEX_BUILD_DIR") + QStringLiteral("/bin/quelo4-probe"), args);
        ASSERT_TRUE(probe.waitForStarted());
    }
    bool waitForOutput(const QString& text, int ms) {
        const auto deadline = QDeadlineTimer(ms);
        while (!deadline.hasExpired()) {
            if (probe.readAllStandardOutput().contains(text.toUtf8())) return true;
            probe.waitForReadyRead(200);
        }
        return false;
    }
};

TEST_F(ProbeRunner, IdentifyAnswersOne) {
    start({QStringLiteral("identify"), QStringLiteral("3,4")});
    ASSERT_TRUE(orvex::test::waitForProcessEnd(probe, 60000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_EQ(probe.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("COM3 1 Quelo-4 Plus")));
    EXPECT_TRUE(out.contains(QStringLiteral("Quelo4SerNo SN #10001,SN #10002,")));
}

TEST_F(ProbeRunner, SilentAnalyzerEndsTheRunWithAnErrorMessage) {
    start({QStringLiteral("run"), QStringLiteral("--type"), QStringLiteral("100"), QStringLiteral("--ports"),
           QStringLiteral("3"), QStringLiteral("--channels"), QStringLiteral("3:1=1")});
    ASSERT_TRUE(waitForOutput(QStringLiteral(" ch1 "), 60000));
    sim->setSilent(3, true);
    ASSERT_TRUE(orvex::test::waitForProcessEnd(probe, 60000));
    sim->setSilent(3, false);
    EXPECT_EQ(probe.exitCode(), 1);
    const QString err = QString::fromUtf8(probe.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("COM3: 29002::"))) << err.toStdString();
}

TEST_F(ProbeRunner, VanishedPortEndsTheRunWithAnErrorMessage) {
    start({QStringLiteral("run"), QStringLiteral("--type"), QStringLiteral("100"), QStringLiteral("--ports"),
           QStringLiteral("3"), QStringLiteral("--channels"), QStringLiteral("3:2=1")});
    ASSERT_TRUE(waitForOutput(QStringLiteral(" ch1 "), 60000));
    ASSERT_TRUE(sim->vanish(3));
    ASSERT_TRUE(orvex::test::waitForProcessEnd(probe, 120000));
    EXPECT_EQ(probe.exitCode(), 1);
    const QString err = QString::fromUtf8(probe.readAllStandardError());
    EXPECT_TRUE(err.startsWith(QStringLiteral("quelo4-probe: "))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("COM3"))) << err.toStdString();
    ASSERT_FALSE(sim->reappear(3).isEmpty());
}

// The same stop while priming on a port that another client's run holds (a probe run on another
// channel of the analyzer): the user's stop ends the chosen channel and gives the run's use of the
// port back, and the wind-down starts nothing after that stop; the other client keeps the port
// open and its channel runs on, delivering, until it is stopped itself.
TEST_F(ProbeRunner, StopWhilePrimingOnASharedPortLeavesTheOtherClientRunning) {
    start({QStringLiteral("run"), QStringLiteral("--type"), QStringLiteral("100"), QStringLiteral("--ports"),
           QStringLiteral("3"), QStringLiteral("--channels"), QStringLiteral("3:2=1")});
    ASSERT_TRUE(waitForOutput(QStringLiteral(" ch1 "), 60000));
    sim->clearReceived(3);
    end(*runStoppedWhilePriming());
    QStringList sent = sentTo(3);
    const std::string shown = sent.join(u' ').toStdString();
    const qsizetype configured = sent.indexOf(QRegularExpression(QStringLiteral("\\[C1F,.*")));
    ASSERT_GE(configured, 0) << shown;
    const qsizetype lastStop = sent.lastIndexOf(QStringLiteral("[END,1]"));
    ASSERT_GT(lastStop, configured) << shown;
    EXPECT_EQ(sent.indexOf(QStringLiteral("[C1F]"), lastStop), -1) << shown;
    // Nothing of the other client's channel, and the port stays open for it.
    EXPECT_FALSE(sent.contains(QStringLiteral("[END,2]"))) << shown;
    EXPECT_FALSE(sent.contains(QStringLiteral("[BYE]"))) << shown;
    EXPECT_EQ(sim->channelInfo(3, 1).section(u' ', 0, 0), QStringLiteral("state=idle"));
    EXPECT_EQ(sim->channelInfo(3, 2).section(u' ', 0, 0), QStringLiteral("state=running"));
    // The other client's run goes on delivering until it is stopped, and ends cleanly.
    ASSERT_TRUE(waitForOutput(QStringLiteral(" ch1 "), 60000));
    ::kill(static_cast<pid_t>(probe.processId()), SIGINT);
    ASSERT_TRUE(orvex::test::waitForProcessEnd(probe, 60000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    sent = sentTo(3);
    EXPECT_TRUE(sent.contains(QStringLiteral("[END,2]")) && sent.endsWith(QStringLiteral("[BYE]")))
        << sent.join(u' ').toStdString();
}

// Two runs of one process on one analyzer's port: the link server counts uses per client, and
// both runs are one client to it, so only the runs themselves can keep each to its own use.
class TwoRunsOnOnePort : public AccessSimulator {
protected:
    static std::shared_ptr<OrvexQueloLink::CQuelo4Channel> portOn(int com) {
        for (const auto& port : OrvexQueloLink::GGlobals::QueloArray())
            if (port && port->Port() == com) return port;
        return nullptr;
    }
    // A Flow run of channel 3:2 as test channel 1, started and delivering.
    std::shared_ptr<CQuelo4VTI> startOther() {
        auto vti = choose({{3, 2, 1}}, {QStringLiteral("100#20#0#00:00:00")});
        CTestParams params;
        params.SetFlowTestParams(100, grid);
        EXPECT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
        EXPECT_TRUE(keepsDelivering(*vti));
        return vti;
    }
    // The run's channel 1 runs on and brings new records.
    bool keepsDelivering(CQuelo4VTI& vti) {
        const auto c = vti.Channel(QStringLiteral("1"), true);
        if (!c) return false;
        const int64_t before = c->history().highest();
        // A real-time bound for a run that has stopped delivering, however slow the machine.
        const bool more = orvex::waitUntilReal(
            [&] {
                vti.GetResult();
                return c->history().highest() > before + 2;
            },
            60000);
        return more && !c->EndTest() && c->CommStatus() == 0;
    }
    // After both runs have ended: the last run's own stop of its channel went out, and then the
    // port's one "[BYE]", which closed it.
    static void expectOneByeAfter(const QString& lastStop) {
        // The simulator may read the "[BYE]" after the close has returned.
        orvex::waitUntilReal([] { return sentTo(3).contains(QStringLiteral("[BYE]")); }, 20000);
        const QStringList sent = sentTo(3);
        const std::string shown = sent.join(u' ').toStdString();
        const qsizetype stop = sent.lastIndexOf(lastStop);
        ASSERT_GE(stop, 0) << shown;
        EXPECT_EQ(sent.count(QStringLiteral("[BYE]")), 1) << shown;
        EXPECT_GT(sent.indexOf(QStringLiteral("[BYE]")), stop) << shown;
        EXPECT_FALSE(portOn(3)) << "the port's last user closed it";
    }
};

// The stop while priming of the previous test with the port's other user a run of this same
// process, which the link server cannot tell from the stopped run: the user's stop ends the
// stopped run's channel and gives its use of the port back, and its wind-down sends nothing more
// to that port and closes no use there a second time. The other run keeps its use, its port stays
// open and its channel measures on, never told "[END,2]" or "[BYE]" until its own stop.
TEST_F(TwoRunsOnOnePort, StopWhilePrimingLeavesTheOtherRunOfTheProcessRunning) {
    const auto other = startOther();
    ASSERT_FALSE(HasFailure());
    sim->clearReceived(3);
    end(*runStoppedWhilePriming());
    const QStringList sent = sentTo(3);
    const std::string shown = sent.join(u' ').toStdString();
    const qsizetype configured = sent.indexOf(QRegularExpression(QStringLiteral("\\[C1F,.*")));
    ASSERT_GE(configured, 0) << shown;
    const qsizetype userStop = sent.indexOf(QStringLiteral("[END,1]"));
    ASSERT_GT(userStop, configured) << shown;
    // Nothing of channel 1 after the user's stop: no start, no second stop.
    EXPECT_EQ(sent.count(QStringLiteral("[END,1]")), 1) << shown;
    EXPECT_FALSE(sent.contains(QStringLiteral("[C1F]"))) << shown;
    EXPECT_FALSE(sent.contains(QStringLiteral("[END,2]"))) << shown;
    EXPECT_FALSE(sent.contains(QStringLiteral("[BYE]"))) << shown;
    const auto port = portOn(3);
    ASSERT_TRUE(port) << "the other run's port stays open";
    EXPECT_EQ(port->RefCount(), 1);
    EXPECT_EQ(sim->channelInfo(3, 1).section(u' ', 0, 0), QStringLiteral("state=idle"));
    EXPECT_EQ(sim->channelInfo(3, 2).section(u' ', 0, 0), QStringLiteral("state=running"));
    EXPECT_TRUE(keepsDelivering(*other));
    end(*other);
    expectOneByeAfter(QStringLiteral("[END,2]"));
}

// A channel that the user's stop ended alone, and that is tested again while the other run keeps
// its port open: the stop gave the run's use of the port back, so the restart takes one again.
// The other run's end then leaves the port open for the restarted channel, which measures on
// until its own run ends.
TEST_F(TwoRunsOnOnePort, RestartOnAPortKeptOpenByTheOtherRunTakesAUseAgain) {
    const auto other = startOther();
    ASSERT_FALSE(HasFailure());
    HandedInAnswers::Settings s;
    s.scanPorts = {3, 4};
    s.channels = {{3, 1, 1}, {4, 1, 2}};
    auto vti = choose(std::make_shared<StopChoice>(s, std::vector<int>{1}),
                      {QStringLiteral("100#20#0#00:00:00"), QStringLiteral("100#20#0#00:00:00")});
    CTestParams params;
    params.SetFlowTestParams(100, grid);
    ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
    ASSERT_TRUE(portOn(3));
    EXPECT_EQ(portOn(3)->RefCount(), 2);
    EXPECT_FALSE(vti->StopTest(false)) << "channel 2 runs on";
    ASSERT_TRUE(portOn(3));
    EXPECT_EQ(portOn(3)->RefCount(), 1) << "the stop gave the run's use back";
    EXPECT_TRUE(vti->StartChannel(1, 100));
    ASSERT_TRUE(portOn(3));
    EXPECT_EQ(portOn(3)->RefCount(), 2) << "the restart took a use again";
    sim->clearReceived(3);
    end(*other);
    EXPECT_FALSE(sentTo(3).contains(QStringLiteral("[BYE]"))) << sentTo(3).join(u' ').toStdString();
    EXPECT_EQ(sim->channelInfo(3, 1).section(u' ', 0, 0), QStringLiteral("state=running"));
    EXPECT_TRUE(keepsDelivering(*vti));
    end(*vti);
    expectOneByeAfter(QStringLiteral("[END,1]"));
}

// Garbage from the analyzer is a line of its own that the link server's record filter drops:
// the run goes on and no record is lost or corrupted.
TEST_F(AccessSimulator, GarbageBetweenRecordsLosesNothing) {
    auto vti = choose({{4, 4, 1}}, {QStringLiteral("360#20#0#00:00:00")});
    CTestParams params;
    params.SetFlowTestParams(360, grid);
    ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
    collect(*vti, 3000);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(sim->sendGarbage(4, i == 0 ? 21 : 40));
        collect(*vti, 2000);
    }
    const auto c = vti->Channel(QStringLiteral("1"), true);
    const auto& h = c->history();
    // The records around the last garbage are in, however many passes they took.
    const int64_t atLastGarbage = h.highest();
    EXPECT_TRUE(collectUntil(*vti, [&] { return h.highest() > std::max<int64_t>(8, atLastGarbage + 1); }));
    ASSERT_GT(h.highest(), 8);
    for (int64_t k = 2; k <= h.highest(); ++k)
        EXPECT_EQ(h.time(k) - h.time(k - 1), 256) << "record " << k;
    EXPECT_EQ(vti->RejectedLines(), 0);
    EXPECT_NEAR(lastRecord(*c).split(u'|').value(1).toDouble(), 360, 4);
    vti->DestroyVTI(false);
}

TEST_F(ProbeRunner, InterruptStopsTheRunCleanly) {
    start({QStringLiteral("run"), QStringLiteral("--type"), QStringLiteral("100"), QStringLiteral("--ports"),
           QStringLiteral("4"), QStringLiteral("--channels"), QStringLiteral("4:3=1")});
    ASSERT_TRUE(waitForOutput(QStringLiteral(" ch1 "), 60000));
    ::kill(static_cast<pid_t>(probe.processId()), SIGINT);
    ASSERT_TRUE(orvex::test::waitForProcessEnd(probe, 60000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    bool end = false, bye = false;
    for (const auto& line : sim->received(4)) {
        end = end || line.line == QStringLiteral("[END,3]");
        bye = bye || line.line == QStringLiteral("[BYE]");
    }
    EXPECT_TRUE(end);
    EXPECT_TRUE(bye);
}

// A stop while the start polls the analyzer (its channel still configuring: the analyzer takes an
// hour for it) ends the start with False; after the stop's own "[END,1]" and the port's "[BYE]"
// nothing more goes out: no further poll, no priming, no start command.
TEST(StartPollStop, StopDuringTheStartPollSendsNothingMore) {
    orvex::test::SimulatedAnalyzers lab(1, kScale,
                                        {QStringLiteral("--configure-time"), QStringLiteral("3600")});
    ASSERT_TRUE(lab.start()) << lab.errorText().toStdString();
    auto& sim = lab.simulator();
    vti::VtiGlobals::resetForTest();
    HandedInAnswers::Settings s;
    s.scanPorts = {3};
    s.channels = {{3, 1, 1}};
    CQuelo4VTI vti;
    vti.setAnswers(std::make_shared<HandedInAnswers>(s));
    auto grid = std::make_shared<vti::GridDetails>();
    grid->Add(QStringLiteral("100#20#0#00:00:00"));
    vti.AllowFewerChannel(1);
    vti.TotalChannelsSelCustomSet(1);
    ASSERT_EQ(vti.InitVTI(false), 1);
    sim.clearReceived(3);
    auto lines = [&] {
        QStringList l;
        for (const auto& r : sim.received(3))
            l << r.line;
        return l;
    };
    // The user's stop arrives through the event loop that the start poll pumps, once the poll
    // has asked the analyzer.
    bool stopped = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (stopped || !lines().contains(QStringLiteral("[STATUS]"))) return;
        stopped = true;
        watch.stop();
        vti.StopTest();
    });
    watch.start();
    CTestParams params;
    params.SetFlowTestParams(100, grid);
    EXPECT_FALSE(vti.StartTest(params));
    EXPECT_TRUE(stopped) << lines().join(u' ').toStdString();
    EXPECT_TRUE(vti.LastErrorText().isEmpty())
        << "a stop is no failure: " << vti.LastErrorText().toStdString();
    EXPECT_EQ(sim.statusLetters(3).left(1), QStringLiteral(" ")) << "the stop ended the configuring channel";
    // The simulator may read the "[BYE]" after the stop has returned.
    ASSERT_TRUE(
        orvex::waitUntilReal([&] { return lines().contains(QStringLiteral("[BYE]")); }, kPatienceRealMs));
    const QStringList sent = lines();
    EXPECT_EQ(sent.filter(QStringLiteral("[C1F,")).size(), 1) << sent.join(u' ').toStdString();
    const qsizetype end = sent.indexOf(QStringLiteral("[END,1]"));
    ASSERT_GE(end, 0) << sent.join(u' ').toStdString();
    EXPECT_EQ(sent.mid(end + 1), QStringList{QStringLiteral("[BYE]")}) << sent.join(u' ').toStdString();
    vti.DestroyVTI(false);
    EXPECT_TRUE(vti.StopAllChannels());
}

} // namespace
