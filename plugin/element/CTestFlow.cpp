#include "plugin/element/CTestFlow.h"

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
#include "plugin/config/CConfigFlow.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/live/ILivePanel.h"
#include "plugin/result/CResultFlow.h"
#include "plugin/views/IResultView.h"
#include "vti/CQuelo4VTI.h"
#include "vti/CTestParams.h"

using OrvexQuelo4::ConfigFrame;
using OrvexQuelo4::ResultFrame;
using OrvexQuelo4::TestElementFrame;
namespace MUtils = OrvexQuelo4::MUtils;
namespace MDeclares = OrvexQuelo4::MDeclares;

namespace {

constexpr long kTestType = 100;

template <class Ptr> const Ptr& need(const Ptr& p) {
    if (!p) orvex::raise(orvex::err::ObjectRequired);
    return p;
}

} // namespace

CTestFlow::CTestFlow()
    : TestElementFrame({kTestType,
                        "CTestFlow",
                        {{"MAVGFR", "20507::Average flow"},
                         {"MIFR", "20501::Min instant flow"},
                         {"MAFR", "20502::Max instant flow"},
                         {"VOL", "20508::Volume"}}}) {}

std::shared_ptr<ConfigFrame> CTestFlow::newConfiguration() const {
    return std::make_shared<CConfigFlow>();
}

std::shared_ptr<TestElementFrame> CTestFlow::newElement() const {
    return std::make_shared<CTestFlow>();
}

std::shared_ptr<ResultFrame> CTestFlow::newResult() const {
    return std::make_shared<CResultFlow>();
}

void CTestFlow::initializeResult(ResultFrame& result, const std::shared_ptr<ConfigFrame>& config) {
    auto flow = std::dynamic_pointer_cast<CConfigFlow>(config);
    dynamic_cast<CResultFlow&>(result).Initialize(flow ? static_cast<float>(flow->FlowRate()) : 0.0f, flow);
}

std::shared_ptr<CConfigFlow> CTestFlow::flowConfig() const {
    return std::dynamic_pointer_cast<CConfigFlow>(configuration());
}

// ------------------------------------------------------------------ start

void CTestFlow::onStartTest() {
    const QByteArray w = where("mfrmTestGuide_StartTest");
    const char* at = w.constData();
    beginRun();
    orvex::step(at, [&] { MDeclares::mfResultValueAsked = false; });
    orvex::step(at, [&] {
        MUtils::mcolSelectedSNs = std::make_shared<MUtils::TextCollection>();
        MUtils::mcolGraphTypes = std::make_shared<MUtils::TextCollection>();
    });
    std::shared_ptr<CConfigFlow> config;
    orvex::step(at, [&] { config = need(flowConfig()); });
    enableButton(orvex::XTgToolbar::Stop, false);
    enableButton(orvex::XTgToolbar::Abort, false);
    enableButton(OrvexQuelo4::FTestGuide::kFourChannelButton, false);
    orvex::step(at, [&] {
        // Without the allow-fewer option the serial lists start afresh; with it they stay as the
        // previous run left them.
        if (need(config)->AllowFewerch() != 0) return;
        config->setChannelSerNum(QString());
        config->setChannelSNResult(std::make_shared<MUtils::TextCollection>());
        config->setReturnChannelSNs(QString());
        config->ReturnSNFinal(std::make_shared<MUtils::TextCollection>());
    });
    OrvexQuelo4::ILivePanel* panel = mfrmTestGuide ? mfrmTestGuide->livePanel(kTestType) : nullptr;
    orvex::step(at, [&] {
        need(panel)->ComboVisited = false;
        panel->ClearValues();
    });
    orvex::step(at, [&] { need(mcResult)->setStatus(0); });

    if (!InitVTI(true)) {
        // Refused start: the channel choice was cancelled.
        orvex::step(at, [&] {
            need(mfrmTestGuide)->ResetControls();
            mfrmTestGuide->SetStopTestFlag(false);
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
    orvex::step(at, [&] { MDeclares::mfRunAutoAdvance = need(config)->AutoAdvance(); });
    CTestParams ctp;
    orvex::step(at, [&] { need(panel)->ClearValues(); });
    orvex::step(at, [&] {
        const auto rows = need(config)->GridDetails();
        auto copy = std::make_shared<CTestParams::GridDetails>();
        if (rows)
            for (const QString& row : *rows)
                copy->Add(row);
        ctp.SetFlowTestParams(static_cast<float>(config->FlowRate()), copy);
    });
    onCaptionChange();
    orvex::step(at, [&] { vti->SetAutoStart(need(config)->AutoStart()); });

    OrvexQuelo4::IResultView* grid = mfrmTestGuide ? mfrmTestGuide->resultView(kTestType) : nullptr;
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
            orvex::step(at, [&] {
                need(mfrmTestGuide)->StopTimer();
                mfrmTestGuide->SetStopTestFlag(false);
                mfrmTestGuide->ResetControls();
            });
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
    enableButton(OrvexQuelo4::FTestGuide::kFourChannelButton, true);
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

void CTestFlow::onResultTimerTick() {
    const QByteArray w = where("mfrmTestGuide_ResultTimerTick");
    const char* at = w.constData();
    std::shared_ptr<CQuelo4Result> data;
    orvex::step(at, [&] { data = need(mcIVTI)->GetResult(); });
    ResultTick(data);
}

void CTestFlow::ResultTick(const std::shared_ptr<CQuelo4Result>& data) {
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

bool CTestFlow::stopPass(const QStringList& entries, QString& alert) {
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
                run->AddDumyData(kTestType);
                run->setDataUpdated(false);
            }
            if (run->InvalidFlag()) {
                alert += cText + QLatin1Char(',');
                run->setInvalidFlag(false);
            }
            if (run->StoreData().isEmpty()) return;
            const QString rec = lastRecord(run->StoreData());
            const float vol =
                static_cast<float>(MUtils::PercentTextToDouble(rec.section(QLatin1Char('|'), 2, 2)));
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
            } else {
                orvex::step(at, [&] { need(mfrmTestGuide)->SetStopTestFlag(true); });
            }
        });
        if (newRun) return true;
    }
    return false;
}

// ------------------------------------------------------------------ stop

void CTestFlow::onStopTest() {
    const QByteArray w = where("mfrmTestGuide_StopTest");
    const char* at = w.constData();
    // Kept alive through the stop: its waits and the question pump messages.
    const auto self = shared_from_this();
    std::shared_ptr<CConfigFlow> config;
    orvex::step(at, [&] { config = flowConfig(); });
    mcTestParams = std::make_shared<CTestParams>();
    const auto params = mcTestParams;
    orvex::step(at, [&] {
        if (params->TotalChannelsRemaining() > 0) params->setAgainRunTest(true);
    });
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
        orvex::step(at, [&] { need(mfrmTestGuide)->DisplayRemainTime(-1, -1); });
        if (vti->StopAllChannels()) {
            if (mcIVTI == vti) releaseVTI();
            orvex::step(at, [&] {
                need(mfrmTestGuide)->StopTimer();
                mfrmTestGuide->SetStopTestFlag(false);
                mfrmTestGuide->ResetControls();
            });
            MUtils::mcolChannelInfo.reset();
            orvex::step(at, [&] {
                need(mfrmTestGuide)->ComboSelected();
                mfrmTestGuide->ShowFlowRateAlert(QString());
            });
            if (params->TotalChannelsRemaining() > 0) {
                int answer = orvex::msgbox::No;
                orvex::step(at, [&] {
                    answer = orvex::msgbox::show(
                        tr4(QStringLiteral("29550::Do you want to test the remaining channels?")),
                        orvex::msgbox::YesNo | orvex::msgbox::Question, messageTitle());
                });
                if (answer == orvex::msgbox::Yes) {
                    orvex::step(at, [&] { need(mfrmTestGuide)->setStartClicked(false); });
                    orvex::step(at, [&] {
                        need(mcResult)->setArchiveResults(true);
                        mcResult->ArchiveMeasurementData();
                    });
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
                    orvex::step(at, [&] {
                        need(mcResult)->setArchiveResults(false);
                        mcResult->ArchiveMeasurementData();
                    });
                }
            } else {
                params->setTestStopped(true);
                orvex::step(at, [&] {
                    need(mcResult)->setArchiveResults(false);
                    mcResult->ArchiveMeasurementData();
                });
            }
            orvex::step(at, [&] {
                const int32_t allow = need(config)->AllowFewerch();
                if ((allow == 0 || allow == 1) && params->TotalChannelsRemaining() == 0 &&
                    params->TestStopped())
                    params->setAgainRunTest(false);
            });
        } else {
            orvex::step(at, [&] { need(mfrmTestGuide)->SetStopTestFlag(true); });
        }
    }
    if (!mfrmTestGuide) return;
    bool advance = false;
    orvex::step(at, [&] {
        advance = need(need(miteBase)->Result())->Status() == 1 && MDeclares::mfRunAutoAdvance &&
                  MDeclares::mlAutoStartStage != 3;
    });
    if (!advance) return;
    orvex::step(at, [&] { waitAutoAdvance(500); });
    NextTest();
    MDeclares::mlAutoStartStage = 1;
}

// ------------------------------------------------------------------ re-test

void CTestFlow::onRetestTheChannel(const QString& sData, const QString& sKey) {
    // A failure ends the re-test where it happened (the buttons may stay disabled); it is traced
    // here rather than thrown back through the panel's button.
    orvex::guarded(where("mfrmTestGuide_RetestTheChannel").constData(), [&] {
        if (!mcIVTI) return;
        const QStringList parts = sData.split(QLatin1Char('|'));
        if (parts.size() < 3) orvex::raise(orvex::err::SubscriptOutOfRange);
        bool ok = false;
        const int32_t c = parts[2].trimmed().toInt(&ok);
        if (!ok) orvex::raise(orvex::err::TypeMismatch);
        enableButton(orvex::XTgToolbar::Abort, false);
        enableButton(orvex::XTgToolbar::Stop, false);
        const auto store =
            need(mcResult)->ReturnChannelDataFMKey(QStringLiteral("CHNAME") + QString::number(c));
        mcResult->ResetChannelResult(store);
        resetStopData(*store);
        HandleResult(nullptr);
        if (MUtils::mcolChannelInfo && MUtils::mcolChannelInfo->Contains(sKey))
            MUtils::mcolChannelInfo->Remove(sKey);
        const auto vti = mcIVTI;
        vti->StartChannel(c, kTestType);
        if (mfrmTestGuide) mfrmTestGuide->ComboSelected();
        enableButton(orvex::XTgToolbar::Abort, true);
        enableButton(orvex::XTgToolbar::Stop, true);
    });
}
