// Bolus demands of `orvex run --trigger` against analyzers whose clocks run 2 % slower or faster
// than ours, over minutes of a run at a clock twenty times ours, and demands of four channels in
// one second: each must reach the pump no earlier than the second asked, and the run must name it
// in the second the pump took it in.
//
// At that pace a second is 50 ms of real time, so no case judges by the wall clock: each asks
// the analyzer which second it took every demand in (the simulator's `demands=`). A demand taken
// in before the second asked is a fault whatever the machine's load (a press can come late under
// load, never early): the case fails at once, as it does on a demand named in another second
// than the analyzer took it in. A demand taken in after it is what a loaded machine does to a
// press aimed tens of ms from the second's end, and the run names it so. Every case's demands lie
// well clear of the lockout before them (3 s, 14 s for the four channels), so the pump's verdict
// stands either way and the case judges the reckoning and the naming. Whether four presses fit in
// one second of 50 ms is the machine's: the guide's pace for that is real time, and the figures of
// a quiet machine are measured, not asked of the suite.
#include "OrvexPcaPump.h"
#include "tests/support/WidgetAppEnvironment.h"

#include <QRegularExpression>
#include <iostream>

namespace {

// The demands as the analyzer took them in and as the run named them, by channel.
struct Taken {
    QMap<int, QList<int>> byAnalyzer;
    QMap<int, QList<int>> named; // "given in second N", in the order of the lines
    QMap<int, QList<int>> asked; // the seconds those lines name as asked
};

Taken takenIn(orvex::test::SimulatorFixture& simulator, int com, int channels, const QString& out) {
    Taken t;
    for (int k = 1; k <= channels; ++k)
        for (const QString& s : simulator.channelInfo(com, k)
                                    .section(QStringLiteral("demands="), 1)
                                    .section(u' ', 0, 0)
                                    .split(u',', Qt::SkipEmptyParts))
            t.byAnalyzer[k] << s.toInt();
    static const QRegularExpression line(
        QStringLiteral("demand for (\\d+) s(?: to channel (\\d+))?: given in second (\\d+)"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto m = line.globalMatch(out); m.hasNext();) {
        const auto match = m.next();
        const int channel = match.captured(2).isEmpty() ? 1 : match.captured(2).toInt();
        t.asked[channel] << match.captured(1).toInt();
        t.named[channel] << match.captured(3).toInt();
    }
    return t;
}

struct ClockRun {
    const char* name;
    double clockRate;     // the analyzer's seconds to one of ours
    int channels;         // channels of the one analyzer, all with the same demands
    QList<int> demands;   // seconds of each channel's run
    const char* stopTime; // the row's
    int tries;            // runs while one had a demand late: 1 takes a late demand
};

void PrintTo(const ClockRun& c, std::ostream* os) {
    *os << c.name;
}

class DemandsOnTheAnalyzersClock : public PcaPump, public ::testing::WithParamInterface<ClockRun> {};

TEST_P(DemandsOnTheAnalyzersClock, ReachThePumpInTheSecondAskedAndAreNamedSo) {
    const ClockRun& c = GetParam();
    std::string tries;
    for (int attempt = 1; attempt <= c.tries; ++attempt) {
        // A pump that answers every demand: a bolus of 0.5 ml at 300 ml/h (6 s), a pause of 3 s.
        // The row's lockout of 10 s ends 16 s after a demand's second.
        startPump({"--pca-basal-rate", "10", "--pca-bolus-volume", "0.5", "--pca-pause", "3", "--noise", "0",
                   "--clock-rate", QString::number(c.clockRate)},
                  20);
        QStringList seconds;
        for (int s : c.demands)
            seconds << QString::number(s);
        QDir(dir.filePath("out")).removeRecursively();
        const auto ran = run(QStringLiteral("0#10#00:10#50#0.5#0#1#") + c.stopTime, seconds, c.channels);
        const int com = comPorts().value(0);
        const Taken t = takenIn(simulator(), com, c.channels, ran.out);
        std::string shown = ran.out.toStdString() + ran.err.toStdString();
        for (int k = 1; k <= c.channels; ++k) {
            shown += "\n--- channel " + std::to_string(k) + ": " + simulator().channelInfo(com, k).toStdString() +
                     "\n    demands on the wire at";
            for (double at : demandsOnTheWire(simulator(), com, k))
                shown += " " + QString::number(at, 'f', 3).toStdString() + " s";
        }
        keepForReview(dir.filePath("out"), QStringLiteral("demand-clock-") + QString::fromLatin1(c.name));
        // What each try's analyzer took, for whoever reads the log.
        std::cout << "try " << attempt << ":";
        for (int k = 1; k <= c.channels; ++k) {
            std::cout << " channel " << k << " took the demands in at";
            for (int taken : t.byAnalyzer.value(k))
                std::cout << ' ' << taken;
            std::cout << ';';
        }
        std::cout << std::endl;
        bool late = false;
        for (int k = 1; k <= c.channels; ++k) {
            SCOPED_TRACE("channel " + std::to_string(k) + ", try " + std::to_string(attempt));
            const QList<int>& taken = t.byAnalyzer.value(k);
            ASSERT_EQ(taken.size(), c.demands.size()) << shown;
            for (qsizetype i = 0; i < taken.size(); ++i) {
                // Never before the second asked: the run's reckoning of the analyzer's clock ran ahead.
                ASSERT_GE(taken.at(i), c.demands.at(i)) << "demand " << i + 1 << "\n" << shown;
                late = late || taken.at(i) > c.demands.at(i);
            }
            ASSERT_EQ(t.asked.value(k), c.demands) << shown;
        }
        // Each named in the second the analyzer took it in. A press the load made late may reach
        // the analyzer in the first ms of a second, before the link has the record that ends the
        // one before: such a one is named a second early (the limit of one-second records).
        for (int k = 1; k <= c.channels; ++k)
            for (qsizetype i = 0; i < c.demands.size(); ++i) {
                const int taken = t.byAnalyzer.value(k).at(i);
                const int named = t.named.value(k).value(i);
                if (late && named == taken - 1 && taken > c.demands.at(i)) continue;
                EXPECT_EQ(named, taken) << "channel " << k << ", demand " << i + 1 << ", try " << attempt << "\n"
                                        << shown;
            }
        if (!late || c.tries == 1) {
            // The pump is correct and every demand came where asked, or late enough to be
            // outside the lockout still: it passes.
            EXPECT_EQ(ran.status, 0) << shown;
            for (int k = 1; k <= c.channels; ++k)
                EXPECT_FALSE(rows.contains(QStringLiteral("BolusLock%1").arg(k))) << shown;
            return;
        }
        tries += "try " + std::to_string(attempt) + " had a demand late:\n" + shown + "\n";
    }
    FAIL() << "every try had a demand taken in after the second asked\n" << tries;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, DemandsOnTheAnalyzersClock,
    ::testing::Values(
        // Seven minutes of an analyzer clock 2 % slow or fast: a reckoning that kept its soonest
        // record for the run ran 3 to 8 s ahead of the slow one by the later demands, each 3 s
        // after the lockout of the one before, and a correct pump failed on a bolus in it.
        ClockRun{"TwoPercentSlow", 0.98, 1, {30, 49, 150, 169, 300, 319, 390, 409}, "00:07:00", 1},
        ClockRun{"TwoPercentFast", 1.02, 1, {30, 49, 150, 169, 300, 319, 390, 409}, "00:07:00", 1},
        // Four channels of one analyzer with demands in the same seconds.
        ClockRun{"FourChannelsInOneSecond", 1.0, 4, {10, 40, 70}, "00:01:30", 1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
