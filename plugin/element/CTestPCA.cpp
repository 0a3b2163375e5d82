#include "plugin/element/CTestPCA.h"

#include "common/Clock.h"
#include "common/FPeriodicTimer.h"
#include "common/Guard.h"
#include "common/Trace.h"
#include "host/BaseTestElement.h"
#include "host/ITestSetup.h"
#include "host/ResultStatus.h"
#include "host/TgButton.h"
#include "host/XTgToolbar.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"
#include "platform/messagebox/Beep.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/element/PcaRunRules.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/result/CResultPCA.h"
#include "plugin/result/ChannelEnd.h"
#include "vti/CQuelo4Result.h"
#include "vti/CQuelo4VTI.h"
#include "vti/CTestParams.h"

using OrvexQuelo4::FlowRunFrame;
using OrvexQuelo4::FTestGuide;
using OrvexQuelo4::TestElementFrame;
namespace MUtils = OrvexQuelo4::MUtils;
namespace Rules = OrvexQuelo4::PcaRunRules;
using OrvexQuelo4::PcaDemands;
namespace rt = orvex::rt;

namespace {

constexpr long kTestId = 400;
constexpr int kTrigger = FTestGuide::kPcaTriggerButton;

QString channelKey(int32_t testChannel) {
    return QStringLiteral("CHNAME") + QString::number(testChannel);
}

FlowRunFrame::RunTraits pcaRun() {
    FlowRunFrame::RunTraits r;
    // The analyzer never starts a PCA channel by itself.
    r.analyzerAutoStart = false;
    return r;
}

TestElementFrame::Family pcaFamily() {
    TestElementFrame::Family f{kTestId,
                               "CTestPCA",
                               {{"MEBFR", "20803::Basal flow rate:"},
                                {"MEBTV", "20800::Volume:"},
                                {"MEBD", "20820::Average bolus duration"},
                                {"MEBAVFR", "20819::Average bolus flow rate"},
                                {"MEBV", "20818::Average bolus volume"}}};
    f.newResultWithoutParams = true;
    f.parts = TestElementFrame::partsOf<CTestPCA, CConfigPCA, CResultPCA>();
    return f;
}

} // namespace

CTestPCA::CTestPCA() : FlowRunFrame(pcaFamily(), pcaRun()) {}

// ------------------------------------------------------------------ helpers

std::shared_ptr<CConfigPCA> CTestPCA::pcaConfig() const {
    return std::dynamic_pointer_cast<CConfigPCA>(configuration());
}

std::shared_ptr<CResultPCA> CTestPCA::pcaResult() const {
    return std::dynamic_pointer_cast<CResultPCA>(mcResult);
}

std::shared_ptr<CChannelStore> CTestPCA::storeOf(int32_t testChannel) const {
    return mcResult ? mcResult->ReturnChannelDataFMKey(channelKey(testChannel)) : nullptr;
}

int32_t CTestPCA::currentChannel() const {
    return mfrmTestGuide ? mfrmTestGuide->CurrentChannel() : 0;
}

void CTestPCA::startLockouts() {
    const QByteArray w = where("mfrmTestGuide_ResultTimerTick");
    bool started = false;
    std::shared_ptr<CConfigPCA> config;
    orvex::step(w.constData(), [&] { config = pcaConfig(); });
    const auto rows = config ? config->GridDetails() : nullptr;
    orvex::step(w.constData(), [&] {
        const int32_t n = need(mcResult)->ChnMeasurementCount();
        for (int32_t i = 1; i <= n; ++i) {
            const auto store = mcResult->ChannelStoreData(i);
            if (!store) continue;
            // A lockout the pass replaced with a later bolus end is judged now, before the stop
            // rules of this tick: the lockout timer sees only the newest.
            Rules::bolusBeganInReplacedLockout(*store, Rules::lockoutSeconds(rows, store->OrgChnNumber()));
            if (Rules::startLockout(*store)) started = true;
        }
    });
    if (started) orvex::step(w.constData(), [&] { need(mfrmTestGuide)->tmrLockoutTime()->StartTimer(1000); });
}

// ------------------------------------------------------------------ run start and stop

void CTestPCA::setTestParams(CTestParams& ctp, const OrvexQuelo4::ConfigFrame& config,
                             const std::shared_ptr<::vti::GridDetails>& rows) {
    ctp.SetPCATestParams(static_cast<float>(dynamic_cast<const CConfigPCA&>(config).LoadingDose()), rows);
}

void CTestPCA::afterAnalyzerStart(int32_t retestedChannel) {
    enableButton(kTrigger, true);
    // A re-test starts its own channel again and no other: the other channels' demands are still
    // to be judged, and the re-tested one's are another run's.
    if (retestedChannel > 0) {
        m_demands[retestedChannel].clear();
        m_demandsJudged.erase(retestedChannel);
        return;
    }
    m_demands.clear();
    m_demandsJudged.clear();
}

void CTestPCA::afterDestroyVTI(const std::shared_ptr<CQuelo4VTI>& vti) {
    listBolusesCutShort(vti, vti->StopAllChannels());
}

void CTestPCA::runEnding() {
    // A demand now would reach a channel that is being stopped, or none: after the run's end the
    // button sends nothing at all. It comes back with the next run, or with the next tick of a
    // run whose stop left channels running.
    enableButton(kTrigger, false);
}

void CTestPCA::afterChannelStop(const std::shared_ptr<CChannelStore>& store) {
    // Traps nothing itself: the calling handler's step traces a failure.
    bool changed = store && need(pcaResult())->CloseBolusUnderWay(store);
    if (store && judgeDemands(*store)) changed = true;
    if (changed && mfrmTestGuide) mfrmTestGuide->DisplayResults(need(miteBase)->Result());
}

// ------------------------------------------------------------------ result tick

void CTestPCA::onResultTimerTick() {
    const QByteArray w = where("mfrmTestGuide_ResultTimerTick");
    const char* at = w.constData();
    const auto self = shared_from_this();
    const QPointer<FTestGuide> window(mfrmTestGuide.get());
    if (!window) return;
    const auto vti = mcIVTI;

    std::shared_ptr<CConfigPCA> config;
    orvex::step(at, [&] { config = pcaConfig(); });
    const std::shared_ptr<CQuelo4Result> snapshot = collectResults(at);
    // The collection pass lets waiting messages run: the window may have gone meanwhile.
    if (!window) return;
    orvex::step(at, [&] { onCaptionChange(); });

    // The trigger button, once per element, for a channel without pre-trigger time.
    const int32_t current = window->CurrentChannel();
    // A tick that comes in the stop's waits, or after the run's end, turns nothing on.
    const bool goesOn = runGoesOn();
    orvex::step(at, [&] {
        if (Rules::withoutPreTrigger(need(config)->GridDetails(), current) && !mfTriggerButtonEnabled) {
            enableButton(kTrigger, goesOn);
            mfTriggerButtonEnabled = true;
        }
    });
    // The button follows the bolus of the channel on view.
    orvex::step(at, [&] {
        if (const auto store = storeOf(current))
            enableButton(kTrigger, goesOn && Rules::triggerEnabled(store->BolusData()));
    });
    startLockouts();
    orvex::step(at, [&] { watchDemands(mcIVTI); });

    if (!snapshot) return;
    orvex::step(at, [&] { window->ShowFlowRateAlert(QString()); });
    QString running;
    orvex::step(at, [&] { running = snapshot->RunningChannels(); });
    if (running.isEmpty()) return;
    // The piece behind the closing comma is never visited; a list without a comma still is.
    const QStringList parts = entryList(running);
    const int visits = static_cast<int>(parts.size());

    HandleResult(snapshot);
    if (!window) return;
    // A bolus end this pass handed over starts its channel's lockout now, on view or not.
    startLockouts();

    // Remaining stop-at time of every channel that delivered data.
    showRemainingTimes(at, vti, *window, parts);

    // The stop rules run once at a time: a tick that arrives while a notice of this pass is open
    // stops the channels that reached their rule and queues their notices behind the open one.
    QString alerts;
    if (nestedStopPass([&] { applyStopRules(parts, visits, alerts); })) return;
    BusyFlag busy(fTickBusy);
    if (!applyStopRules(parts, visits, alerts)) return;
    if (!window) return;
    if (!alerts.isEmpty()) orvex::step(at, [&] { orvex::Beep(2000, 500); });
    orvex::step(at, [&] { window->ShowFlowRateAlert(alerts); });
}

bool CTestPCA::applyStopRules(const QStringList& running, int visits, QString& alerts) {
    const QByteArray w = where("mfrmTestGuide_ResultTimerTick");
    const char* at = w.constData();
    const QPointer<FTestGuide> window(mfrmTestGuide.get());
    const auto vti = mcIVTI;
    for (int i = 0; i < visits; ++i) {
        // A notice lets the user stop the run or close the window meanwhile.
        if (!window || !vti || mcIVTI != vti) return false;
        const QString n = running.at(i);
        std::shared_ptr<CChannelRun> run;
        orvex::step(at, [&] { run = vti->Channel(n); });
        if (!run) continue;
        const int32_t key = run->OrgChnNumber();
        const auto store = storeOf(key);
        if (run->Key().isEmpty() || !store) continue;
        // An alarm ends the channel only where nothing ended it before (ChannelEnd): one after
        // its volume or stop time was met is what came after, and stops and fails nothing.
        if ((run->BubbleDetected() || run->AirLock()) && !need(mcResult)->placeAlarm(*run, *store)) {
            run->setBubbleDetected(false);
            run->setAirLock(false);
        }
        const bool bubble = run->BubbleDetected();
        const bool airLock = run->AirLock();
        orvex::step(at, [&] {
            // An end its rule placed by the alarm's own record stops the channel as the rule does.
            const OrvexQuelo4::ChannelEnd end = OrvexQuelo4::ChannelEnd::of(*store);
            const bool endOpen = end.byStopRule() && !store->VolumeReached() && !store->TimeReached();
            if ((bubble || airLock || endOpen) && run->StoreData().isEmpty()) {
                run->AddDumyData(kTestId);
                run->setDataUpdated(false);
            }
        });
        if (run->InvalidFlag() && !inNestedPass()) {
            alerts += QString::number(key) + QLatin1Char(',');
            run->setInvalidFlag(false);
        }
        if (run->StoreData().isEmpty()) continue;
        float delivered = 0;
        orvex::step(at, [&] {
            const QString record = lastRecord(run->StoreData());
            delivered = rt::toSingle(
                MUtils::PercentTextToDouble(Rules::recordField(record, orvex::RecordField::Volume)));
        });
        const Rules::StopRules rules = Rules::stopRules(bubble, airLock, *store, delivered);
        if (!rules.stops()) continue;

        const QString keyText = QString::number(key);
        // The channel's messages come once it has stopped on its analyzer.
        Notices notices;
        if (rules.volumeMessage) notices.push_back([keyText] { volumeNotice(keyText); });
        if (rules.time && !rules.volumeMessage && !rules.alarm() && !rules.bolusInLockout)
            notices.push_back([keyText] { timeNote(keyText); });
        if (rules.alarm()) {
            orvex::step(
                at, [&] { need(mcResult)->MarkChannelAlarm(store, keyText + run->Name(), bubble, airLock); });
            // A channel already offered for a re-test stays offered once (the add is refused).
            orvex::step(at, [&] { offerRetest(*run, keyText); });
            notices.push_back([] { orvex::Beep(3000, 400); });
            notices.push_back([=] { alarmNotice(bubble, airLock, keyText); });
        }
        if (rules.bolusInLockout) {
            orvex::step(at, [&] { addBolusInLockout(*store); });
            orvex::step(at, [&] {
                need(mcResult)->setStatus(orvex::resultstatus::kFailed);
                if (window) window->DisplayResults(need(miteBase)->Result());
            });
            notices.push_back([keyText] {
                notice(OrvexQuelo4::MUtils::translated(
                    QStringLiteral(
                        "21038::Bolus detected in the Lockout time of Channel #%%1, so the test is stopped."),
                    {keyText}));
            });
        }
        store->setBolusDetectedInLockout(false);
        run->setBubbleDetected(false);
        run->setAirLock(false);

        switch (stopChannel(at, n, key, rules.alarm(), store, std::move(notices))) {
        case ChannelStop::NewRun:
            // Yes to testing the remaining channels started a new run inside the stop: the
            // window's flags and the channel-info collection are that run's now.
            return false;
        case ChannelStop::RunStopped:
            alerts.clear();
            return true;
        case ChannelStop::RunGoesOn:
            break;
        }
    }
    return true;
}

void CTestPCA::addBolusInLockout(CChannelStore& store) {
    auto m = std::make_shared<CMeasurement>();
    const QString mKey = QStringLiteral("BolusLock") + QString::number(store.OrgChnNumber());
    m->Initialize(mKey, tr4(QStringLiteral("21037::Bolus detected in Lockout time")), QString(), 5);
    m->setValueFormat(QStringLiteral("# ##0.00"));
    store.MeasurementColl().Add(m, mKey);
    m->setStatus(orvex::resultstatus::kFailed);
}

// ------------------------------------------------------------------ lockout and trigger

void CTestPCA::onLockoutTimer() {
    const QByteArray w = where("mfrmTestGuide_LockoutTimer");
    const char* at = w.constData();
    if (!mfrmTestGuide || !mcResult) return;
    std::shared_ptr<CConfigPCA> config;
    orvex::step(at, [&] { config = pcaConfig(); });
    const auto rows = config ? config->GridDetails() : nullptr;
    const auto current = storeOf(currentChannel());
    bool counting = false;
    const int32_t n = mcResult->ChnMeasurementCount();
    for (int32_t i = 1; i <= n; ++i) {
        orvex::step(at, [&] {
            const auto store = mcResult->ChannelStoreData(i);
            if (!store) return;
            const bool onView = store == current;
            const Rules::LockoutSecond s =
                Rules::countLockoutSecond(*store, Rules::lockoutSeconds(rows, store->OrgChnNumber()));
            if (s.counted)
                mTrace::Trace((onView ? QStringLiteral("Lock out time value  #")
                                      : QStringLiteral("Lock out time value #")) +
                              QString::number(store->OrgChnNumber()) + QStringLiteral("   ::  ") +
                              QString::number(s.value));
            // A lockout that outlives the run ends with the button off: the run sends nothing more.
            if (onView && s.timeUp) enableButton(kTrigger, runGoesOn());
            if (Rules::lockoutCounting(*store)) counting = true;
        });
    }
    // One timer serves every channel: it stops when no lockout is counted any more.
    if (!counting) orvex::step(at, [&] { mfrmTestGuide->tmrLockoutTime()->StopTimer(); });
}

void CTestPCA::onCaptionChange() {
    FlowRunFrame::onCaptionChange();
    // Another channel put on view while the run goes on: the trigger button follows its bolus at
    // once, as the next tick would, so that a demand given now is that channel's to take or refuse.
    orvex::guarded(where("mfrmTestGuide_CaptionChange").constData(), [&] {
        if (!runGoesOn() || !mfrmTestGuide) return;
        orvex::XTgToolbar* toolbar = mfrmTestGuide->xtbToolbar();
        if (!toolbar || !toolbar->hasButton(orvex::XTgToolbar::Stop) ||
            !toolbar->Item(orvex::XTgToolbar::Stop)->isEnabled())
            return;
        if (const auto store = storeOf(currentChannel()))
            enableButton(kTrigger, Rules::triggerEnabled(store->BolusData()));
    });
}

void CTestPCA::onPCATrigger() {
    const QByteArray w = where("mfrmTestGuide_PCATrigger");
    const char* at = w.constData();
    if (!mfrmTestGuide) return;
    // A click the run's stop overtook (queued behind it, or given through the button while a stop's
    // exchange waits) is no demand: it would reach a channel that is being stopped, or none.
    if (!runGoesOn()) {
        enableButton(kTrigger, false);
        return;
    }
    const int32_t current = currentChannel();
    const auto vti = mcIVTI;
    // The channel's stop had been asked (its rule met in this tick, the click taken in the stop's
    // waits), or its end is placed (its records met its rule or an alarm, however late the run
    // read them, and its stop may not have reached the analyzer yet): nothing goes out to it, a
    // demand would reach it after its end, and the click is named as not given.
    bool kept = false; // the click is kept as a demand of the channel
    const auto endedBefore = storeOf(current);
    const bool ended =
        endedBefore && OrvexQuelo4::ChannelEnd::of(*endedBefore).how != OrvexQuelo4::ChannelEnd::How::Running;
    bool stopped = false;
    // The demand is kept with the channel's time and the lockout that runs then: once the
    // channel has ended, one that no bolus answered is judged. Its time is taken before the
    // trigger command, whose wait for the reply lets ticks collect records that came after it.
    orvex::step(at, [&] {
        const auto run = need(vti)->Channel(QString::number(current), true);
        const auto given = storeOf(current);
        if (!run || !given) return;
        stopped = run->TestStopStatus() || run->EndTest();
        // The demand falls in the second after the channel's newest record: that record's time
        // and one second (0 before the first record).
        PcaDemands& demands = m_demands[current];
        demands.seen(run->StoreData(), orvex::Clock::elapsedMs());
        const double seconds = demands.lastSeconds() >= 0 ? demands.lastSeconds() + 1 : 0;
        std::shared_ptr<CConfigPCA> config = pcaConfig();
        const auto lockout = Rules::lockoutSeconds(config ? config->GridDetails() : nullptr, current);
        const double until = given->LockoutFromSeconds() >= 0 && lockout && *lockout > 0
                                 ? given->LockoutFromSeconds() + *lockout
                                 : -1;
        demands.given(seconds, until, lockout && *lockout > 0 ? *lockout : 0);
        kept = true;
    });
    // How far the run is behind the analyzer as it gives the demand: at least the time since the
    // channel's newest record came in.
    const auto seenAt = m_demands.count(current) ? m_demands[current].newestSeenAtMs() : int64_t(-1);
    const double behind = seenAt >= 0 ? static_cast<double>(orvex::Clock::elapsedMs() - seenAt) / 1000 : 0;
    bool written = false;
    if (!stopped && !ended) orvex::step(at, [&] { written = need(vti)->StartPCATrigger(current); });
    // What the link had of the channel as it wrote the trigger shows the second the analyzer
    // took the demand in: the demand is judged at that second, not at the one the run saw last,
    // nor at one the analyzer's answer (which may come seconds later) would suggest. One that
    // never went out is named given nowhere.
    orvex::step(at, [&] {
        const auto demands = m_demands.find(current);
        if (!kept || demands == m_demands.end()) return;
        if (stopped)
            demands->second.notGiven(QStringLiteral("the channel had been stopped before it could go out"));
        else if (ended)
            demands->second.notGiven(QStringLiteral("the channel's test had ended before it could go out"));
        else if (!written)
            demands->second.notGiven(
                QStringLiteral("it could not go out: the channel's analyzer port was closed"));
        else
            demands->second.answered(need(vti)->TriggerSecond(current), behind);
    });
    if (kept && (stopped || ended || !written)) {
        enableButton(kTrigger, false);
        return;
    }
    if (!mfrmTestGuide) return;
    orvex::step(at, [&] { mfrmTestGuide->tmrLockoutTime()->StartTimer(1000); });
    const auto store = storeOf(current);
    if (!store) return;
    // The trigger's wait for its answer lets the run end meanwhile: the button stays off then.
    // Another channel put on view meanwhile (a demand of another analyzer given while this one
    // waited) has the button its own bolus set.
    if (store->LockOutTime() != 0 && currentChannel() == current)
        enableButton(kTrigger, runGoesOn() && mcIVTI == vti);
}

// ------------------------------------------------------------------ demands and what followed

void CTestPCA::watchDemands(const std::shared_ptr<CQuelo4VTI>& vti) {
    if (!vti || !mcResult) return;
    for (int32_t i = 1; i <= vti->ChnMeasurementCount(); ++i) {
        const auto run = vti->Channel(QString::number(i), false, true, false);
        if (!run || !storeOf(run->OrgChnNumber())) continue;
        // Every record of the pass: the flow after a demand is read second by second.
        m_demands[run->OrgChnNumber()].seen(run->StoreData(), orvex::Clock::elapsedMs());
    }
}

bool CTestPCA::judgeDemands(CChannelStore& store) {
    const int32_t channel = store.OrgChnNumber();
    const auto demands = m_demands.find(channel);
    if (demands == m_demands.end() || !demands->second.any() || m_demandsJudged[channel]) return false;
    m_demandsJudged[channel] = true;
    bool failed = false;
    int n = 0;
    // The basal flow rate as the run measured it, the one its row shows.
    double basal = -1;
    for (const auto& m : store.MeasurementColl())
        if (m && m->Key().startsWith(QLatin1String("MEBFR"))) {
            if (!m->StoredValue().isEmpty()) basal = rt::leadingNumber(m->StoredValue().toString());
            break;
        }
    // The basal rate the channel's row sets: the flow after a demand rises above it or not (the
    // measured rate counts the boluses the test could not find).
    double setBasal = -1;
    if (const auto config = pcaConfig())
        if (const auto row = Rules::rowFields(config->GridDetails(), channel);
            row && row->has(orvex::RowField::BasalRate) &&
            rt::isNumeric(row->field(orvex::RowField::BasalRate)))
            setBasal = rt::leadingNumber(row->field(orvex::RowField::BasalRate));
    // Each demand and what followed it, answered or not, for the result's note: a verdict on a
    // lockout is checked against its demand's second.
    QStringList accounts;
    for (const PcaDemands::Verdict& v : demands->second.verdicts(basal, setBasal)) {
        ++n;
        accounts << PcaDemands::account(channel, v);
        const QString text = PcaDemands::text(v);
        if (text.isEmpty()) continue;
        const bool fails = PcaDemands::fails(v);
        auto m = std::make_shared<CMeasurement>();
        const QString key = QStringLiteral("%1%2_%3")
                                .arg(fails ? QStringLiteral("DemandUnanswered") : QStringLiteral("DemandInLockout"))
                                .arg(channel)
                                .arg(n);
        m->Initialize(key, text, QString(), 5);
        // The row's text says it all: a value beside it would read as a figure of the pump.
        store.MeasurementColl().Add(m, key);
        m->setStatus(fails ? orvex::resultstatus::kFailed : orvex::resultstatus::kPassed);
        failed = failed || fails;
    }
    need(mcResult)->setDemandNotes(channel, accounts);
    if (failed) need(mcResult)->setStatus(orvex::resultstatus::kFailed);
    return n > 0;
}

// ------------------------------------------------------------------ bolus under way at the stop

void CTestPCA::listBolusesCutShort(const std::shared_ptr<CQuelo4VTI>& vti, bool all) {
    const QByteArray w = where("ListBolusesCutShort");
    const char* at = w.constData();
    const auto result = pcaResult();
    if (!result) return;
    bool listed = false;
    // The records the stop brought in count for the demands too.
    if (vti) orvex::step(at, [&] { watchDemands(vti); });
    auto close = [&](const std::shared_ptr<CChannelStore>& store) {
        orvex::step(at, [&] { listed = result->CloseBolusUnderWay(store) || listed; });
        orvex::step(at, [&] { listed = (store && judgeDemands(*store)) || listed; });
    };
    if (all) {
        for (int32_t i = 1; i <= result->ChnMeasurementCount(); ++i)
            close(result->ChannelStoreData(i));
    } else {
        for (int32_t i = 1; i <= vti->ChnMeasurementCount(); ++i) {
            const auto run = vti->Channel(QString::number(i), false, true, false);
            if (run && run->EndTest()) close(storeOf(run->OrgChnNumber()));
        }
    }
    if (listed && mfrmTestGuide)
        orvex::step(at, [&] { mfrmTestGuide->DisplayResults(need(miteBase)->Result()); });
}
