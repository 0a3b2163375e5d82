#include "plugin/element/FlowRunFrame.h"

#include "common/FPeriodicTimer.h"
#include "common/Guard.h"
#include "common/LiveRecordFields.h"
#include "host/BaseTestElement.h"
#include "host/ILimitData.h"
#include "host/IResultData.h"
#include "host/ITestSetup.h"
#include "host/ResultStatus.h"
#include "host/TgSelectedStandard.h"
#include "host/XTgToolbar.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"
#include "platform/messagebox/Beep.h"
#include "platform/messagebox/MessageBox.h"
#include "plugin/config/ConfigFrame.h"
#include "plugin/element/PcaRunRules.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/interfaces/ILivePanel.h"
#include "plugin/interfaces/IResultView.h"
#include "plugin/result/ChannelEnd.h"
#include "plugin/result/ResultFrame.h"
#include "plugin/result/StopSecond.h"
#include "vti/CQuelo4VTI.h"
#include "vti/CTestParams.h"

#include <QScopeGuard>
#include <QTimer>

namespace OrvexQuelo4 {

namespace rs = orvex::resultstatus;

FlowRunFrame::FlowRunFrame(Family family, RunTraits run) : TestElementFrame(std::move(family)), m_run(run) {}

double FlowRunFrame::recordVolume(const QString& rec) const {
    return StopSecond::recordVolume(m_family.testType, rec);
}

// ------------------------------------------------------------------ start

void FlowRunFrame::onStartTest() {
    const QByteArray w = where("mfrmTestGuide_StartTest");
    const char* at = w.constData();
    beginRun();
    m_standstill.begin();
    m_stopping = false;
    m_stop = StopState::None;
    m_stateShown.reset();
    orvex::step(at, [&] { MDeclares::mfResultValueAsked = false; });
    orvex::step(at, [&] {
        MUtils::mcolSelectedSNs = std::make_shared<MUtils::TextCollection>();
        MUtils::mcolGraphTypes = std::make_shared<MUtils::TextCollection>();
    });
    enableButton(orvex::XTgToolbar::Stop, false);
    enableButton(orvex::XTgToolbar::Abort, false);
    enableButton(FTestGuide::kFourChannelButton, false);
    beforeChannelChoice(at);
    std::shared_ptr<ConfigFrame> config;
    orvex::step(at, [&] { config = need(configuration()); });
    resetSerialLists(at, config);
    ILivePanel* panel = mfrmTestGuide ? mfrmTestGuide->livePanel(m_family.testType) : nullptr;
    if (m_run.timeIndicatorsAtStart)
        orvex::step(at, [&] { need(mfrmTestGuide)->InitTimeIndicators(copyOfRows(need(config)->GridDetails())); });
    // Dual Flow and Occlusion take the automatic advance setting before the channel choice, so a
    // start the user cancels takes it over too.
    if (m_run.autoAdvanceBeforeChoice)
        orvex::step(at, [&] { MDeclares::mfRunAutoAdvance = need(config)->AutoAdvance(); });
    orvex::step(at, [&] {
        if (m_run.comboVisitedAtStart) need(panel)->ComboVisited = false;
        need(panel)->ClearValues();
    });
    orvex::step(at, [&] { need(mcResult)->setStatus(orvex::resultstatus::kNotJudged); });

    if (!InitVTI(true)) {
        // Refused start: the channel choice was cancelled.
        orvex::step(at, [&] {
            need(mfrmTestGuide)->ResetControls();
            mfrmTestGuide->SetStopTestFlag(false);
        });
        if (m_run.cancelCheckWhenRefused) resetCancelledStatus(at);
        archiveResults(at, false);
        enableButton(orvex::XTgToolbar::Abort, true);
        return;
    }
    // Held for the start: the start's dialogs and waits pump messages, and a user action meanwhile
    // lets go of the element's reference. After each wait the run is re-checked: a start whose
    // window was left meanwhile does nothing more.
    const auto vti = mcIVTI;
    if (!vti) return;
    if (!m_run.autoAdvanceBeforeChoice)
        orvex::step(at, [&] { MDeclares::mfRunAutoAdvance = need(config)->AutoAdvance(); });
    afterConnect(at);
    CTestParams ctp;
    orvex::step(at, [&] { need(panel)->ClearValues(); });
    orvex::step(at, [&] {
        const auto rows = copyOfRows(need(config)->GridDetails());
        setTestParams(ctp, *config, rows);
    });
    onCaptionChange();
    // The occlusion test never lets the analyzer start a channel by itself.
    orvex::step(at, [&] { vti->SetAutoStart(m_run.analyzerAutoStart ? need(config)->AutoStart() : false); });

    IResultView* grid = mfrmTestGuide ? mfrmTestGuide->resultView(m_family.testType) : nullptr;
    orvex::step(at, [&] {
        need(grid)->ClearItems();
        grid->ClearValues();
    });
    orvex::step(at, [&] { need(mcResult)->ClearNAddInitailMeasurements(config); });
    orvex::step(at, [&] { need(mfrmTestGuide)->setTestChannels(need(config)->TGCollection()); });
    orvex::step(at, [&] { need(mfrmTestGuide)->ChannelSelected(); });
    orvex::step(at, [&] { need(mfrmTestGuide)->ContentsTabSelection(); });
    orvex::step(at, [&] {
        need(mcResult)->CheckLimits(need(miteBase)->Limits(),
                                    mitsSetup ? mitsSetup->SelectedStandards() : nullptr);
    });
    orvex::step(at, [&] { need(grid)->ShowTestResult(need(miteBase)->Result()); });
    orvex::step(at, [&] {
        const orvex::TgSelectedStandard standard = need(mfrmTestGuide)->xtbToolbar()->SelectedStandard();
        // No standard chosen on the toolbar: nothing to select.
        if (standard.AlphaName.isEmpty() && standard.CompleteName.isEmpty()) return;
        need(grid)->SelectStandard(standard.AlphaName, standard.CompleteName, standard.CalculateLimits);
    });
    if (m_run.againRunFlagToParams)
        orvex::step(at, [&] { ctp.setSetAgainRunFlag(need(mfrmTestGuide)->SetAgainRunFlag()); });

    bool started = false;
    orvex::step(at, [&] { started = vti->StartTest(ctp); });
    if (mcIVTI != vti) return;
    // The channel choice and the priming waited for the user before any channel ran.
    if (started) m_standstill.channelsStarted();
    if (!started) {
        orvex::step(at, [&] { need(mfrmTestGuide)->StopTimer(); });
        if (m_run.primingCancel && vti->PrimeStatusCancelled()) {
            releaseVTI();
            // Nothing ran: the judgement the start made of the empty run goes, so the window
            // comes back idle and offers no result to go on with.
            orvex::step(at, [&] { need(mcResult)->setStatus(orvex::resultstatus::kNotJudged); });
            orvex::step(at, [&] {
                need(mfrmTestGuide)->StopTimer();
                mfrmTestGuide->SetStopTestFlag(false);
                mfrmTestGuide->ResetControls();
            });
            if (!m_run.cancelCheckWhenRefused) resetCancelledStatus(at);
            archiveResults(at, false);
        }
        afterAnalyzerStart(0);
        enableButton(orvex::XTgToolbar::Abort, true);
        return;
    }
    // The records queued during the start go into the channel runs; the snapshot is not shown.
    orvex::step(at, [&] { vti->GetResult(); });
    if (mcIVTI != vti) return;
    enableButton(FTestGuide::kFourChannelButton, true);
    orvex::step(at, [&] { need(mfrmTestGuide)->StartTimer(1000); });
    orvex::step(at, [&] {
        const QString inProgress = tr4(QStringLiteral("20227::Test in progress, press stop to discontinue"));
        need(mfrmTestGuide)->StatusBarText(inProgress);
        m_stateShown = inProgress;
    });
    orvex::step(at, [&] { need(mcResult)->setMTIID(MUtils::StoreMtiData(mitsSetup, vti->MTIData())); });
    enableButton(orvex::XTgToolbar::Stop, true);
    afterAnalyzerStart(0);
    enableButton(orvex::XTgToolbar::Abort, true);
}

// ------------------------------------------------------------------ result tick

void FlowRunFrame::onResultTimerTick() {
    // While every channel waits for its pump, a tick between the passes that read the link has
    // nothing new to take in or show: a waiting run costs a look a second, not one a tick.
    if (mcIVTI && !mcIVTI->PassDue()) return;
    const QByteArray w = where("mfrmTestGuide_ResultTimerTick");
    ResultTick(collectResults(w.constData()));
}

std::shared_ptr<CQuelo4Result> FlowRunFrame::collectResults(const char* at) {
    // Inside the stop's exchange with the analyzers nothing is collected: the stop takes each
    // stopped channel's last records itself, and the others' wait at the link for the next pass.
    if (m_stop == StopState::UnderWay) return nullptr;
    std::shared_ptr<CQuelo4Result> data;
    const auto vti = mcIVTI;
    {
        BusyFlag collecting(fCollecting);
        orvex::step(at, [&] { data = need(vti)->GetResult(); });
    }
    passEnded();
    markLostChannels(vti);
    lookForStandstill(vti, false);
    showChannelsWithoutRecord(at, data);
    showRunState(vti);
    return data;
}

void FlowRunFrame::showChannelsWithoutRecord(const char* at, const std::shared_ptr<CQuelo4Result>& data) {
    orvex::step(at, [&] {
        if (!mfrmTestGuide || (data && !entryList(data->RunningChannels()).isEmpty())) return;
        // A pass that parsed no record comes back as none: the panel is handed an empty one.
        mfrmTestGuide->DisplayIntermediateResults(data ? data : std::make_shared<CQuelo4Result>(), QString(), {});
    });
}

void FlowRunFrame::onStopAsked() {
    if (mfrmTestGuide && mfrmTestGuide->StopEndsInAbort()) {
        onStopTest();
        return;
    }
    // The stop under way stops every channel it was asked for: a Stop in its waits is not a second
    // stop of the same channels (which would ask an analyzer the stop has found lost once more).
    if (stopUnderWay()) return;
    if (fCollecting && !m_stopping && mcIVTI) {
        m_stop = StopState::WaitingForPassEnd;
        // Off until the stop has run, as while a stop runs inside its click: the headless run
        // follows a click that had no effect up with another and in the end gives the run up.
        enableButton(orvex::XTgToolbar::Stop, false);
        return;
    }
    beginStop();
}

bool FlowRunFrame::runGoesOn() const {
    return mcIVTI && (!m_stopping || m_stop == StopState::Choosing);
}

void FlowRunFrame::passEnded() {
    // Only the outermost pass: a pass nested in it (its collection then does nothing) is not its end.
    if (m_stop != StopState::WaitingForPassEnd || fCollecting) return;
    m_stop = StopState::Asked;
    // The pass's tick goes on as any other (its records stored, its rules applied); the stop begins
    // once the window's event loop has it, outside the tick, where the result timer goes on
    // ticking while the stop window waits.
    const int generation = runGeneration();
    QTimer::singleShot(0, this, [this, generation] {
        if (m_stop != StopState::Asked) return;
        // The run ended meanwhile (its rules, an abort, the window left): nothing is left to stop.
        if (runGeneration() != generation || !mcIVTI || !mfrmTestGuide || m_stopping) {
            m_stop = StopState::None;
            return;
        }
        // Taken inside a later pass's waits, or inside a tick that waits in one of its notices: the
        // stop waits for that pass's end, or the next one's.
        if (fCollecting || fTickBusy) {
            m_stop = StopState::WaitingForPassEnd;
            return;
        }
        beginStop();
    });
}

void FlowRunFrame::beginStop() {
    const auto vti = mcIVTI;
    const int generation = runGeneration();
    m_stop = StopState::Choosing;
    QMetaObject::Connection underWay;
    if (vti)
        underWay = connect(vti.get(), &CQuelo4VTI::stopUnderWay, this, [this] {
            if (m_stop != StopState::Choosing) return;
            m_stop = StopState::UnderWay;
            runEnding();
        });
    {
        const auto disconnectUnderWay = qScopeGuard([&] { disconnect(underWay); });
        onStopTest();
    }
    // A run on the remaining channels begun inside the stop has its own.
    if (runGeneration() != generation) return;
    const bool goesOn = vti && mcIVTI == vti && !vti->StopAllChannels();
    m_stop = goesOn ? StopState::None : StopState::Done;
}

namespace {

// "1", "1 and 2", "1, 2 and 3".
QString numbersText(const QStringList& numbers) {
    if (numbers.size() < 2) return numbers.join(QString());
    return numbers.mid(0, numbers.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           numbers.back();
}

// "Channel 2 lost. " / "Channels 2 and 3 lost. " before the state of the others, so that a loss is
// read from the pass that found it, also while other channels measure or wait for hours.
QString withLostNamed(const QStringList& lost, const QString& state) {
    if (lost.isEmpty()) return state;
    return (lost.size() == 1 ? QStringLiteral("Channel %1 lost. ") : QStringLiteral("Channels %1 lost. "))
               .arg(numbersText(lost)) +
           state;
}

} // namespace

void FlowRunFrame::showRunState(const std::shared_ptr<CQuelo4VTI>& vti) {
    orvex::guarded(where("ShowRunState").constData(), [&] {
        if (!vti || !mfrmTestGuide || m_stopping) return;
        QStringList waiting;
        QStringList lost;
        bool measuring = false;
        for (int32_t i = 1; i <= vti->ChnMeasurementCount(); ++i) {
            const auto run = vti->Channel(QString::number(i), false, true, false);
            if (!run) continue;
            const QString number = QString::number(run->OrgChnNumber());
            if (run->CommStatus() != 0)
                lost << number;
            else if (run->EndTest() || run->TestStopStatus())
                continue;
            else if (run->WaitingForPump())
                waiting << number;
            else
                measuring = true;
        }
        QString text;
        if (waiting.size() == 1)
            text = QStringLiteral("Channel %1 waits for its pump to start").arg(waiting.front());
        else if (!waiting.isEmpty())
            text = QStringLiteral("Channels %1 wait for their pumps to start").arg(numbersText(waiting));
        else if (!lost.isEmpty() && !measuring)
            // The lost channels measure nothing more, and the window leaves the end of the run to
            // the user: the status says so, and what ends it.
            text = QStringLiteral("No channel is measuring any more (%1 %2 lost): press Stop to end the test")
                       .arg(lost.size() == 1 ? QStringLiteral("channel") : QStringLiteral("channels"),
                            numbersText(lost));
        else
            text = tr4(QStringLiteral("20227::Test in progress, press stop to discontinue"));
        // The text that says nothing measures any more names the lost channels itself.
        if (measuring || !waiting.isEmpty()) text = withLostNamed(lost, text);
        // The program's own standstill stays said in front of the run's state.
        if (!m_standstillShown.isEmpty()) text = m_standstillShown + QStringLiteral(". ") + text;
        if (m_stateShown == text) return;
        m_stateShown = text;
        mfrmTestGuide->StatusBarText(text);
    });
}

void FlowRunFrame::showRunVerdict(const char* at) {
    orvex::step(at, [&] {
        need(mcResult)->UpdateResult(shared_from_this(), mitsSetup ? mitsSetup->SelectedStandards() : nullptr,
                                     false, false);
    });
    orvex::step(at, [&] { need(mfrmTestGuide)->DisplayResults(need(miteBase)->Result()); });
    orvex::step(at, [&] { need(mfrmTestGuide)->ResetControls(); });
    // Beside the judgement, what failed it that the grid's values do not show: a channel an
    // alarm stopped and that was not tested again.
    // And the seconds the link lost, over which no figure was taken.
    orvex::step(at, [&] {
        QStringList notes =
            need(mcResult)->ChannelNotes() + mcResult->LateStopNotes() + mcResult->LinkLossNotes();
        // A result with figures never measured, and none failed, has no verdict: each line
        // names them and what to do.
        if (mcResult->Status() == orvex::resultstatus::kInconclusive) notes << mcResult->NotJudgedNotes();
        for (const QString& line : mcResult->StandstillNotes())
            notes << line.left(1).toUpper() + line.mid(1);
        if (!notes.isEmpty()) need(mfrmTestGuide)->StatusBarText(notes.join(QLatin1Char('\n')));
    });
}

void FlowRunFrame::lookForStandstill(const std::shared_ptr<CQuelo4VTI>& vti, bool atStop) {
    orvex::guarded(where("LookForStandstill").constData(), [&] {
        if (!vti) return;
        std::vector<RunStandstill::Look> looks;
        for (int32_t i = 1; i <= vti->ChnMeasurementCount(); ++i) {
            const auto run = vti->ChannelData(i);
            if (!run) continue;
            RunStandstill::Look look;
            look.channel = run->OrgChnNumber();
            look.second = orvex::LiveRecordFields::newestElapsedSeconds(m_family.testType, run->StoreData());
            // The record of the alarm that ended the channel came, though it is not stored: the
            // seconds lost before it are lost within the seconds that came.
            if (run->AlarmLetter() != 0 && run->AlarmSeconds() >= 0) {
                const auto alarm = static_cast<int>(orvex::rt::roundHalfEven(run->AlarmSeconds()));
                if (!look.second || *look.second < alarm) look.second = alarm;
            }
            for (const auto& span : run->LostSpans())
                look.lost.emplace_back(span.from, span.to);
            look.measuring = run->CommStatus() == 0 && !run->EndTest() && !run->TestStopStatus();
            // The batch ends at a stop rule met in it, the records at an alarm; the analyzer
            // measured on to the second the run read it in.
            const auto store = mcResult ? mcResult->ReturnChannelDataFMKey(QStringLiteral("CHNAME") +
                                                                          QString::number(run->OrgChnNumber()))
                                        : nullptr;
            if (store && store->StopMetRule() != StopSecond::None && store->StopMetSecond() >= 0) {
                look.stop = std::pair{static_cast<int>(store->StopMetSecond()), static_cast<int>(store->StopReadSecond())};
                look.stopByAlarm =
                    store->StopMetRule() != StopSecond::Volume && store->StopMetRule() != StopSecond::Time;
            }
            looks.push_back(std::move(look));
        }
        const std::optional<QString> line = atStop ? m_standstill.finish(looks) : m_standstill.look(looks);
        if (!line || !mcResult) return;
        mcResult->addStandstillNote(*line);
        // A run without windows logs it; the window shows it on its status line.
        orvex::msgbox::note(*line);
        m_standstillShown = line->left(1).toUpper() + line->mid(1);
        m_stateShown.reset();
    });
}

void FlowRunFrame::ResultTick(const std::shared_ptr<CQuelo4Result>& data) {
    const QByteArray w = where("mfrmTestGuide_ResultTimerTick");
    const char* at = w.constData();
    onCaptionChange();
    if (!data) return;
    orvex::step(at, [&] { need(mfrmTestGuide)->ShowFlowRateAlert(QString()); });
    const QStringList entries = entryList(data->RunningChannels());
    if (entries.isEmpty()) return;
    HandleResult(data);

    // The collection's waits let other events run: a stop (the user's, or the host's on a signal)
    // may have ended the run meanwhile and let go of its access object. What the pass collected is
    // stored and shown above; nothing of the run is left to time or to stop.
    const auto vti = mcIVTI;
    if (!vti || !mfrmTestGuide) return;
    showRemainingTimes(at, vti, *mfrmTestGuide, entries);

    // A tick nested in an earlier tick's stop pass stores and shows; while that pass waits in a
    // box, the channels that reached their rule stop now.
    QString alert;
    if (nestedStopPass([&] { stopPass(entries, alert); })) return;
    BusyFlag busy(fTickBusy);
    if (stopPass(entries, alert)) return;
    orvex::step(at, [&] {
        if (!alert.isEmpty()) orvex::Beep(2000, 500);
    });
    orvex::step(at, [&] { need(mfrmTestGuide)->ShowFlowRateAlert(alert); });
}

bool FlowRunFrame::stopPass(const QStringList& entries, QString& alert) {
    const QByteArray w = where("mfrmTestGuide_ResultTimerTick");
    const char* at = w.constData();
    for (const QString& n : entries) {
        // The run ended (or the window was left) during an earlier entry's messages.
        if (!mcIVTI) break;
        bool newRun = false;
        orvex::guarded(at, [&] {
            const auto run = mcIVTI->Channel(n);
            if (!run) return;
            const int32_t c = run->OrgChnNumber();
            const QString cText = QString::number(c);
            const auto store = need(mcResult)->ReturnChannelDataFMKey(QStringLiteral("CHNAME") + cText);
            if (run->Key().isEmpty() || !store) return;
            if (n.toInt() < 1) return;
            // An alarm ends the channel only where nothing ended it before (ChannelEnd): one whose
            // record came after its volume or stop time was met, read in the same late batch or
            // after the stop, is what came after, and stops and fails nothing.
            if ((run->BubbleDetected() || run->AirLock()) && !need(mcResult)->placeAlarm(*run, *store)) {
                run->setBubbleDetected(false);
                run->setAirLock(false);
            }
            // An end its rule placed by the alarm's own record, which was never decoded, stops
            // the channel as the rule does.
            const ChannelEnd end = ChannelEnd::of(*store);
            const bool endOpen = end.byStopRule() && !store->VolumeReached() && !store->TimeReached();
            if ((run->BubbleDetected() || run->AirLock() || endOpen) && run->StoreData().isEmpty()) {
                // The zero record, so that the alarm (or the end) is handled in this tick.
                run->AddDumyData(m_family.testType);
                run->setDataUpdated(false);
            }
            if (run->InvalidFlag() && !inNestedPass()) {
                alert += cText + QLatin1Char(',');
                run->setInvalidFlag(false);
            }
            if (run->StoreData().isEmpty()) return;
            const QString rec = lastRecord(run->StoreData());
            // The test type's own volume of the record: a Dual Flow record of the primary phase
            // carries it in field 6, with field 2 empty.
            const float vol = static_cast<float>(recordVolume(rec));
            const bool volumeOver = store->Volume() != 0 && (vol >= store->Volume() ||
                                                             (endOpen && end.how == ChannelEnd::How::Volume));
            const bool timeUp =
                (store->TimeRemainingCount() == 0 || (endOpen && end.how == ChannelEnd::How::Time)) &&
                !store->TimeReached() && store->TimeRemainCheck();
            const bool stops =
                run->BubbleDetected() || run->AirLock() || (volumeOver && !store->VolumeReached()) || timeUp;
            if (!stops) return;

            const bool bubble = run->BubbleDetected();
            const bool airLock = run->AirLock();
            const bool alarm = bubble || airLock;
            Notices notices;
            if (volumeOver) notices.push_back([cText] { volumeNotice(cText); });
            if (timeUp && !volumeOver && !alarm) notices.push_back([cText] { timeNote(cText); });
            if (alarm) {
                orvex::step(at, [&] { offerRetest(*run, cText); });
                orvex::step(at,
                            [&] { mcResult->MarkChannelAlarm(store, cText + run->Name(), bubble, airLock); });
                notices.push_back([] { orvex::Beep(3000, 400); });
                notices.push_back([=] { alarmNotice(bubble, airLock, cText); });
            }
            run->setBubbleDetected(false);
            run->setAirLock(false);
            switch (stopChannel(at, n, c, alarm, store, std::move(notices))) {
            case ChannelStop::NewRun:
                newRun = true;
                break;
            case ChannelStop::RunStopped:
                alert.clear();
                break;
            case ChannelStop::RunGoesOn:
                break;
            }
        });
        if (newRun) return true;
    }
    return false;
}

void FlowRunFrame::showRemainingTimes(const char* at, const std::shared_ptr<CQuelo4VTI>& vti, FTestGuide& window,
                                      const QStringList& entries) {
    for (const QString& n : entries) {
        orvex::step(at, [&] {
            const auto run = need(vti)->Channel(n);
            if (!run || run->StoreData().isEmpty()) return;
            const int32_t c = run->OrgChnNumber();
            const QString rec = lastRecord(run->StoreData());
            const auto store =
                need(mcResult)->ReturnChannelDataFMKey(QStringLiteral("CHNAME") + QString::number(c));
            if (!store || rec.isEmpty() || store->TimeRemaining() == 0) return;
            const int32_t elapsed = MUtils::TimeStringToSeconds(
                orvex::LiveRecordFields::fieldOf(m_family.testType, rec, orvex::RecordField::Elapsed));
            const int32_t remaining = PcaRunRules::remainingSeconds(store->TimeRemaining(), elapsed);
            store->setTimeRemainingCount(remaining);
            window.DisplayRemainTime(c, remaining);
        });
    }
}

bool FlowRunFrame::nestedStopPass(const std::function<void()>& pass) {
    if (!fTickBusy) return false;
    if (m_noticeOpen) {
        BusyFlag waitsOnTheAnalyzers(m_noticeOpen, false);
        BusyFlag nested(m_nestedPass);
        pass();
    }
    return true;
}

void FlowRunFrame::tellNotices(const char* at, const Notices& own) {
    BusyFlag open(m_noticeOpen);
    // The boxes take every click meanwhile: the run's buttons do not look as if they would.
    holdButtonsOff({orvex::XTgToolbar::Stop, FTestGuide::kPcaTriggerButton});
    const auto letGo = qScopeGuard([this] { letButtonsGo(); });
    // The result timer does not tick again while its own tick waits in a box: a timer of the
    // wait's own ticks at its pace meanwhile, so that the channels are judged while a person
    // reads. It stops with the run's timer (a stop, or the window left).
    FPeriodicTimer ticks;
    const auto runTimer = [this]() -> FPeriodicTimer* {
        return mfrmTestGuide && mfrmTestGuide->tmrResultTimer()->isRunning() ? mfrmTestGuide->tmrResultTimer()
                                                                             : nullptr;
    };
    connect(&ticks, &FPeriodicTimer::Timer, this, [this, runTimer] {
        if (runTimer()) emit mfrmTestGuide->ResultTimerTick();
    });
    if (const FPeriodicTimer* timer = runTimer()) ticks.StartTimer(timer->interval());
    for (const auto& notice : own)
        orvex::step(at, notice);
    while (!m_queuedNotices.empty()) {
        const auto notice = std::move(m_queuedNotices.front());
        m_queuedNotices.pop_front();
        // A user who left the window meanwhile is not stopped by the boxes of a run left behind.
        if (mfrmTestGuide && mfrmTestGuide->isVisible()) orvex::step(at, notice);
    }
}

FlowRunFrame::ChannelStop FlowRunFrame::stopChannel(const char* at, const QString& n, int32_t c, bool alarm,
                                                    const std::shared_ptr<CChannelStore>& stopData,
                                                    Notices notices) {
    // An earlier notice let other events run: the run may have ended meanwhile.
    const auto vti = mcIVTI;
    if (!vti) return ChannelStop::RunGoesOn;
    if (alarm) orvex::step(at, [&] { keepAlarmSecond(*vti, n, c); });
    orvex::step(at, [&] {
        if (alarm && !vti->CheckAllChannelStatus(c))
            vti->StopErrorChannel(c);
        else
            vti->StopTestOnCondition(n, c, n.toInt());
    });
    orvex::step(at, [&] { afterChannelStop(stopData); });
    if (stopData) {
        stopData->setTimeReached(true);
        stopData->setVolumeReached(true);
    }
    orvex::step(at, [&] { need(mfrmTestGuide)->ComboSelected(); });
    if (m_nestedPass) {
        for (auto& notice : notices)
            m_queuedNotices.push_back(std::move(notice));
        return ChannelStop::RunGoesOn;
    }
    // The notices let other events run: the run may end meanwhile.
    tellNotices(at, notices);
    if (mcIVTI != vti) return ChannelStop::RunGoesOn;
    if (!vti->StopAllChannels()) {
        orvex::step(at, [&] { need(mfrmTestGuide)->SetStopTestFlag(true); });
        return ChannelStop::RunGoesOn;
    }
    // A stop under way (the user's, waiting for the channel choice or on the analyzers) ends the
    // run itself, as it finds nothing running any more: a second stop nested in it would end the
    // run twice and leave the first one a run that is gone.
    if (m_stopping) return ChannelStop::RunGoesOn;
    const int generation = runGeneration();
    onStopTest();
    // A Yes to the remaining channels has begun a new run inside the stop: its window state,
    // channel list and access object are not this pass's to touch.
    if (runGeneration() != generation) return ChannelStop::NewRun;
    orvex::step(at, [&] { need(mfrmTestGuide)->SetStopTestFlag(false); });
    MUtils::mcolChannelInfo.reset();
    orvex::step(at, [&] { need(mfrmTestGuide)->ComboSelected(); });
    orvex::step(at, [&] { afterChannelStop(nullptr); });
    return ChannelStop::RunStopped;
}

void FlowRunFrame::keepAlarmSecond(CQuelo4VTI& vti, const QString& n, int32_t c) {
    const auto run = vti.Channel(n);
    const QString key = QStringLiteral("CHNAME") + QString::number(c);
    const auto store = mcResult ? mcResult->ReturnChannelDataFMKey(key) : nullptr;
    if (!run || !store || store->StopMetRule() != StopSecond::None) return;
    const StopSecond::Rule rule = StopSecond::alarmRule(run->AlarmLetter());
    if (rule == StopSecond::None) return;
    const auto second = [](double seconds) { return orvex::rt::toLong(orvex::rt::roundHalfEven(seconds)); };
    const int32_t met = second(run->AlarmSeconds());
    store->setStopMet(rule, met, StopSecond::readAt(met, second(run->AlarmReadSeconds())));
}

// ------------------------------------------------------------------ stop

void FlowRunFrame::onStopTest() {
    const QByteArray w = where("mfrmTestGuide_StopTest");
    const char* at = w.constData();
    // Kept alive through the stop: its waits and the question pump messages.
    const auto self = shared_from_this();
    const int runStart = runGeneration();
    std::shared_ptr<ConfigFrame> config;
    orvex::step(at, [&] { config = configuration(); });
    mcTestParams = std::make_shared<CTestParams>();
    const auto params = mcTestParams;
    orvex::step(at, [&] {
        if (params->TotalChannelsRemaining() > 0) params->setAgainRunTest(true);
    });
    // The stop's waits let ticks run: they no longer write the state of the run on the status line.
    m_stopping = true;
    // Without the user's choice (the last channel's rule, an abort) the stop goes to the analyzers
    // at once; the user's waits in the stop window first.
    if (m_stop != StopState::Choosing) runEnding();
    orvex::step(at, [&] {
        if (mfrmTestGuide) mfrmTestGuide->StatusBarText(QString());
    });
    orvex::step(at, [&] {
        if (params->TotalChannelsRemaining() == 0 && (!mcIVTI || mcIVTI->StopAllChannels())) {
            params->setTestStopped(true);
            if (need(mcResult)->ArchiveResults()) mcResult->ArchiveMeasurementData();
        }
    });
    if (const auto vti = mcIVTI) {
        orvex::step(at, [&] { vti->DestroyVTI(false); });
        // The records each channel sent up to its stop, which the access object took in with it.
        orvex::step(at, [&] { need(mcResult)->StoreRecordsOfTheStop(); });
        // The stop itself may have found an analyzer lost (no answer to a stop, nor to its
        // status), after the last tick: its channels are marked as a tick would.
        markLostChannels(vti);
        lookForStandstill(vti, true);
        afterDestroyVTI(vti);
        orvex::step(at, [&] { need(mfrmTestGuide)->DisplayRemainTime(-1, -1); });
        // The stop's waits let a user action end the run meanwhile: nothing is left to stop, and
        // the window that was left asks nothing more.
        if (mcIVTI != vti) {
        } else if (vti->StopAllChannels()) {
            orvex::step(at, [&] { afterChannelStop(nullptr); });
            releaseVTI();
            orvex::step(at, [&] {
                need(mfrmTestGuide)->StopTimer();
                mfrmTestGuide->SetStopTestFlag(false);
            });
            // The status line may have been written by a tick in the stop's waits.
            orvex::step(at, [&] { need(mfrmTestGuide)->StatusBarText(QString()); });
            // With no channels left to offer, the result is whole again (the runs before this one
            // were set apart while it ran) and is judged whole; else this run's channels are.
            if (params->TotalChannelsRemaining() == 0) archiveResults(at, false);
            showRunVerdict(at);
            MUtils::mcolChannelInfo.reset();
            orvex::step(at, [&] {
                need(mfrmTestGuide)->ComboSelected();
                mfrmTestGuide->ShowFlowRateAlert(QString());
            });
            if (params->TotalChannelsRemaining() > 0) {
                if (askRemainingChannels(at)) {
                    orvex::step(at, [&] { need(mfrmTestGuide)->setStartClicked(false); });
                    archiveResults(at, true);
                    orvex::step(at, [&] {
                        need(mfrmTestGuide)->ResetControls();
                        mfrmTestGuide->setSetAgainRunFlag(true);
                    });
                    // The start of the next run happens inside this call.
                    orvex::step(at, [&] { need(mfrmTestGuide)->StartTest(true); });
                } else {
                    params->setTestStopped(true);
                    orvex::step(at, [&] { need(mfrmTestGuide)->setSetAgainRunFlag(false); });
                    params->setAgainRunTest(false);
                    archiveResults(at, false);
                    // The runs before this one are part of the result again.
                    showRunVerdict(at);
                }
            } else {
                params->setTestStopped(true);
                archiveResults(at, false);
            }
            orvex::step(at, [&] {
                const int32_t allow = need(config)->AllowFewerch();
                if ((allow == 0 || allow == 1) && params->TotalChannelsRemaining() == 0 &&
                    params->TestStopped())
                    params->setAgainRunTest(false);
            });
        } else {
            // The run goes on (a stop choice cancelled): its state is written afresh.
            m_stopping = false;
            // Off since a click during a collection pass asked for the stop.
            enableButton(orvex::XTgToolbar::Stop, true);
            m_stateShown.reset();
            orvex::step(at, [&] { need(mfrmTestGuide)->SetStopTestFlag(true); });
        }
    }
    if (!mfrmTestGuide) return;
    // A run on the remaining channels that began inside this stop is not cut short by the advance.
    bool advance = false;
    orvex::step(at, [&] {
        advance = need(need(miteBase)->Result())->Status() == rs::kPassed && MDeclares::mfRunAutoAdvance &&
                  runGeneration() == runStart;
    });
    if (!advance) return;
    orvex::step(at, [&] { waitAutoAdvance(500); });
    // The wait lets events run: a window the user left meanwhile keeps the user's choice.
    if (!mfrmTestGuide || !mfrmTestGuide->isVisible()) return;
    NextTest();
    MDeclares::mlAutoStartStage = 1;
}

// ------------------------------------------------------------------ re-test

void FlowRunFrame::resetStopData(CChannelStore& store) {
    store.setVolumeReached(false);
    store.setTimeReached(false);
    store.setTimeRemainingCount(store.TimeRemaining());
    store.setStopMet(StopSecond::None, -1, -1);
    store.setAlarmAfterEnd(StopSecond::None, -1);
}

void FlowRunFrame::onRetestTheChannel(const QString& sData, const QString& sKey) {
    const QByteArray w = where("mfrmTestGuide_RetestTheChannel");
    const char* at = w.constData();
    // A failure ends the re-test where it happened (the buttons may stay disabled); it is traced
    // here rather than thrown back through the panel's button.
    orvex::guarded(at, [&] {
        // Held across the restart, whose waits pump messages.
        const auto vti = mcIVTI;
        if (!vti) return;
        // The test channel number, read by the number rule. A record that names no channel of the
        // result re-tests nothing and leaves the buttons as they are.
        const QStringList parts = sData.split(QLatin1Char('|'));
        if (parts.size() < 3) orvex::raise(orvex::err::SubscriptOutOfRange);
        const int32_t c = orvex::rt::toLong(orvex::rt::parseNumber(parts[2]));
        const auto store =
            need(need(mcResult)->ReturnChannelDataFMKey(QStringLiteral("CHNAME") + QString::number(c)));
        enableButton(orvex::XTgToolbar::Abort, false);
        enableButton(orvex::XTgToolbar::Stop, false);
        mcResult->ResetChannelResult(store);
        resetStopData(*store);
        HandleResult(nullptr);
        QString offered;
        if (MUtils::mcolChannelInfo && MUtils::mcolChannelInfo->Contains(sKey)) {
            offered = MUtils::mcolChannelInfo->Item(sKey);
            MUtils::mcolChannelInfo->Remove(sKey);
        }
        const bool restarted = vti->StartChannel(c, m_family.testType);
        if (!restarted) {
            // The channel did not start (its analyzer's port would not open again): it stays
            // offered for a re-test, and the user can stop the run.
            if (!offered.isEmpty()) {
                if (!MUtils::mcolChannelInfo)
                    MUtils::mcolChannelInfo = std::make_shared<MUtils::TextCollection>();
                if (!MUtils::mcolChannelInfo->Contains(sKey)) MUtils::mcolChannelInfo->Add(offered, sKey);
            }
            orvex::traceError(
                at,
                QStringLiteral("Channel %1 could not be started again: %2").arg(c).arg(vti->LastErrorText()),
                __LINE__);
        }
        if (mfrmTestGuide) mfrmTestGuide->ComboSelected();
        if (restarted) afterAnalyzerStart(c);
        enableButton(orvex::XTgToolbar::Abort, true);
        enableButton(orvex::XTgToolbar::Stop, true);
    });
}

} // namespace OrvexQuelo4
