// PCA runs of `orvex run` on one simulated pump each: records that trail their second's end at the
// lockout's end, boluses after seconds without flow or late in the lockout, and demands to every
// channel of a run.
#include "OrvexPcaPump.h"
#include "tests/support/ReportText.h"
#include "tests/support/WidgetAppEnvironment.h"

#include <QRegularExpression>
#include <iostream>

namespace {

// An analyzer whose records trail their second's end by 0.6 s, a lockout that ends with the
// second of 74 s and a pump that ignores the demand the run gives at 74 s. The run gives it once
// it has the record of 73 s, at 73.6 s or later: the pump takes it in in second 74 (inside the
// lockout: passed, rightly) or, given after 74.0 s, in second 75 (outside: not answered). What the
// link has at the write is the channel's newest record and when it came; a record that trails
// its second's end by the same delay every second shows no trail against the others, so a
// demand in the first 0.6 s of a second is named one second early: given between 74.0 and 74.6 s
// it is named 74 s and passes as inside the lockout. That is the limit of one-second records the
// guide names; given later, it is named at the pump's second. At this clock the case judges by
// what the pump took in and the run named, not by where in the second the demand came.
class TrailingRecordsPump : public PcaPump {};

TEST_F(TrailingRecordsPump, ADemandAtTheLockoutsEnd) {
    startPump({"--pca-basal-rate", "10", "--pca-bolus-volume", "2", "--pca-pause", "90", "--record-delay", "600",
               "--noise", "0"},
              5);
    const int com = comPorts().value(0);
    const auto ran = run("0#10#00:31#50#2#0#1#00:01:30", {"20", "74"});
    QList<int> taken;
    for (const QString& second :
         simulator().channelInfo(com, 1).section(QStringLiteral("demands="), 1).section(u' ', 0, 0).split(
             u',', Qt::SkipEmptyParts))
        taken << second.toInt();
    const QList<double> wire = demandsOnTheWire(simulator(), com, 1);
    QStringList texts;
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (it.key().startsWith("DemandUnanswered") || it.key().startsWith("DemandInLockout"))
            texts << it.value()->Description();
    const std::string shown = ran.out.toStdString() + ran.err.toStdString() + "\n" +
                              texts.join('\n').toStdString() + "\n--- demands on the wire at " +
                              QString::number(wire.value(1, -1), 'f', 3).toStdString() + " s, taken in at " +
                              QString::number(taken.value(1, -1)).toStdString();
    ASSERT_EQ(taken.size(), 2) << shown;
    ASSERT_EQ(wire.size(), 2) << shown;
    ASSERT_EQ(texts.size(), 1) << shown;
    // The pump's second of the demand, and where in it the demand came (s).
    const int pump = taken.at(1);
    const double into = wire.at(1) - (pump - 1);
    static const QRegularExpression at(QStringLiteral("at 00:(\\d\\d):(\\d\\d)"));
    const auto m = at.match(texts.first());
    ASSERT_TRUE(m.hasMatch()) << shown;
    const int named = m.captured(1).toInt() * 60 + m.captured(2).toInt();
    // Never named before the second asked, and never after the pump's. Within that, which of
    // the pump's seconds the demand falls in and where is the machine's at this clock (a second
    // is 200 ms of wall time): a demand written inside the trail is named a second before the
    // pump's, and one that waited on a busy machine's bus may reach the pump later still.
    EXPECT_GE(named, 74) << shown;
    EXPECT_LE(named, pump) << shown;
    // The row judges the second it names: inside the lockout (the first demand's bolus and its 31 s
    // after it) or not answered.
    const bool inside = named - taken.at(0) <= 74 - 20;
    EXPECT_EQ(texts.first().contains("inside the lockout time"), inside) << shown;
    EXPECT_EQ(texts.first().contains("not answered: no flow rise after it"), !inside) << shown;
    std::cerr << "demand on the wire " << into << " s into the pump's second " << pump << ", named " << named
              << ": " << texts.first().toStdString() << "\n";
}

// Whole runs of `orvex run` whose boluses come after seconds without flow, or late in the lockout
// of the bolus before: read from the stored document as a lab reads them. Each case on a pump of
// its own; a correct pump and a wrong one for each rule.
struct IssueRun {
    const char* name;
    QStringList pump; // the simulator's options
    const char* row;
    QStringList demands;
    int listed;          // boluses listed
    double basal;        // the basal rate read
    double tolerance;
    bool lockoutFailed; // "Bolus detected in Lockout time"
    double scale = kScale;
    // Where the second demand meets the first bolus's lockout: the seconds from the pump's second
    // of the first demand to the lockout's last second. A clock faster than real time leaves less
    // than half a second of wall time to a demand two seconds from that edge, so the verdict
    // follows the seconds the pump took the demands in (0: the case is judged as asked).
    int lockoutsLastSecond = 0;
};

void PrintTo(const IssueRun& c, std::ostream* os) {
    *os << c.name;
}

class PcaRuns : public PcaPump, public ::testing::WithParamInterface<IssueRun> {
protected:
    static void SetUpTestSuite() {}
};

TEST_P(PcaRuns, BolusesAndLockoutAsDelivered) {
    const IssueRun& c = GetParam();
    startPump(c.pump + QStringList{"--noise", "0"}, c.scale);
    const auto ran = run(c.row, c.demands);
    // The seconds in which the pump took the demands in, for a verdict the machine's load turned.
    const QString taken =
        simulator().channelInfo(comPorts().value(0), 1).section(QStringLiteral("demands="), 1).section(u' ', 0, 0);
    const std::string shown = ran.out.toStdString() + ran.err.toStdString() + "\n" +
                              rows.keys().join(' ').toStdString() + "\n--- demands taken in at " +
                              taken.toStdString();
    int listed = 0;
    while (findRow(rows, "MEB-V", 1, listed + 1))
        ++listed;
    EXPECT_EQ(listed, c.listed) << shown;
    bool lockoutFailed = c.lockoutFailed;
    if (c.lockoutsLastSecond > 0) {
        const QStringList seconds = taken.split(u',', Qt::SkipEmptyParts);
        ASSERT_EQ(seconds.size(), 2) << shown;
        lockoutFailed = seconds.at(1).toInt() - seconds.at(0).toInt() <= c.lockoutsLastSecond;
        std::cerr << c.name << ": demands taken in at " << taken.toStdString() << " s, "
                  << (lockoutFailed ? "inside" : "after") << " the lockout\n";
    }
    if (!lockoutFailed) {
        EXPECT_NEAR(value("MEBFR"), c.basal, c.tolerance) << shown;
    }
    EXPECT_EQ(rows.contains("BolusLock1"), lockoutFailed) << shown;
    // Each demand gave its bolus, the one the stop cut short in its first seconds too.
    EXPECT_FALSE(ran.out.contains("no bolus was found after")) << shown;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Pumps, PcaRuns,
    ::testing::Values(
        // No basal flow, 2 ml at 400 ml/h: listed none, and read 80.00 ml/h. The second demand
        // comes well clear of the lockout's end (about 98 s): these cases read the basal flow.
        IssueRun{"NoBasalFlow", {"--pca-basal-rate", "0", "--pca-bolus-volume", "2", "--pca-bolus-rate", "400"},
                 "0#0#01:00#50#2#0#1#00:03:00", {"20", "110"}, 2, 0, 0.001, false},
        IssueRun{"BasalFlowOnANoBasalRow", {"--pca-basal-rate", "2", "--pca-bolus-volume", "2", "--pca-bolus-rate", "400"},
                 "0#0#01:00#50#2#0#1#00:03:00", {"20", "110"}, 2, 2 * 138.0 / 144, 0.05, false},
        // 0.05 ml on no basal flow: none found, 4.00 ml/h.
        IssueRun{"SmallBolusesWithoutBasalFlow", {"--pca-basal-rate", "0", "--pca-bolus-volume", "0.05"},
                 "0#0#00:05#20#0.05#0#1#00:02:30", {"20", "50", "80", "110"}, 4, 0, 0.001, false},
        // The total volume ends the channel about 2 s into its second bolus: it is listed under
        // way, and its seconds are no basal flow (unlisted, it read 14.30 ml/h and failed).
        IssueRun{"StopInABolusFirstSeconds", {"--pca-basal-rate", "10", "--pca-bolus-volume", "2"},
                 "0#10#01:00#2.45#2#0#0#00:00:00", {"30", "150"}, 2, 10, 0.6, false},
        // 2 ml at 300 ml/h on 10 ml/h, pausing 3 s: the second demanded 28 s after the first
        // ended passed a lockout of 00:30. It stops the channel, and is listed as under way. Two
        // seconds inside the lockout's end: at scale 20 a loaded machine's tick a tenth of a
        // second late gave the demand outside it, where the pump rightly passed. The demanded two
        // seconds after the lockout's end: at 20, a first demand a tenth of a second late moves
        // the lockout's end onto the second one. At 5 a demand two seconds from the edge has half
        // a second of wall time, and a whole suite's load may take it: the verdict follows the
        // seconds the pump took the demands in (the lockout's last second 53 s after the first).
        IssueRun{"StartInsideTheLockout", {"--pca-basal-rate", "10", "--pca-bolus-volume", "2"},
                 "0#10#00:30#50#2#0#1#00:02:30", {"20", "72"}, 2, 10, 1, true, 5, 53},
        IssueRun{"StartAfterTheLockout", {"--pca-basal-rate", "10", "--pca-bolus-volume", "2"},
                 "0#10#00:30#50#2#0#1#00:02:30", {"20", "76"}, 2, 10 * 96.0 / 102, 0.1, false, 5, 53},
        // The same on a pump without basal flow: the total volume ends the channel 1.2 s into
        // its second bolus. The rise from the still flow after the bolus before was taken for
        // the basal flow resuming: no bolus was listed, the demand was named as unanswered and
        // the basal rate read 2.93 ml/h.
        IssueRun{"NoBasalFlowStopInABolusFirstSeconds",
                 {"--pca-basal-rate", "0", "--pca-bolus-volume", "1", "--pca-bolus-rate", "120"},
                 "0#0#01:00#1.04#1#0#0#00:00:00", {"10", "110"}, 2, 0, 0.001, false},
        IssueRun{"NoBasalFlowStopInABolusFirstSecondsAtScale5",
                 {"--pca-basal-rate", "0", "--pca-bolus-volume", "1", "--pca-bolus-rate", "120"},
                 "0#0#01:00#1.04#1#0#0#00:00:00", {"10", "110"}, 2, 0, 0.001, false, 5}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A short, fast bolus: 2 ml at 1,000 ml/h take 7.2 s, of which the last second of the analyzer
// holds 0.2 s. Read over every second it touched, each bolus read 885.75 to 900.00 ml/h, and a
// correct pump failed bolus-rate limits of 950 to 1,050. Each is read over its seconds wholly
// inside it: every bolus reads its rate, and the run passes.
class ShortFastBolusPump : public PcaPump {
protected:
    // A row's value, a bolus's rows keeping theirs as the result shows it ("1 000.02").
    double number(const char* code, int bolus = 0) const {
        const auto m = findRow(rows, QString::fromLatin1(code), 1, bolus);
        QString text = m ? m->Value().toString() : QString();
        text.removeIf([](QChar c) { return c.isSpace(); });
        bool ok = false;
        const double v = text.toDouble(&ok);
        return ok ? v : -1.0;
    }
};

TEST_F(ShortFastBolusPump, EachBolusReadsItsRateAndTheRunPasses) {
    startPump(
        {"--pca-basal-rate", "10", "--pca-bolus-volume", "2", "--pca-bolus-rate", "1000", "--noise", "0"});
    beforeRun = [](const QString& doc) { setLimits(doc, "MEBAVFR", 950, 1050); };
    const auto ran = run("0#10#00:10#50#2#0#1#00:04:00", {"30", "90", "150", "210"});
    const std::string shown =
        ran.out.toStdString() + ran.err.toStdString() + "\n" + rows.keys().join(' ').toStdString();
    EXPECT_EQ(ran.status, 0) << shown;
    EXPECT_TRUE(ran.out.contains("Passed")) << shown;
    int listed = 0;
    while (findRow(rows, "MEB-AVFR", 1, listed + 1)) {
        ++listed;
        EXPECT_NEAR(number("MEB-AVFR", listed), 1000, 0.5) << "bolus " << listed << "\n" << shown;
        EXPECT_NEAR(number("MEB-V", listed), 2, 0.001) << "bolus " << listed << "\n" << shown;
    }
    EXPECT_EQ(listed, 4) << shown;
    EXPECT_NEAR(number("MEBAVFR"), 1000, 0.5) << shown;
    std::cerr << "bolus rates:";
    for (int b = 1; b <= listed; ++b)
        std::cerr << ' ' << number("MEB-AVFR", b);
    std::cerr << ", average " << number("MEBAVFR") << ", basal " << value("MEBFR") << "\n";
}

// Bolus demands reach every channel of a run: the same seconds for each by default, and a
// channel's own with "--trigger N:SECONDS". Each channel lists a bolus for each demand it was
// given (1 ml at 300 ml/h, 12 s, a lockout of 10 s): before, only the lowest channel got any.
struct ChannelDemands {
    const char* name;
    QStringList options; // the run's --trigger options
    int boluses[2];      // listed for test channels 1 and 2
};

void PrintTo(const ChannelDemands& c, std::ostream* os) {
    *os << c.name;
}

class DemandsToEveryChannel : public PcaPump, public ::testing::WithParamInterface<ChannelDemands> {
protected:
    static void SetUpTestSuite() { startPump({"--pca-bolus-volume", "1", "--noise", "0"}); }
};

TEST_P(DemandsToEveryChannel, EachChannelTakesItsDemands) {
    const ChannelDemands& c = GetParam();
    const auto ran = run("0#10#00:10#50#1#0#1#00:03:00", {}, 2, c.options);
    const std::string shown =
        ran.out.toStdString() + ran.err.toStdString() + "\n" + rows.keys().join(' ').toStdString();
    EXPECT_EQ(ran.status, 0) << shown;
    for (int channel = 1; channel <= 2; ++channel) {
        int listed = 0;
        while (findRow(rows, "MEB-V", channel, listed + 1))
            ++listed;
        EXPECT_EQ(listed, c.boluses[channel - 1]) << "channel " << channel << "\n" << shown;
    }
    EXPECT_FALSE(ran.out.contains("not given")) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DemandsToEveryChannel,
    ::testing::Values(ChannelDemands{"TheSameSecondsForEach", {"--trigger", "30,150"}, {2, 2}},
                      ChannelDemands{"AChannelsOwnSeconds", {"--trigger", "30,150", "--trigger", "2:60"}, {2, 1}},
                      ChannelDemands{"OnlyTheSecondChannel", {"--trigger", "2:40,100"}, {0, 2}}),
    [](const auto& info) { return std::string(info.param.name); });


} // namespace
