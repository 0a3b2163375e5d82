#include "plugin/element/FlowRunFrame.h"

#include "common/Guard.h"
#include "host/BaseTestElement.h"
#include "host/HostTranslator.h"
#include "host/ILimitData.h"
#include "host/IResultData.h"
#include "host/ITestSetup.h"
#include "host/TgSelectedStandard.h"
#include "host/XTgToolbar.h"
#include "platform/automation/RuntimeError.h"
#include "platform/messagebox/Beep.h"
#include "platform/messagebox/MessageBox.h"
#include "plugin/config/ConfigFrame.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/live/ILivePanel.h"
#include "plugin/result/ResultFrame.h"
#include "plugin/views/IResultView.h"
#include "vti/CQuelo4VTI.h"
#include "vti/CTestParams.h"

namespace OrvexQuelo4 {

namespace {

template <class Ptr> const Ptr& need(const Ptr& p) {
    if (!p) orvex::raise(orvex::err::ObjectRequired);
    return p;
}

} // namespace

FlowRunFrame::FlowRunFrame(Family family, RunTraits run) : TestElementFrame(std::move(family)), m_run(run) {}

double FlowRunFrame::recordVolume(const QString& rec) const {
    return MUtils::PercentTextToDouble(rec.section(QLatin1Char('|'), 2, 2));
}

// ------------------------------------------------------------------ start

void FlowRunFrame::onStartTest() {
    const QByteArray w = where("mfrmTestGuide_StartTest");
    const char* at = w.constData();
    beginRun();
    orvex::step(at, [&] { MDeclares::mfResultValueAsked = false; });
    orvex::step(at, [&] {
        MUtils::mcolSelectedSNs = std::make_shared<MUtils::TextCollection>();
        MUtils::mcolGraphTypes = std::make_shared<MUtils::TextCollection>();
    });
    std::shared_ptr<ConfigFrame> config;
    orvex::step(at, [&] { config = need(configuration()); });
    enableButton(orvex::XTgToolbar::Stop, false);
    enableButton(orvex::XTgToolbar::Abort, false);
    enableButton(FTestGuide::kFourChannelButton, false);
    orvex::step(at, [&] {
        // Without the allow-fewer option the serial lists start afresh; with it they stay as the
        // previous run left them.
        if (need(config)->AllowFewerch() != 0) return;
        config->setChannelSerNum(QString());
        config->setChannelSNResult(std::make_shared<MUtils::TextCollection>());
        config->setReturnChannelSNs(QString());
        config->ReturnSNFinal(std::make_shared<MUtils::TextCollection>());
    });
    ILivePanel* panel = mfrmTestGuide ? mfrmTestGuide->livePanel(m_family.testType) : nullptr;
    if (m_run.timeIndicatorsAtStart)
        orvex::step(at, [&] {
            const auto rows = need(config)->GridDetails();
            auto copy = std::make_shared<MUtils::TextCollection>();
            if (rows)
                for (const QString& row : *rows)
                    copy->Add(row);
            need(mfrmTestGuide)->InitTimeIndicators(copy);
        });
    // Dual Flow takes the automatic advance setting before the channel choice, so a start the
    // user cancels takes it over too.
    if (m_run.autoAdvanceBeforeChoice)
        orvex::step(at, [&] { MDeclares::mfRunAutoAdvance = need(config)->AutoAdvance(); });
    orvex::step(at, [&] {
        if (m_run.comboVisitedAtStart) need(panel)->ComboVisited = false;
        need(panel)->ClearValues();
    });
    orvex::step(at, [&] { need(mcResult)->setStatus(0); });

    if (!InitVTI(true)) {
        // Refused start: the channel choice was cancelled.
        orvex::step(at, [&] {
            need(mfrmTestGuide)->ResetControls();
            mfrmTestGuide->SetStopTestFlag(false);
        });
        if (m_run.cancelCheckWhenRefused)
            orvex::step(at, [&] {
                if (CTestParams().SetTestCancelled()) need(mfrmTestGuide)->resetStatusbar();
            });
        orvex::step(at, [&] {
            need(mcResult)->setArchiveResults(false);
            mcResult->ArchiveMeasurementData();
        });
        enableButton(orvex::XTgToolbar::Abort, true);
        return;
    }
    // Held for the start: the start's dialogs and waits pump messages, and a user action meanwhile
    // lets go of the element's reference.
    const auto vti = mcIVTI;
    if (!m_run.autoAdvanceBeforeChoice)
        orvex::step(at, [&] { MDeclares::mfRunAutoAdvance = need(config)->AutoAdvance(); });
    CTestParams ctp;
    orvex::step(at, [&] { need(panel)->ClearValues(); });
    orvex::step(at, [&] {
        const auto rows = need(config)->GridDetails();
        auto copy = std::make_shared<CTestParams::GridDetails>();
        if (rows)
            for (const QString& row : *rows)
                copy->Add(row);
        setTestParams(ctp, *config, copy);
    });
    onCaptionChange();
    orvex::step(at, [&] { vti->SetAutoStart(need(config)->AutoStart()); });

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

    bool started = false;
    orvex::step(at, [&] { started = vti->StartTest(ctp); });
    if (mcIVTI != vti) return; // the window was left while the start waited
    if (!started) {
        orvex::step(at, [&] { need(mfrmTestGuide)->StopTimer(); });
        if (vti->PrimeStatusCancelled()) {
            releaseVTI();
            // Nothing ran: the judgement the start made of the empty run goes, so the window
            // comes back idle and offers no result to go on with.
            orvex::step(at, [&] { need(mcResult)->setStatus(0); });
            orvex::step(at, [&] {
                need(mfrmTestGuide)->StopTimer();
                mfrmTestGuide->SetStopTestFlag(false);
                mfrmTestGuide->ResetControls();
            });
            if (!m_run.cancelCheckWhenRefused)
                orvex::step(at, [&] {
                    if (CTestParams().SetTestCancelled()) need(mfrmTestGuide)->resetStatusbar();
                });
            orvex::step(at, [&] {
                need(mcResult)->setArchiveResults(false);
                mcResult->ArchiveMeasurementData();
            });
        }
        enableButton(orvex::XTgToolbar::Abort, true);
        return;
    }
    // The records queued during the start go into the channel runs; the snapshot is not shown.
    orvex::step(at, [&] { vti->GetResult(); });
    enableButton(FTestGuide::kFourChannelButton, true);
    orvex::step(at, [&] { need(mfrmTestGuide)->StartTimer(1000); });
    orvex::step(at, [&] {
        need(mfrmTestGuide)
            ->StatusBarText(tr4(QStringLiteral("20227::Test in progress, press stop to discontinue")));
    });
    orvex::step(at, [&] { need(mcResult)->setMTIID(MUtils::StoreMtiData(mitsSetup, vti->MTIData())); });
    enableButton(orvex::XTgToolbar::Stop, true);
    enableButton(orvex::XTgToolbar::Abort, true);
}

// ------------------------------------------------------------------ result tick

void FlowRunFrame::onResultTimerTick() {
    const QByteArray w = where("mfrmTestGuide_ResultTimerTick");
    const char* at = w.constData();
    std::shared_ptr<CQuelo4Result> data;
    orvex::step(at, [&] { data = need(mcIVTI)->GetResult(); });
    ResultTick(data);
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

    // Remaining time of every channel with a stop time.
    for (const QString& n : entries) {
        orvex::step(at, [&] {
            const auto run = need(mcIVTI)->Channel(n);
            if (!run || run->StoreData().isEmpty()) return;
            const int32_t c = run->OrgChnNumber();
            const QString rec = lastRecord(run->StoreData());
            const auto store =
                need(mcResult)->ReturnChannelDataFMKey(QStringLiteral("CHNAME") + QString::number(c));
            if (!store || rec.isEmpty()) return;
            const int32_t elapsed = MUtils::TimeStringToSeconds(rec.section(QLatin1Char('|'), 4, 4));
            if (store->TimeRemaining() == 0) return;
            const int32_t remaining = std::max(0, store->TimeRemaining() - elapsed);
            store->setTimeRemainingCount(remaining);
            need(mfrmTestGuide)->DisplayRemainTime(c, remaining);
        });
    }

    // A tick nested in an earlier tick's stop pass (its message box, its analyzer waits) stores
    // and shows, but applies no rule.
    if (fTickBusy) return;
    BusyFlag busy(fTickBusy);
    QString alert;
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
            if ((run->BubbleDetected() || run->AirLock()) && run->StoreData().isEmpty()) {
                // The zero record, so that the alarm is handled in this tick.
                run->AddDumyData(m_family.testType);
                run->setDataUpdated(false);
            }
            if (run->InvalidFlag()) {
                alert += cText + QLatin1Char(',');
                run->setInvalidFlag(false);
            }
            if (run->StoreData().isEmpty()) return;
            const QString rec = lastRecord(run->StoreData());
            // The test type's own volume of the record: a Dual Flow record of the primary phase
            // carries it in field 6, with field 2 empty.
            const float vol = static_cast<float>(recordVolume(rec));
            const bool volumeOver = store->Volume() != 0 && vol >= store->Volume();
            const bool stops =
                run->BubbleDetected() || run->AirLock() || (volumeOver && !store->VolumeReached()) ||
                (store->TimeRemainingCount() == 0 && !store->TimeReached() && store->TimeRemainCheck());
            if (!stops) return;

            if (volumeOver)
                orvex::step(at, [&] {
                    orvex::msgbox::show(
                        orvex::HostTranslator::Translate(
                            QStringLiteral("Quelo4"),
                            QStringLiteral(
                                "21004::Test stopped due to the volume at Channel #%%1 is exceeded"),
                            {cText}),
                        orvex::msgbox::OkOnly | orvex::msgbox::Information, messageTitle());
                });
            const bool bubble = run->BubbleDetected();
            const bool airLock = run->AirLock();
            const bool alarm = bubble || airLock;
            if (alarm) {
                orvex::step(at, [&] { orvex::Beep(3000, 400); });
                const QString tail = tr4(QStringLiteral("21023::Please restart the test"));
                QString name;
                QString advice;
                if (bubble) {
                    name = tr4(QStringLiteral("21025::Air bubble"));
                    advice =
                        QStringLiteral("\r\n") +
                        tr4(QStringLiteral(
                            "21036::If the air bubble continues to be detected, disconnect the infusion "
                            "device "
                            "from the Quelo-4 Plus, flush the Quelo-4 Plus measurement channel using a 20 cc "
                            "syringe filled with de-gassed water treated with detergent as per the Operators "
                            "Manual. Reconnect the infusion device to the Quelo-4 Plus measurement channel "
                            "and "
                            "repeat the flow test."));
                }
                if (airLock) name = tr4(QStringLiteral("21026::Air lock"));
                orvex::step(at, [&] {
                    if (!MUtils::mcolChannelInfo)
                        MUtils::mcolChannelInfo = std::make_shared<MUtils::TextCollection>();
                    MUtils::mcolChannelInfo->Add(QString::number(run->ConnectedPort()) + QLatin1Char('|') +
                                                     run->Key() + QLatin1Char('|') + cText,
                                                 cText);
                });
                orvex::step(at,
                            [&] { mcResult->MarkChannelAlarm(store, cText + run->Name(), bubble, airLock); });
                orvex::step(at, [&] {
                    const QString text = orvex::HostTranslator::Translate(
                        QStringLiteral("Quelo4"),
                        QStringLiteral("21020::Test Termination Notice: %%1 detected (Channel #%%2). %%3."),
                        {name, cText, tail});
                    orvex::msgbox::show(text + QLatin1Char('.') + advice,
                                        orvex::msgbox::OkOnly | orvex::msgbox::Information, messageTitle());
                });
            }
            run->setBubbleDetected(false);
            run->setAirLock(false);

            // The message boxes let other events run: the run may have ended meanwhile.
            const auto vti = mcIVTI;
            if (!vti) return;
            orvex::step(at, [&] {
                if (alarm && !vti->CheckAllChannelStatus(c))
                    vti->StopErrorChannel(c);
                else
                    vti->StopTestOnCondition(n, c, n.toInt());
            });
            orvex::step(at, [&] { afterChannelStop(); });
            store->setTimeReached(true);
            store->setVolumeReached(true);
            orvex::step(at, [&] { need(mfrmTestGuide)->ComboSelected(); });
            if (mcIVTI != vti) return;
            if (vti->StopAllChannels()) {
                const int generation = runGeneration();
                onStopTest();
                // A Yes to the remaining channels has begun a new run inside the stop: its
                // window state, channel list and access object are not this pass's to touch.
                if (runGeneration() != generation) {
                    newRun = true;
                    return;
                }
                orvex::step(at, [&] { need(mfrmTestGuide)->SetStopTestFlag(false); });
                MUtils::mcolChannelInfo.reset();
                orvex::step(at, [&] { need(mfrmTestGuide)->ComboSelected(); });
                alert.clear();
                orvex::step(at, [&] { afterChannelStop(); });
            } else {
                orvex::step(at, [&] { need(mfrmTestGuide)->SetStopTestFlag(true); });
            }
        });
        if (newRun) return true;
    }
    return false;
}

// ------------------------------------------------------------------ stop and re-test

void FlowRunFrame::onStopTest() {
    stopRun();
}

void FlowRunFrame::onRetestTheChannel(const QString& sData, const QString& sKey) {
    retestChannel(sData, sKey);
}

} // namespace OrvexQuelo4
