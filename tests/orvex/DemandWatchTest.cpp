// Which bolus demands of a headless PCA run no bolus answered, from the demands given to each
// channel and the bolus starts that channel's records count as they come in.
#include "orvex/DemandWatch.h"

#include <gtest/gtest.h>

namespace {

using orvex::app::DemandWatch;
using orvex::app::RunAnswers;

// A look at the run: the demanded channel's newest record counts `starts` bolus starts (-1: a
// record without a bolus text); another channel, of a higher number, counts many.
std::vector<RunAnswers::Channel> look(int64_t starts) {
    RunAnswers::Channel demanded;
    demanded.testChannel = 1;
    demanded.data = starts < 0 ? QStringLiteral("0|0|0|m|00:00:00||0|0;")
                               : QStringLiteral("0|10.000|0.10|m|00:00:36|^^%1^^%1|10|36|0.1|;").arg(starts);
    RunAnswers::Channel other;
    other.testChannel = 2;
    other.data = QStringLiteral("0|10.000|0.10|m|00:00:36|^^9^^9|10|36|0.1|;");
    return {other, demanded};
}

TEST(DemandWatch, NamesEachDemandNoBolusStartAnswered) {
    struct Step {
        int given;      // a demand at this second, or -1
        int64_t starts; // else a look with this count
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        QList<int> unanswered;
    } cases[] = {
        {"EachAnswered", {{-1, 0}, {30, 0}, {-1, 0}, {-1, 1}, {120, 1}, {-1, 2}}, {}},
        {"NoneAnswered", {{-1, 0}, {30, 0}, {-1, 0}, {120, 0}, {-1, 0}, {200, 0}, {-1, 0}}, {30, 120, 200}},
        {"TheLastUnanswered", {{-1, 0}, {30, 0}, {-1, 1}, {120, 1}, {-1, 1}}, {120}},
        // A start counted only after the next demand was given answers the earlier one.
        {"StartCountedAfterTheNextDemand", {{-1, 0}, {30, 0}, {31, 0}, {-1, 1}}, {31}},
        // A start the bolus walk takes back answers nothing.
        {"StartTakenBack", {{-1, 0}, {30, 0}, {-1, 1}, {-1, 0}}, {30}},
        // A flow from the start counted before any demand answers none of the later ones.
        {"StartBeforeEveryDemand", {{-1, 1}, {30, 1}, {-1, 1}}, {30}},
        // Once the run is gone its looks have no count: the last one stands.
        {"RunGone", {{-1, 0}, {30, 0}, {-1, 1}, {-1, -1}}, {}},
    };
    for (const Case& c : cases) {
        DemandWatch watch;
        for (const Step& s : c.steps) {
            if (s.given >= 0)
                watch.given(1, s.given);
            else
                watch.seen(look(s.starts));
        }
        QList<int> seconds;
        for (const DemandWatch::Demand& d : watch.unanswered())
            seconds << d.second;
        EXPECT_EQ(seconds, c.unanswered) << c.name;
    }
}

// Each channel's starts answer its own demands only: a bolus of channel 2 answers no demand of
// channel 1, and a demand to channel 2 that its pump ignored is named with its channel.
TEST(DemandWatch, EachChannelsStartsAnswerItsOwnDemands) {
    const auto record = [](int starts) {
        return QStringLiteral("0|10.000|0.10|m|00:00:36|^^%1^^%1|10|36|0.1|;").arg(starts);
    };
    const auto look = [&](int first, int second) {
        RunAnswers::Channel one, two;
        one.testChannel = 1;
        one.data = record(first);
        two.testChannel = 2;
        two.data = record(second);
        return std::vector<RunAnswers::Channel>{one, two};
    };
    DemandWatch watch;
    watch.seen(look(0, 0));
    watch.given(1, 30);
    watch.given(2, 30);
    watch.seen(look(0, 1));
    watch.given(1, 150);
    watch.given(2, 150);
    watch.seen(look(1, 1));
    EXPECT_EQ(watch.unanswered(), (std::vector<DemandWatch::Demand>{{1, 150}, {2, 150}}));
    EXPECT_EQ(watch.channelsDemanded(), 2);
}

TEST(DemandWatch, BolusStartsOfTheLastRecord) {
    EXPECT_EQ(DemandWatch::bolusStarts(QStringLiteral("0|1|1|m|00:00:01|^^1^^0|1|1|1|;0|1|1|m|00:00:02|"
                                                      "1@2@18@400##^^2^^1^^2@0.5@5@360|1|2|2|1;")),
              2);
    EXPECT_EQ(DemandWatch::bolusStarts(QString()), -1);
    EXPECT_EQ(DemandWatch::bolusStarts(QStringLiteral("0|0|0|m|00:00:00||0|0;")), -1);
}

} // namespace
