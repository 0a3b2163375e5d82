#pragma once

// The simulated pump's run as the result tests drive it: the analyzer model gives a record a
// simulated second, the link drops some seconds' records or keeps them while the program stands
// still, the records are decoded as the instrument library decodes them, handed to the result a
// pass at a time and checked against the limits as a run checks them; a run's stop rules act on
// the newest record of each pass, as the test element reads them, and its bolus demands are
// pressed at their clock seconds.
#include "ResultFixture.h"

#include "common/FieldPositions.h"
#include "common/SettingsRow.h"
#include "platform/automation/Runtime.h"
#include "plugin/element/CTestDualFlow.h"
#include "plugin/element/PcaRunRules.h"
#include "plugin/result/CResultDualFlow.h"
#include "plugin/result/CResultFlow.h"
#include "plugin/result/CResultOcclusion.h"
#include "plugin/result/CResultPCA.h"
#include "plugin/result/ChannelEnd.h"
#include "plugin/result/StopSecond.h"
#include "sim/AnalyzerModel.h"
#include "vti/decode/BolusDetector.h"
#include "vti/decode/LiveRecord.h"
#include "vti/decode/RecordDecoder.h"
#include "vti/decode/RecordGaps.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace resulttest {

inline orvex::sim::SimOptions simulatedPump() {
    orvex::sim::SimOptions o;
    o.configureSeconds = 0;
    o.primeSeconds = 0;
    o.noisePercent = 0;
    return o;
}

inline orvex::sim::SimOptions pcaPump(double basal, double bolus) {
    auto o = simulatedPump();
    o.pcaBasalRate = basal;
    o.pcaBolusVolume = bolus;
    return o;
}

inline orvex::sim::SimOptions dualPump(double primaryVolume, double secondaryRate) {
    auto o = simulatedPump();
    o.dualPrimaryVolume = primaryVolume;
    o.dualSecondaryRate = secondaryRate;
    return o;
}

inline orvex::sim::SimOptions occlusionPump(double rise, double alarmAt = 600) {
    auto o = simulatedPump();
    o.occlusionRise = rise;
    o.occlusionLimit = alarmAt;
    return o;
}

inline std::shared_ptr<OrvexQuelo4::ResultFrame>
resultOfType(int type, const QString& row, std::shared_ptr<OrvexQuelo4::ConfigFrame>& config) {
    switch (type) {
    case 100: {
        auto c = configWith<CConfigFlow>({row});
        auto r = std::make_shared<CResultFlow>();
        r->Initialize(0, c);
        config = c;
        return r;
    }
    case 200: {
        auto c = configWith<CConfigOcclusion>({row});
        auto r = std::make_shared<CResultOcclusion>();
        r->Initialize(c);
        config = c;
        return r;
    }
    case 300: {
        auto c = configWith<CConfigDualFlow>({row});
        auto r = std::make_shared<CResultDualFlow>();
        r->Initialize(0, c);
        config = c;
        return r;
    }
    default: {
        auto c = configWith<CConfigPCA>({row});
        auto r = std::make_shared<CResultPCA>();
        r->Initialize(0, c);
        config = c;
        return r;
    }
    }
}

inline std::shared_ptr<OrvexQuelo4::ResultFrame>
emptyOfType(int type, const std::shared_ptr<OrvexQuelo4::ConfigFrame>& config) {
    std::shared_ptr<OrvexQuelo4::ResultFrame> r;
    switch (type) {
    case 100:
        r = std::make_shared<CResultFlow>();
        break;
    case 200:
        r = std::make_shared<CResultOcclusion>();
        break;
    case 300:
        r = std::make_shared<CResultDualFlow>();
        break;
    default:
        r = std::make_shared<CResultPCA>();
        break;
    }
    r->initMeasurements(config);
    return r;
}

// The type letters of the analyzer's configure and start commands.
inline const char* letters(int type) {
    switch (type) {
    case 100:
        return "F";
    case 200:
        return "O";
    case 300:
        return "D";
    default:
        return "PCA";
    }
}

// Seconds from..to; empty when to < from.
struct Seconds {
    int from = 0;
    int to = -1;
    bool empty() const { return to < from; }
    bool contains(int s) const { return s >= from && s <= to; }
};

// A figure's limits as the standard holds them: absolute values, either side left out (none: that
// side has no limit).
struct FigureLimit {
    const char* key;
    std::optional<float> low;
    std::optional<float> high;
};

inline void setFigureLimits(const JudgingElement& j, const std::vector<FigureLimit>& limits) {
    for (const auto& l : limits)
        for (const auto& limit : j.standard->Limits()) {
            if (!limit || limit->Key() != QLatin1String(l.key)) continue;
            limit->SetExpression(0, QString());
            if (l.high)
                limit->SetValue(0, *l.high);
            else
                limit->ClearValue(0);
            if (l.low)
                limit->SetValue(1, *l.low);
            else
                limit->ClearValue(1);
        }
}

// What the run is to do.
struct PumpPlan {
    int type = 100;
    QString row;
    orvex::sim::SimOptions pump = simulatedPump();
    double parameter = 0;     // the parameter of the analyzer's configure command
    std::vector<int> demands; // PCA: the clock seconds the run presses the trigger in
    int alarmAt = 0;          // the simulated second whose record reports an alarm; 0: none
    char alarmLetter = 'b';   // its event letter: an air bubble, or "a" an air lock
    // The program stands still in these seconds: it reads nothing, presses nothing, and the first
    // pass after them brings what the link kept.
    Seconds standstill;
    Seconds lost;       // the seconds whose records the link dropped (it keeps the alarm lines)
    int seconds = 2000; // the run's stop, unless the channel's own end stopped it before
    std::vector<FigureLimit> limits;
};

// What became of it.
struct PumpRunOutcome {
    std::shared_ptr<OrvexQuelo4::ConfigFrame> config;
    std::shared_ptr<OrvexQuelo4::ResultFrame> result;
    std::shared_ptr<CChannelStore> store;
    JudgingElement judging;
    // The channel's end by the analyzer's seconds, from every record it sent (lost or not): the
    // first record that met a stop rule, reported an alarm or came last before the run's stop.
    int endSecond = -1;
    const char* endedBy = "the run's stop";
    int stoppedAt = -1;                // the clock second the run stopped the channel in
    std::vector<int64_t> demandsTaken; // the seconds whose records took in a demand
};

// The run's part of a channel's end as the test element plays it in its result tick, on the
// newest record of the pass: the alarm placed as the channel's end or as what came after it, the
// volume and the stop-time rules, an end its rule placed by the alarm's own record.
struct TickRules {
    bool alarm = false;
    bool bubble = false;
    bool airLock = false;
    bool overPressure = false;
    bool stops = false;
};

inline TickRules tickRules(int type, OrvexQuelo4::ResultFrame& result, CChannelRun& run,
                           CChannelStore& store) {
    TickRules t;
    if (type == 200) {
        t.overPressure = run.OverPressureDetected();
        t.stops = t.overPressure;
        return t;
    }
    if ((run.BubbleDetected() || run.AirLock()) && !result.placeAlarm(run, store)) {
        run.setBubbleDetected(false);
        run.setAirLock(false);
    }
    t.bubble = run.BubbleDetected();
    t.airLock = run.AirLock();
    t.alarm = t.bubble || t.airLock;
    const OrvexQuelo4::ChannelEnd end = OrvexQuelo4::ChannelEnd::of(store);
    const bool endOpen = end.byStopRule() && !store.VolumeReached() && !store.TimeReached();
    const QStringList records = run.StoreData().split(u';', Qt::SkipEmptyParts);
    if (records.isEmpty()) {
        t.stops = t.alarm || endOpen;
        return t;
    }
    const QString newest = records.last();
    if (store.TimeRemaining() != 0) {
        const int32_t elapsed = OrvexQuelo4::StopSecond::recordSecond(type, newest);
        store.setTimeRemainingCount(
            OrvexQuelo4::PcaRunRules::remainingSeconds(store.TimeRemaining(), elapsed));
    }
    if (type == 400) {
        const float delivered = static_cast<float>(OrvexQuelo4::MUtils::PercentTextToDouble(
            OrvexQuelo4::PcaRunRules::recordField(newest, orvex::RecordField::Volume)));
        t.stops = OrvexQuelo4::PcaRunRules::stopRules(t.bubble, t.airLock, store, delivered).stops();
        return t;
    }
    const float volume =
        static_cast<float>(type == 300 ? CTestDualFlow::volumeOfRecord(newest)
                                       : OrvexQuelo4::StopSecond::recordVolume(type, newest));
    const bool volumeOver =
        store.Volume() != 0 &&
        (volume >= store.Volume() || (endOpen && end.how == OrvexQuelo4::ChannelEnd::How::Volume)) &&
        !store.VolumeReached();
    const bool timeUp =
        (store.TimeRemainingCount() == 0 || (endOpen && end.how == OrvexQuelo4::ChannelEnd::How::Time)) &&
        !store.TimeReached() && store.TimeRemainCheck();
    t.stops = t.alarm || volumeOver || timeUp;
    return t;
}

// Whether the run may press the trigger of a channel now, as the test element lets it: the run
// has not stopped the channel, and no end of it is placed (its records met its rule or an alarm,
// however late the run read them).
using MayPress = std::function<bool(const PumpRunOutcome&, const CChannelRun&)>;
inline bool pressWhileRunning(const PumpRunOutcome& o, const CChannelRun&) {
    return o.stoppedAt < 0 &&
           OrvexQuelo4::ChannelEnd::of(*o.store).how == OrvexQuelo4::ChannelEnd::How::Running;
}

// The run of the plan, judged at its end against its limits.
inline PumpRunOutcome runThePump(const PumpPlan& plan, const MayPress& mayPress = pressWhileRunning) {
    PumpRunOutcome o;
    o.result = resultOfType(plan.type, plan.row, o.config);
    const auto run = useRuns({{1, "A"}})[0];
    o.result->ClearNAddInitailMeasurements(o.config);
    o.store = o.result->ChannelStoreData(1);
    if (!o.store) {
        ADD_FAILURE() << "no store";
        return o;
    }
    o.judging = judgingElement(plan.type, QStringLiteral("Std"));
    setFigureLimits(o.judging, plan.limits);

    orvex::sim::AnalyzerModel analyzer(3, 0, plan.pump);
    const QByteArray type = letters(plan.type);
    const QByteArray parameter = QByteArray::number(plan.parameter);
    EXPECT_EQ(analyzer.handleCommand("[C1" + type + ",240512,Brenk," + parameter + "]", 0), "[OK]\r\n");
    EXPECT_EQ(analyzer.handleCommand("[C1" + type + "]", 0), "[OK]\r\n");
    const QString testId = QString::number(plan.type);
    QString unit = QStringLiteral("m");
    vti::RecordDecoder::Context context{testId,
                                        &unit,
                                        vti::BolusDetector::referenceRate(testId, plan.row),
                                        vti::RecordDecoder::secondaryRate(testId, plan.row),
                                        vti::BolusDetector::bolusVolume(testId, plan.row),
                                        vti::RecordDecoder::primaryVolume(testId, plan.row)};
    const orvex::SettingsRow row(plan.type, plan.row);
    const auto number = [&](orvex::RowField f) {
        return row.has(f) ? orvex::rt::leadingNumber(row.field(f)) : 0.0;
    };
    const double volumeRule =
        plan.type == 300 ? number(orvex::RowField::PrimaryVolume) + number(orvex::RowField::SecondaryVolume)
                         : number(orvex::RowField::TotalVolume);
    const bool timeRule = plan.type != 200 && number(orvex::RowField::StopAtTime) != 0;
    const int stopTime =
        timeRule ? OrvexQuelo4::MUtils::TimeStringToSeconds(row.field(orvex::RowField::StopTime)) : 0;

    std::vector<QString> waiting; // the lines the link keeps while the program stands still
    std::vector<bool> pressed(plan.demands.size(), false);
    int lastRecord = 0;
    for (int second = 0; second < plan.seconds; ++second) {
        const bool still = plan.standstill.contains(second);
        // The demands due by now, pressed as the run gets to them. A run that has just stood still
        // is behind its channel: what it presses waits for the pass to take in what the link kept,
        // as the channel may have ended in those records.
        const bool behind = second > 0 && plan.standstill.contains(second - 1);
        const auto press = [&](int64_t nowMs) {
            for (size_t d = 0; d < plan.demands.size(); ++d) {
                if (pressed[d] || plan.demands[d] > second) continue;
                pressed[d] = true;
                if (mayPress(o, *run)) analyzer.handleCommand("[PCATRIG,1]", nowMs);
            }
        };
        if (!still && !behind) press(int64_t(second) * 1000);
        if (plan.alarmAt == second + 1) analyzer.channel(1).injectEvent(plan.alarmLetter);
        for (const QByteArray& line : analyzer.records(int64_t(second + 1) * 1000).split('\n')) {
            const auto record = vti::LiveRecord::parse(QString::fromLatin1(line).trimmed());
            if (!record) continue;
            const int32_t at = vti::RecordGaps::secondOf(record->time);
            lastRecord = at;
            // The channel's own end, as the analyzer's records tell it.
            if (o.endSecond < 0) {
                const char letter =
                    static_cast<char>(std::tolower(static_cast<unsigned char>(record->letter)));
                const double delivered = record->volume / 10000.0;
                if (plan.type == 200 && letter == 'o') {
                    o.endSecond = at;
                    o.endedBy = "its over pressure";
                } else if (plan.type != 200 && (letter == 'b' || letter == 'a')) {
                    o.endSecond = at;
                    o.endedBy = "an alarm";
                } else if (volumeRule > 0 && delivered >= volumeRule - 1e-9) {
                    o.endSecond = at;
                    o.endedBy = "its volume";
                } else if (timeRule && at >= stopTime) {
                    o.endSecond = at;
                    o.endedBy = "its stop time";
                }
            }
            const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(record->letter)));
            const bool alarmLine = l == 'b' || l == 'a' || l == 'o';
            if (plan.lost.contains(at) && !alarmLine) continue;
            waiting.push_back(QString::fromLatin1(line).trimmed());
        }
        if (still) continue;
        // The pass: what the link kept, decoded as the instrument library decodes it.
        QString records;
        for (const QString& line : waiting) {
            const auto record = vti::LiveRecord::parse(line);
            const double seconds = static_cast<double>(record->time) / 256;
            run->setNewestSeconds(seconds);
            const auto alarmed = [&] {
                return run->BubbleDetected() || run->AirLock() || run->OverPressureDetected();
            };
            const bool alarmBefore = alarmed();
            const bool decoded = vti::RecordDecoder::applyEventLetter(*run, record->letter, testId);
            const bool alarmNow = !alarmBefore && alarmed();
            if (alarmNow)
                run->setAlarm(static_cast<char>(std::tolower(static_cast<unsigned char>(record->letter))),
                              seconds, static_cast<double>(record->volume) / 10000);
            if (!decoded && !alarmNow) continue;
            run->gaps().record(record->time);
            if (!decoded) continue;
            records += vti::RecordDecoder::decode(*run, *record, context);
            vti::RecordDecoder::fallingEdgeCheck(*run);
        }
        waiting.clear();
        run->closeAlarmPass();
        if (records.isEmpty() && !run->BubbleDetected() && !run->AirLock() && !run->OverPressureDetected()) {
            press(int64_t(second + 1) * 1000);
            continue;
        }
        deliver(run, records);
        o.result->StoreValues(tick(), true);
        o.result->CheckLimits(o.judging.limits, o.judging.limits->Standards());
        const TickRules rules = tickRules(plan.type, *o.result, *run, *o.store);
        if (!rules.stops) {
            press(int64_t(second + 1) * 1000);
            continue;
        }
        // The channel stops: its alarm marked and its second kept, its stop data set, the
        // analyzer's channel ended.
        if (rules.alarm) {
            o.result->MarkChannelAlarm(o.store, QStringLiteral("1") + run->Name(), rules.bubble,
                                       rules.airLock);
        }
        if (rules.overPressure) {
            if (const auto occlusion = std::dynamic_pointer_cast<CResultOcclusion>(o.result))
                occlusion->MarkChannelAlarm(o.store, QStringLiteral("1") + run->Name());
        }
        if ((rules.alarm || rules.overPressure) && o.store->StopMetRule() == OrvexQuelo4::StopSecond::None) {
            const auto rule = OrvexQuelo4::StopSecond::alarmRule(run->AlarmLetter());
            const auto whole = [](double s) { return static_cast<int32_t>(std::lround(s)); };
            if (rule != OrvexQuelo4::StopSecond::None) {
                const int32_t met = whole(run->AlarmSeconds());
                o.store->setStopMet(rule, met,
                                    OrvexQuelo4::StopSecond::readAt(met, whole(run->AlarmReadSeconds())));
            }
        }
        run->setBubbleDetected(false);
        run->setAirLock(false);
        run->setOverPressureDetected(false);
        analyzer.handleCommand("[END,1]", int64_t(second + 1) * 1000);
        o.stoppedAt = second + 1;
        o.store->setTimeReached(true);
        o.store->setVolumeReached(true);
        break;
    }
    if (o.endSecond < 0) o.endSecond = lastRecord;
    o.demandsTaken = analyzer.channel(1).demandSeconds();
    // The run's stop (or the channel's): the phase rates, the bolus under way.
    if (const auto dual = std::dynamic_pointer_cast<CResultDualFlow>(o.result)) dual->UpdatePrimaryFlow();
    if (const auto pca = std::dynamic_pointer_cast<CResultPCA>(o.result)) pca->CloseBolusUnderWay(o.store);
    o.result->CheckLimits(o.judging.limits, o.judging.limits->Standards());
    o.result->UpdateResult(o.judging.element, o.judging.limits->Standards(), false, false);
    return o;
}

// The verdict and every row of the channel, with what the result says in a row's place, and its
// lines: what a failing row of a table prints.
inline std::string describe(const PumpRunOutcome& o) {
    QStringList lines;
    lines << QStringLiteral(
                 "status %1, the channel ended by %2 in second %3, stopped by the run in second %4")
                 .arg(o.result->Status())
                 .arg(QString::fromLatin1(o.endedBy))
                 .arg(o.endSecond)
                 .arg(o.stoppedAt);
    for (const auto& m : o.store->MeasurementColl()) {
        const QString instead = o.result->TextInsteadOfValue(*o.store, *m);
        lines << QStringLiteral("  %1 = %2 (status %3)%4")
                     .arg(m->Key(), m->StoredValue().toString())
                     .arg(m->Status())
                     .arg(instead.isEmpty() ? QString() : QStringLiteral(" [") + instead + QLatin1Char(']'));
    }
    for (const QStringList& notes : {o.result->ChannelNotes(), o.result->LinkLossNotes(),
                                     o.result->LateStopNotes(), o.result->NotJudgedNotes()})
        for (const QString& note : notes)
            lines << QStringLiteral("  ") + note;
    QStringList taken;
    for (const int64_t s : o.demandsTaken)
        taken << QString::number(s);
    if (!taken.isEmpty())
        lines << QStringLiteral("  demands taken in seconds ") + taken.join(QStringLiteral(", "));
    return lines.join(u'\n').toStdString();
}

} // namespace resulttest
