// A generated table of whole runs of the simulated pump where a channel's end meets a run that
// reads late or loses seconds. For each test type, every order of the events that end or split a
// channel (its stop rule met, an air bubble, the Dual Flow change of rate, the run's stop) meets
// every placement of a standstill the link kept the records of and of a span of seconds it
// dropped (before the first event, across each event, across two neighbouring events), with
// limits on every figure, on every figure but one, and on none, for a right pump and for pumps
// wrong in one figure. A span after the last event meets a channel that has ended: the same run
// as none, so none is made.
//
// Its rules, whatever the placement:
// - a right pump is never Failed, unless an alarm ended its channel (an alarm is no pass);
// - a wrong pump is never Passed;
// - a run that lost no second before the channel's end has a verdict: every figure was measured;
// - a pump twice too fast whose end alone fell in lost seconds, after more measured seconds of its
//   phase than were lost, Fails: its rate fails wherever in them the end came;
// - no bolus demand reaches the pump after its channel's end.
//
// The limits of each figure are the right pump's own figures of the undisturbed run, ±5 %: a
// right pump passes them, the wrong pumps are off by far more.
//
// Among its rows are the runs that lab work found wanting: an air bubble reported after the
// volume was met, read late or among lost seconds (Flow VolumeThenAlarm_StoodStillAcrossSA_Right_*,
// VolumeThenAlarm_LostAcross*_Right_*, and the Dual Flow and PCA rows of the same order); a Dual
// Flow run whose lost seconds hold its change of rate and its end, its secondary volume limited
// (ChangeThenVolume_LostAcrossCS_Right_AllLimited); a secondary rate twice too fast whose end
// alone was lost (ChangeThenVolume_LostAcrossS_SecondaryTwiceTooFast_*); a PCA demand given after
// a total volume or an air bubble the run read late (PCA TotalVolume_StoodStillAcrossS_*,
// AlarmThenTotalVolume_StoodStillAcrossA_*).
#include "PumpRun.h"

#include "host/XmlDocument.h"
#include "tests/host/StoredXml.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <tuple>

using namespace resulttest;

namespace {

// A pump of the table: right, or wrong in one figure.
struct TablePump {
    const char* name;
    orvex::sim::SimOptions options;
    double parameter;
    const char* wrongIn = nullptr; // the figure's limit key; nullptr: the right pump
    bool twiceTooFast = false;     // its wrong figure is the rate of the channel's last phase, doubled
    double primaryVolume = 0;      // Dual Flow: where its change of rate comes (ml)
};

// An order of events: 'S' the channel's stop rule (volume or stop time), 'U' the run's stop,
// 'C' the change of rate, 'A' an air bubble, 'O' the over pressure. The alarm's second is
// worked out from the others: after the stop rule, before it, or inside a phase.
enum class AlarmPlace { None, AfterEnd, BeforeEnd, InSecondaryPhase, InPrimaryPhase };
struct TableOrder {
    const char* name;
    QString row;
    int seconds; // the run's stop
    std::vector<char> events;
    AlarmPlace alarm = AlarmPlace::None;
    char alarmLetter = 'b'; // "b" an air bubble, "a" an air lock
};

struct TableType {
    int type;
    const char* name;
    std::vector<TableOrder> orders;
    std::vector<TablePump> pumps;
    std::vector<const char*> figures; // the limit keys the table limits
    std::vector<int> demands = {};    // PCA: clock seconds; one more comes 8 s after the end
};

const std::vector<TableType>& tableTypes() {
    static const std::vector<TableType> types = {
        {100,
         "Flow",
         {
             // 120 ml/h: 2 ml in second 60.
             {"Volume", "120#2#0#00:00:00", 400, {'S'}},
             {"StopTime", "120#0#1#00:01:00", 400, {'S'}},
             {"VolumeThenAlarm", "120#2#0#00:00:00", 400, {'S', 'A'}, AlarmPlace::AfterEnd},
             {"VolumeThenAirLock", "120#2#0#00:00:00", 400, {'S', 'A'}, AlarmPlace::AfterEnd, 'a'},
             {"AlarmThenVolume", "120#2#0#00:00:00", 400, {'A', 'S'}, AlarmPlace::BeforeEnd},
             {"RunStop", "120#0#0#00:00:00", 60, {'U'}},
         },
         {
             {"Right", simulatedPump(), 120},
             {"TwiceTooFast", simulatedPump(), 240, "MAVGFR", true},
             {"HalfTooSlow", simulatedPump(), 60, "MAVGFR"},
         },
         {"MAVGFR", "VOL"}},
        {200,
         "Occlusion",
         {
             // 10 mmHg a second to the alarm at 600 mmHg: second 60.
             {"OverPressure", "100", 400, {'O'}},
         },
         {
             {"Right", occlusionPump(10, 600), 100},
             {"PeakTooHigh", occlusionPump(10, 900), 100, "PKPR"},
             {"PeakTooLow", occlusionPump(10, 300), 100, "PKPR"},
         },
         {"PKPR"}},
        {300,
         "DualFlow",
         {
             // 60 ml/h for 1 ml (the change in second 60), then 120 ml/h for 2 ml: second 120.
             {"ChangeThenVolume", "60#120#1#2#0#00:00:00", 600, {'C', 'S'}},
             {"ChangeThenStopTime", "60#120#1#2#1#00:01:40", 600, {'C', 'S'}},
             {"ChangeVolumeAlarm", "60#120#1#2#0#00:00:00", 600, {'C', 'S', 'A'}, AlarmPlace::AfterEnd},
             {"ChangeVolumeAirLock",
              "60#120#1#2#0#00:00:00",
              600,
              {'C', 'S', 'A'},
              AlarmPlace::AfterEnd,
              'a'},
             {"ChangeAlarmVolume",
              "60#120#1#2#0#00:00:00",
              600,
              {'C', 'A', 'S'},
              AlarmPlace::InSecondaryPhase},
             {"AlarmChangeVolume", "60#120#1#2#0#00:00:00", 600, {'A', 'C', 'S'}, AlarmPlace::InPrimaryPhase},
         },
         {
             {"Right", dualPump(1, 120), 60, nullptr, false, 1},
             {"PrimaryTwiceTooFast", dualPump(1, 120), 120, "DPFR", false, 1},
             {"SecondaryTwiceTooFast", dualPump(1, 240), 60, "DSFR", true, 1},
             {"SecondaryHalfTooSlow", dualPump(1, 60), 60, "DSFR", false, 1},
             {"PrimaryVolumeTooLarge", dualPump(1.5, 120), 60, "DPVOL", false, 1.5},
         },
         {"DPFR", "DSFR", "DPVOL", "DSVOL"}},
        {400,
         "PCA",
         {
             // A basal 60 ml/h, boluses of 0.5 ml demanded in seconds 10 and 45, a total of 2 ml.
             {"TotalVolume", "0#60#00:20#2#0.5#0#0#00:00:00", 400, {'S'}},
             {"TotalVolumeThenAlarm", "0#60#00:20#2#0.5#0#0#00:00:00", 400, {'S', 'A'}, AlarmPlace::AfterEnd},
             {"TotalVolumeThenAirLock",
              "0#60#00:20#2#0.5#0#0#00:00:00",
              400,
              {'S', 'A'},
              AlarmPlace::AfterEnd,
              'a'},
             {"AlarmThenTotalVolume",
              "0#60#00:20#2#0.5#0#0#00:00:00",
              400,
              {'A', 'S'},
              AlarmPlace::BeforeEnd},
             {"StopTime", "0#60#00:20#0#0.5#0#1#00:01:20", 400, {'S'}},
             {"RunStop", "0#60#00:20#0#0.5#0#0#00:00:00", 80, {'U'}},
         },
         {
             {"Right", pcaPump(60, 0.5), 0},
             {"BasalTwiceTooFast", pcaPump(120, 0.5), 0, "MEBFR"},
             {"BolusTwiceTooLarge", pcaPump(60, 1.0), 0, "MEBV"},
         },
         {"MEBFR", "MEBTV", "MEBV"},
         {10, 45}},
    };
    return types;
}

enum class Disturbance { None, Standstill, Lost };
enum class Place { Before, Across, AcrossTwo };

// Limits: on every figure, on every figure but one, on none, or on the wrong pump's own alone.
struct LimitSet {
    enum Kind { All, AllBut, None, OwnAlone } kind = All;
    int figure = 0; // AllBut
};

struct TableRow {
    size_t type, order, pump;
    Disturbance disturbance;
    Place place;
    int event; // Across: the event; AcrossTwo: the first of the two
    LimitSet limits;
    std::string name;
};

void PrintTo(const TableRow& r, std::ostream* os) {
    *os << r.name;
}

std::vector<TableRow> rowsOf(size_t typeIndex) {
    const TableType& t = tableTypes()[typeIndex];
    std::vector<TableRow> rows;
    for (size_t o = 0; o < t.orders.size(); ++o) {
        const TableOrder& order = t.orders[o];
        const int k = static_cast<int>(order.events.size());
        std::vector<std::tuple<Disturbance, Place, int, std::string>> places = {
            {Disturbance::None, Place::Before, 0, "OnTime"}};
        for (const auto& [d, dn] :
             {std::pair{Disturbance::Standstill, "StoodStill"}, std::pair{Disturbance::Lost, "Lost"}}) {
            places.emplace_back(d, Place::Before, 0, std::string(dn) + "Before");
            for (int e = 0; e < k; ++e)
                places.emplace_back(d, Place::Across, e, std::string(dn) + "Across" + order.events[e]);
            for (int e = 0; e + 1 < k; ++e)
                places.emplace_back(d, Place::AcrossTwo, e,
                                    std::string(dn) + "Across" + order.events[e] + order.events[e + 1]);
        }
        for (size_t p = 0; p < t.pumps.size(); ++p) {
            const TablePump& pump = t.pumps[p];
            std::vector<std::pair<LimitSet, std::string>> sets = {{{LimitSet::All}, "AllLimited"}};
            if (!pump.wrongIn) {
                for (size_t f = 0; f < t.figures.size() && t.figures.size() > 1; ++f)
                    sets.push_back(
                        {{LimitSet::AllBut, static_cast<int>(f)}, std::string("AllBut") + t.figures[f]});
                sets.push_back({{LimitSet::None}, "NoneLimited"});
            } else if (t.figures.size() > 1) {
                sets.push_back({{LimitSet::OwnAlone}, std::string("Only") + pump.wrongIn});
            }
            for (const auto& [d, place, event, placeName] : places)
                for (const auto& [set, setName] : sets)
                    rows.push_back(
                        {typeIndex, o, p, d, place, event, set,
                         std::string(order.name) + "_" + placeName + "_" + pump.name + "_" + setName});
        }
    }
    return rows;
}

// What a pump does in an order, undisturbed: the seconds of its events, and its figures.
struct Undisturbed {
    std::vector<int> events;
    std::map<QString, double> figures; // by limit key
};

TablePump pumpOf(const TableRow& r) {
    return tableTypes()[r.type].pumps[r.pump];
}

PumpPlan planOf(const TableType& t, const TableOrder& order, const TablePump& pump) {
    PumpPlan plan;
    plan.type = t.type;
    plan.row = order.row;
    plan.pump = pump.options;
    plan.parameter = pump.parameter;
    plan.seconds = order.seconds;
    plan.demands = t.demands;
    return plan;
}

double figureValue(const PumpRunOutcome& o, const char* key) {
    const auto m = row(o.store, QString::fromLatin1(key) + QStringLiteral("1A"));
    return m ? m->StoredValue().toString().replace(u',', u'.').toDouble() : 0;
}

const Undisturbed& undisturbed(size_t type, size_t order, size_t pump) {
    static std::map<std::tuple<size_t, size_t, size_t>, Undisturbed> known;
    const auto key = std::tuple{type, order, pump};
    if (const auto it = known.find(key); it != known.end()) return it->second;
    const TableType& t = tableTypes()[type];
    const TableOrder& o = t.orders[order];
    const TablePump& p = t.pumps[pump];
    const PumpRunOutcome ran = runThePump(planOf(t, o, p));
    Undisturbed u;
    const int end = ran.endSecond;
    const int change = static_cast<int>(std::lround(p.primaryVolume / std::max(1.0, p.parameter) * 3600));
    int alarm = 0;
    switch (o.alarm) {
    case AlarmPlace::None:
        break;
    case AlarmPlace::AfterEnd:
        alarm = end + 6;
        break;
    case AlarmPlace::BeforeEnd:
        alarm = end - 12;
        break;
    case AlarmPlace::InSecondaryPhase:
        alarm = (change + end) / 2;
        break;
    case AlarmPlace::InPrimaryPhase:
        alarm = change / 2;
        break;
    }
    for (char e : o.events)
        u.events.push_back(e == 'C' ? change : e == 'A' ? alarm : end);
    for (const char* f : t.figures)
        u.figures[QString::fromLatin1(f)] = figureValue(ran, f);
    return known.emplace(key, u).first->second;
}

struct TableCount {
    int rows = 0;
};
std::map<std::string, TableCount>& counts() {
    static std::map<std::string, TableCount> c;
    return c;
}

class ChannelEndTable : public SimulatedRun, public ::testing::WithParamInterface<TableRow> {
public:
    static void TearDownTestSuite() {
        for (const auto& [type, count] : counts())
            std::cout << "[ table    ] " << type << ": " << count.rows << " combinations tried" << std::endl;
        counts().clear();
    }
};

TEST_P(ChannelEndTable, RightPumpNeverFailedWrongPumpNeverPassedNothingPressedAfterTheEnd) {
    const TableRow& r = GetParam();
    const TableType& t = tableTypes()[r.type];
    const TableOrder& order = t.orders[r.order];
    const TablePump pump = pumpOf(r);
    const Undisturbed& right = undisturbed(r.type, r.order, 0);
    const Undisturbed& events = undisturbed(r.type, r.order, r.pump);
    ++counts()[t.name].rows;

    PumpPlan plan = planOf(t, order, pump);
    for (size_t e = 0; e < order.events.size(); ++e)
        if (order.events[e] == 'A') plan.alarmAt = events.events[e];
    plan.alarmLetter = order.alarmLetter;
    // The demands the run gives, and one after the channel's end: on time the channel has stopped
    // by then; read late, it has ended all the same.
    if (!plan.demands.empty())
        plan.demands.push_back(*std::max_element(events.events.begin(), events.events.end()) + 8);
    const auto& at = events.events;
    const int k = static_cast<int>(at.size());
    // The span: the standstill's seconds, and the dropped ones at its start (the link keeps the
    // newest records; the run reads them three seconds after the dropped ones).
    Seconds span;
    switch (r.place) {
    case Place::Before:
        span = {at[0] - 20, at[0] - 6};
        break;
    case Place::Across:
        span = {at[r.event] - 6, at[r.event] + 6};
        break;
    case Place::AcrossTwo:
        span = {at[r.event] - 4, at[std::min(r.event + 1, k - 1)] + 4};
        break;
    }
    span.from = std::max(span.from, 2);
    if (r.disturbance == Disturbance::Standstill) plan.standstill = {span.from, span.to + 3};
    if (r.disturbance == Disturbance::Lost) {
        plan.lost = span;
        plan.standstill = {span.from, span.to + 3};
    }
    for (size_t f = 0; f < t.figures.size(); ++f) {
        const bool limited = r.limits.kind == LimitSet::All ||
                             (r.limits.kind == LimitSet::AllBut && r.limits.figure != static_cast<int>(f)) ||
                             (r.limits.kind == LimitSet::OwnAlone && pump.wrongIn &&
                              QLatin1String(pump.wrongIn) == QLatin1String(t.figures[f]));
        const double value = right.figures.at(QString::fromLatin1(t.figures[f]));
        if (limited)
            plan.limits.push_back(
                {t.figures[f], static_cast<float>(value * 0.95), static_cast<float>(value * 1.05)});
        else
            plan.limits.push_back({t.figures[f], std::nullopt, std::nullopt});
    }

    const PumpRunOutcome o = runThePump(plan);
    const long status = o.result->Status();
    const bool alarmEnded = QLatin1String(o.endedBy) == QLatin1String("an alarm");
    const bool wrongLimited = pump.wrongIn && r.limits.kind != LimitSet::None &&
                              !(r.limits.kind == LimitSet::AllBut &&
                                QLatin1String(t.figures[r.limits.figure]) == QLatin1String(pump.wrongIn));
    SCOPED_TRACE(r.name + "\n" + describe(o));
    if (!pump.wrongIn && !alarmEnded) {
        EXPECT_NE(status, 2) << "a right pump Failed";
    }
    if (wrongLimited || alarmEnded) {
        EXPECT_NE(status, 1) << (alarmEnded ? "a channel an alarm ended Passed" : "a wrong pump Passed");
    }
    const bool lostBeforeTheEnd = !plan.lost.empty() && plan.lost.from <= o.endSecond;
    if (!lostBeforeTheEnd) {
        EXPECT_NE(status, 4) << "not judged, though no second before the channel's end was lost";
    }
    // Read on time, the verdict is the pump's: the table's wrong pumps are wrong.
    if (r.disturbance == Disturbance::None) {
        if (wrongLimited || alarmEnded) {
            EXPECT_EQ(status, 2) << "read on time, a wrong pump was not Failed";
        } else if (!pump.wrongIn) {
            EXPECT_EQ(status, 1) << "read on time, a right pump was not Passed";
        }
    }
    // The rate of the channel's last phase, twice too fast, its end alone lost after more measured
    // seconds of the phase than were lost.
    if (pump.twiceTooFast && r.disturbance == Disturbance::Lost && r.place == Place::Across && !alarmEnded &&
        order.events[r.event] == 'S' && !(plan.alarmAt > 0 && plan.alarmAt < span.to)) {
        int phaseStart = 0;
        for (size_t e = 0; e < order.events.size(); ++e)
            if (order.events[e] == 'C') phaseStart = at[e];
        if (phaseStart < span.from && span.from - phaseStart >= span.to - span.from + 1) {
            EXPECT_EQ(status, 2) << "a rate the measured seconds decide was not failed";
        }
    }
    // Stored and judged again, the result has the verdict the run gave it.
    {
        auto doc = orvex::XmlDocument::create();
        doc->setDocumentElement(o.result->Save(doc));
        const auto reloaded = emptyOfType(t.type, o.config);
        reloaded->Load(orvex::test::storedElement(doc->xml()), nullptr);
        const auto rejudging = judgingElement(t.type, QStringLiteral("Std"));
        setFigureLimits(rejudging, plan.limits);
        reloaded->UpdateResult(rejudging.element, rejudging.limits->Standards(), false, false);
        EXPECT_EQ(reloaded->Status(), status) << "stored and judged again, the verdict changed";
    }
    for (const int64_t taken : o.demandsTaken) {
        EXPECT_LE(taken, o.endSecond) << "a demand reached the pump after its channel's end";
    }
}

std::string rowName(const ::testing::TestParamInfo<TableRow>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Flow, ChannelEndTable, ::testing::ValuesIn(rowsOf(0)), rowName);
INSTANTIATE_TEST_SUITE_P(Occlusion, ChannelEndTable, ::testing::ValuesIn(rowsOf(1)), rowName);
INSTANTIATE_TEST_SUITE_P(DualFlow, ChannelEndTable, ::testing::ValuesIn(rowsOf(2)), rowName);
INSTANTIATE_TEST_SUITE_P(PCA, ChannelEndTable, ::testing::ValuesIn(rowsOf(3)), rowName);

} // namespace
