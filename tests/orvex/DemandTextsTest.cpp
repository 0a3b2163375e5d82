// The texts a headless PCA run says of its bolus demands before and after the run: the stop-time
// warning as the run acts (a demand at the stop time's own second is given), why a demand never
// given was not, and the channels a CHANNEL:SECONDS list leaves without a demand.
#include "orvex/BolusDemands.h"

#include <gtest/gtest.h>

namespace {

using orvex::app::BolusDemands;

// A PCA row that stops its channel at 00:03:00 (180 s).
const QString kStopsAt180 = QStringLiteral("0#10#01:00#40#5#0#1#00:03:00");

TEST(DemandTexts, TheStopTimeWarningNamesOnlyDemandsTheRunWillNotGive) {
    const struct {
        const char* name;
        QString row;
        std::vector<int> seconds;
        const char* warning;
    } cases[] = {
        // Second 180 ends with the record that stops the channel: a demand aimed into it reaches
        // the pump before that record, and is given.
        {"at the stop time", kStopsAt180, {20, 179, 180}, ""},
        {"one after it",
         kStopsAt180,
         {20, 181},
         "--trigger: the bolus demand at 181 s comes after test channel 2 has stopped (its row stops it at "
         "00:03:00, 180 s): it is not given"},
        {"several after it",
         kStopsAt180,
         {180, 200, 5000},
         "--trigger: the bolus demands at 200, 5000 s come after test channel 2 has stopped (its row stops "
         "it "
         "at 00:03:00, 180 s): they are not given"},
        {"no stop time", QStringLiteral("0#10#01:00#40#5#0#0#00:03:00"), {5000}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BolusDemands::afterStopTime(c.row, c.seconds, 2).toStdString(), std::string(c.warning))
            << c.name;
}

TEST(DemandTexts, EveryDemandNotGivenSaysWhy) {
    using L = BolusDemands::Left;
    const struct {
        L left;
        const char* why;
    } cases[] = {
        {{L::ChannelEnded, 1, QStringLiteral("volume reached")},
         "channel 1 had ended before its second came (volume reached)"},
        {{L::ChannelEnded, 3, QString()}, "channel 3 had ended before its second came"},
        {{L::Signal, 1, QStringLiteral("SIGINT")}, "the run was stopped by SIGINT before its second came"},
        {{L::Lost, 2, QString()}, "channel 2 was lost before its second came"},
        {{L::BrokenOff, 1, QString()}, "the run was broken off before its second came"},
        {{L::RunEnded, 1, QString()}, "the run had ended before its second came"},
        {{L::NotStarted, 1, QString()}, "the run did not start"},
        {{L::EndedMeanwhile, 1, QStringLiteral("its stop time, 00:02:00"), 120},
         "the channel's run ended in second 120 (its stop time, 00:02:00) before the run could give it: the "
         "run fell behind, and its second had passed"},
        {{L::EndedMeanwhile, 2, QStringLiteral("volume reached")},
         "the channel's run had ended (volume reached) before the run could give it: the run fell behind, "
         "and its second had passed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BolusDemands::notGivenWhy(c.left).toStdString(), std::string(c.why));
}

TEST(DemandTexts, AChannelListThatLeavesARunChannelWithoutDemandsSaysSo) {
    const struct {
        std::vector<int> run;
        std::vector<int> demanded;
        const char* warning;
    } cases[] = {
        {{1, 2},
         {1},
         "--trigger gives test channel 2 no bolus demand: only test channel 1 has demands of its own "
         "(--trigger CHANNEL:SECONDS for each channel, or --trigger SECONDS for every channel)"},
        {{1, 2, 3, 4},
         {2, 3},
         "--trigger gives test channels 1 and 4 no bolus demand: only test channels 2 and 3 have demands of "
         "their own"},
        {{1, 2}, {1, 2}, ""},
        // Demands for every channel: none is left without.
        {{1, 2}, {}, ""},
    };
    for (const auto& c : cases) {
        const QString warning = BolusDemands::channelsWithout(c.run, c.demanded);
        if (*c.warning == '\0')
            EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
        else
            EXPECT_TRUE(warning.startsWith(QString::fromUtf8(c.warning))) << warning.toStdString();
    }
}

} // namespace
