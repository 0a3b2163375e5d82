// A channel's end is placed once, on the analyzer's seconds: the first of its stop rule met and an
// analyzer's alarm. An alarm whose record comes after the end (read in the same late batch, or in
// a pass after the stop) is no end of the channel: the channel stops as its rule stops it, is not
// marked or offered for a re-test, and the alarm is named as what came after. An alarm whose own
// record met the rule, after seconds the link lost, leaves the rule's end by its second, with the
// volume its record shows. Flow and PCA, on an offscreen test guide window with a scripted access
// object, the records as a run that stood still or lost seconds at the link gets them.
#include "plugin/result/ChannelEnd.h"
#include "host/Standards.h"
#include "host/TestSetup.h"
#include "platform/messagebox/BeepRecorder.h"
#include "platform/messagebox/MessageBoxRecorder.h"
#include "plugin/config/ConfigFrame.h"
#include "plugin/element/CTestFlow.h"
#include "plugin/element/CTestPCA.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/interfaces/GuideViewFactory.h"
#include "plugin/result/AlarmStops.h"
#include "plugin/result/ChannelMarks.h"
#include "plugin/result/ResultFrame.h"
#include "tests/plugin/GuideFixture.h"
#include "tests/plugin/element/ElementTestSupport.h"
#include "tests/plugin/element/ScriptedAccess.h"

#include <optional>
#include <type_traits>

namespace {

using elementtest::ScriptedAccess;
using OrvexQuelo4::ChannelEnd;
using OrvexQuelo4::FTestGuide;
using OrvexQuelo4::StopSecond;

QString elapsed(int second) {
    return QStringLiteral("00:%1:%2")
        .arg(second / 60, 2, 10, QLatin1Char('0'))
        .arg(second % 60, 2, 10, QLatin1Char('0'));
}

// 120 ml/h: a thirtieth of a ml a second.
double volumeAt(int second) {
    return second / 30.0;
}

template <class Element> QString record(int second);
template <> QString record<CTestFlow>(int second) {
    return QStringLiteral("0|120.000|%1|m|%2|120;")
        .arg(QString::number(volumeAt(second), 'f', 2), elapsed(second));
}
template <> QString record<CTestPCA>(int second) {
    return QStringLiteral("0|120.000|%1|m|%2|^^0^^0|120|%3|%4|;")
        .arg(QString::number(volumeAt(second), 'f', 2), elapsed(second))
        .arg(second)
        .arg(volumeAt(second));
}
template <class Element> QString records(int from, int to) {
    QString text;
    for (int s = from; s <= to; ++s)
        text += record<Element>(s);
    return text;
}

// Rows that stop at 2 ml (second 60), or at a stop time of 50 s.
template <class Element> QString volumeRow();
template <> QString volumeRow<CTestFlow>() {
    return QStringLiteral("120#2#0#00:00:00");
}
template <> QString volumeRow<CTestPCA>() {
    return QStringLiteral("0#120#00:10#2#1#0#0#00:00:00");
}
template <class Element> QString timeRow();
template <> QString timeRow<CTestFlow>() {
    return QStringLiteral("120#0#1#00:00:50");
}
template <> QString timeRow<CTestPCA>() {
    return QStringLiteral("0#120#00:10#0#1#0#1#00:00:50");
}
template <class Element> const char* volumeCode() {
    return std::is_same_v<Element, CTestFlow> ? "VOL" : "MEBTV";
}

// One pass of channel 1: its records, the seconds the link lost before the next record (or the
// alarm's), and the alarm that came after its records.
struct Pass {
    int from = 0, to = -1;                   // records of these seconds (none when to < from)
    std::optional<std::pair<int, int>> lost; // seconds lost at the link before what follows
    int alarm = -1;                          // an air bubble's record at this second; -1 none
};

struct EndCase {
    const char* name;
    bool timed; // the row stops at its time (50 s), else at its volume (2 ml, second 60)
    std::vector<Pass> passes;
    ChannelEnd::How how;
    int second;
    bool inLost;
    int alarmAfter; // the second of an alarm after the end; -1 none
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<EndCase>& endCases() {
    using H = ChannelEnd::How;
    static const std::vector<EndCase> cases{
        // The program stood still across the volume stop (records kept at the link) and the
        // bubble came after it: one batch holds both.
        {"bubble after the volume in the late batch",
         false,
         {{1, 30, {}, -1}, {31, 65, {}, 66}},
         H::Volume,
         60,
         false,
         66},
        {"bubble after the stop time in the late batch",
         true,
         {{1, 30, {}, -1}, {31, 55, {}, 56}},
         H::Time,
         50,
         false,
         56},
        // Read on time: the stop has acted, and the analyzer's bubble of the next second came
        // before the stop reached it.
        {"bubble in the pass after the stop", false, {{1, 60, {}, -1}, {61, 60, {}, 61}}, H::Volume, 60, false, 61},
        // The bubble before the rule's second is the end.
        {"bubble before the volume", false, {{1, 30, {}, -1}, {31, 50, {}, 51}}, H::Bubble, 51, false, -1},
        // Past what the link keeps: the volume met in lost seconds, the bubble after them.
        {"volume met in lost seconds, then a bubble",
         false,
         {{1, 30, {}, -1}, {60, 63, {{31, 59}}, 64}},
         H::Volume,
         60,
         true,
         64},
        // The bubble's line among the dropped ones: its own record shows the volume was met.
        {"bubble's record past the volume after lost seconds",
         false,
         {{1, 30, {}, -1}, {31, 30, {{31, 65}}, 66}},
         H::Volume,
         66,
         true,
         66},
        {"bubble's record past the stop time after lost seconds",
         true,
         {{1, 30, {}, -1}, {31, 30, {{31, 55}}, 56}},
         H::Time,
         56,
         true,
         56},
        // Its record short of the volume: the bubble is the end.
        {"bubble's record short of the volume after lost seconds",
         false,
         {{1, 30, {}, -1}, {31, 30, {{31, 45}}, 46}},
         H::Bubble,
         46,
         false,
         -1},
    };
    return cases;
}

// What a case left of channel 1.
struct Outcome {
    ChannelEnd end;
    QString caption;
    bool alarmStopped = false;
    QStringList notes;
    QString volume;
    bool retestOffered = false;
    QStringList calls;
};

class ChannelEndRun : public elementtest::ElementTest, public ::testing::WithParamInterface<EndCase> {
protected:
    void TearDown() override {
        orvex::msgbox::setHandler(nullptr);
        OrvexQuelo4::setGuideViewFactory(nullptr);
        ElementTest::TearDown();
    }

    // Channel 1 runs the case; channel 2 runs on, so that the run outlives channel 1's stop.
    template <class Element> Outcome run(const EndCase& c) {
        elementtest::freshRunState();
        vti::VtiGlobals::resetForTest();
        guidetest::callLog().clear();
        OrvexQuelo4::setGuideViewFactory(std::make_shared<guidetest::RecordingFactory>());
        auto element = std::make_shared<elementtest::ScriptedElement<Element>>();
        const long type = std::is_same_v<Element, CTestFlow> ? 100 : 400;
        element->Initialize(QStringLiteral("Quelo4"), type, type);
        auto setup = std::make_shared<orvex::TestSetup>();
        setup->setSelectedStandards(std::make_shared<orvex::Standards>());
        auto access = std::make_shared<ScriptedAccess>();
        const auto config = std::dynamic_pointer_cast<OrvexQuelo4::ConfigFrame>(element->Configuration());
        const QString row = c.timed ? timeRow<Element>() : volumeRow<Element>();
        config->setChannelSelect(2);
        config->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf({row, row}));
        auto run = access->addRun(1, 1);
        auto other = access->addRun(2, 2);
        Outcome o;
        elementtest::performWithin(
            *element, setup,
            [&](FTestGuide& w) {
                element->useAccess(access);
                w.StartTest(false);
                for (const Pass& p : c.passes) {
                    const bool any = p.to >= p.from;
                    ScriptedAccess::deliver(run, any ? records<Element>(p.from, p.to) : QString());
                    run->setDataUpdated(any);
                    if (p.lost) {
                        run->gaps().noteLinkLoss(int64_t(p.lost->first) * 256, int64_t(p.lost->second) * 256);
                        run->gaps().record(int64_t(any ? p.from : p.alarm) * 256);
                    }
                    if (p.alarm >= 0) {
                        // As the decoder reads an alarm's record: flagged, its second and volume
                        // kept, the record itself not decoded.
                        run->setBubbleDetected(true);
                        run->setDataUpdated(true);
                        run->setAlarm('b', p.alarm, volumeAt(p.alarm));
                        run->closeAlarmPass();
                    }
                    ScriptedAccess::deliver(other, record<Element>(40));
                    access->queuePass(QStringLiteral("1,2,"));
                    emit w.ResultTimerTick();
                }
                const auto result = element->result();
                const auto store = result->ReturnChannelDataFMKey(QStringLiteral("CHNAME1"));
                ASSERT_TRUE(store);
                o.end = ChannelEnd::of(*store);
                o.caption = OrvexQuelo4::ChannelMarks::header(*store)->DescriptionText();
                o.alarmStopped = OrvexQuelo4::AlarmStops::stopped(*result, *store);
                o.notes = result->LateStopNotes();
                for (const auto& m : store->MeasurementColl())
                    if (m->Key().startsWith(QLatin1String(volumeCode<Element>()) + QLatin1Char('1')))
                        o.volume = m->StoredValue().toString();
                o.retestOffered =
                    OrvexQuelo4::MUtils::mcolChannelInfo && OrvexQuelo4::MUtils::mcolChannelInfo->Count() > 0;
                o.calls = access->calls;
            },
            2);
        return o;
    }

    // The notices and beeps of the stops, answered as a person would.
    orvex::msgbox::MessageBoxRecorder boxes;
    orvex::BeepRecorder beeps;

    static void check(const EndCase& c, const Outcome& o) {
        EXPECT_EQ(o.end.how, c.how);
        EXPECT_EQ(o.end.second, c.second);
        EXPECT_EQ(o.end.inLostSeconds, c.inLost);
        const bool byAlarm = c.how == ChannelEnd::How::Bubble;
        // Marked, failed and offered for a re-test only where the alarm ended the channel.
        EXPECT_EQ(o.caption.contains(QStringLiteral(" (b)")), byAlarm) << o.caption.toStdString();
        EXPECT_EQ(o.alarmStopped, byAlarm);
        EXPECT_EQ(o.retestOffered, byAlarm);
        EXPECT_EQ(o.calls.contains(QStringLiteral("StopErrorChannel(1)")), byAlarm)
            << o.calls.join(' ').toStdString();
        EXPECT_EQ(o.calls.contains(QStringLiteral("StopTestOnCondition(1,1)")), !byAlarm)
            << o.calls.join(' ').toStdString();
        // The alarm after the end is kept, and named so.
        EXPECT_EQ(o.end.alarmAfterSecond, c.alarmAfter);
        EXPECT_EQ(o.end.alarmAfter, c.alarmAfter >= 0 ? StopSecond::Bubble : StopSecond::None);
        const QString after = QStringLiteral("channel 1 reported an air bubble in second %1 (%2), ")
                                  .arg(c.alarmAfter)
                                  .arg(elapsed(c.alarmAfter));
        EXPECT_EQ(o.notes.filter(after).size(), c.alarmAfter >= 0 ? 1 : 0)
            << o.notes.join('\n').toStdString();
        // The rule met by the alarm's own record: the volume at the end is what that record shows.
        if (c.alarmAfter == c.second && !c.timed) {
            EXPECT_EQ(o.volume, QString::number(volumeAt(c.second), 'f', 2));
        }
    }
};

TEST_P(ChannelEndRun, IsPlacedOnceOnTheAnalyzersSecondsInFlow) {
    check(GetParam(), run<CTestFlow>(GetParam()));
}

TEST_P(ChannelEndRun, IsPlacedOnceOnTheAnalyzersSecondsInPca) {
    check(GetParam(), run<CTestPCA>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(ChannelEnd, ChannelEndRun, ::testing::ValuesIn(endCases()), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

} // namespace
