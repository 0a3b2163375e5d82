#include "plugin/element/CTestOcclusion.h"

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
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/live/ILivePanel.h"
#include "plugin/result/CResultOcclusion.h"
#include "plugin/views/IResultView.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"
#include "vti/CTestParams.h"

using OrvexQuelo4::ConfigFrame;
using OrvexQuelo4::FTestGuide;
using OrvexQuelo4::ILivePanel;
using OrvexQuelo4::IResultView;
using OrvexQuelo4::ResultFrame;
using OrvexQuelo4::TestElementFrame;
namespace MUtils = OrvexQuelo4::MUtils;
namespace MDeclares = OrvexQuelo4::MDeclares;

namespace {

TestElementFrame::Family occlusionFamily() {
    TestElementFrame::Family f{
        200, "CTestOcclusion", {{"PKPR", "20605::Peak pressure"}, {"TIMPEAK", "20606::Time of Peak"}}};
    f.keepsLimits = true;
    f.printTraces = false;
    f.paramsEveryResult = true;
    return f;
}

} // namespace

CTestOcclusion::CTestOcclusion() : TestElementFrame(occlusionFamily()) {}

std::shared_ptr<ConfigFrame> CTestOcclusion::newConfiguration() const {
    return std::make_shared<CConfigOcclusion>();
}

std::shared_ptr<TestElementFrame> CTestOcclusion::newElement() const {
    return std::make_shared<CTestOcclusion>();
}

std::shared_ptr<ResultFrame> CTestOcclusion::newResult() const {
    return std::make_shared<CResultOcclusion>();
}

void CTestOcclusion::initializeResult(ResultFrame& result, const std::shared_ptr<ConfigFrame>& config) {
    dynamic_cast<CResultOcclusion&>(result).Initialize(std::dynamic_pointer_cast<CConfigOcclusion>(config));
}

void CTestOcclusion::afterCopyCloneData() {
    if (auto occlusion = std::dynamic_pointer_cast<CConfigOcclusion>(mcConfig)) occlusion->setOwner(miteBase);
}

namespace {

template <class Ptr> const Ptr& need(const Ptr& p) {
    if (!p) orvex::raise(orvex::err::ObjectRequired);
    return p;
}

std::shared_ptr<MUtils::TextCollection> copyOf(const OrvexQuelo4::GridRowsPtr& rows) {
    auto copy = std::make_shared<MUtils::TextCollection>();
    if (rows)
        for (const QString& row : *rows)
            copy->Add(row);
    return copy;
}

} // namespace

// ------------------------------------------------------------------ start

void CTestOcclusion::onStartTest() {
    const QByteArray w = where("mfrmTestGuide_StartTest");
    const char* at = w.constData();
    beginRun();
    orvex::step(at, [&] {
        MDeclares::mfResultValueAsked = false;
        MUtils::mcolSelectedSNs = std::make_shared<MUtils::TextCollection>();
        MUtils::mcolGraphTypes = std::make_shared<MUtils::TextCollection>();
    });
    enableButton(orvex::XTgToolbar::Stop, false);
    enableButton(orvex::XTgToolbar::Abort, false);
    enableButton(FTestGuide::kFourChannelButton, false);
    auto result = std::dynamic_pointer_cast<CResultOcclusion>(mcResult);
    // The measurements of an earlier run go, unless they are kept for the remaining channels.
    orvex::step(at, [&] {
        if (!need(result)->ArchiveResults()) result->ClearMeasurements();
    });
    std::shared_ptr<CConfigOcclusion> config;
    orvex::step(at, [&] { config = need(std::dynamic_pointer_cast<CConfigOcclusion>(configuration())); });
    orvex::step(at, [&] { need(mfrmTestGuide)->InitTimeIndicators(copyOf(need(config)->GridDetails())); });
    ILivePanel* panel = mfrmTestGuide ? mfrmTestGuide->livePanel(200) : nullptr;
    orvex::step(at, [&] {
        need(panel)->ClearValues();
        panel->ComboVisited = false;
    });
    orvex::step(at, [&] { need(mcResult)->setStatus(0); });
    orvex::step(at, [&] { MDeclares::mfRunAutoAdvance = need(config)->AutoAdvance(); });
    orvex::step(at, [&] {
        if (need(config)->AllowFewerch() != 0) return;
        config->setChannelSerNum(QString());
        config->setReturnChannelSNs(QString());
        config->setChannelSNResult(std::make_shared<MUtils::TextCollection>());
        config->ReturnSNFinal(std::make_shared<MUtils::TextCollection>());
    });

    if (!InitVTI(true)) {
        orvex::step(at, [&] {
            need(mfrmTestGuide)->ResetControls();
            mfrmTestGuide->SetStopTestFlag(false);
        });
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
    const auto vti = mcIVTI;
    orvex::step(at, [&] {
        if (mfrmTestGuide) need(mcResult)->UpdateFlowCurveLimit(mfrmTestGuide->ToolBarSelStd());
    });
    CTestParams ctp;
    orvex::step(at, [&] { need(mcResult)->setStatus(0); });
    orvex::step(at, [&] { need(panel)->ClearValues(); });
    onCaptionChange();
    orvex::step(at, [&] {
        ctp.SetOcclTestParams(static_cast<float>(need(config)->FlowRate()), copyOf(config->GridDetails()));
    });
    // The occlusion test never lets the analyzer start a channel by itself.
    orvex::step(at, [&] { vti->SetAutoStart(false); });
    IResultView* grid = mfrmTestGuide ? mfrmTestGuide->resultView(200) : nullptr;
    orvex::step(at, [&] {
        need(grid)->ClearItems();
        grid->ClearValues();
    });
    orvex::step(at, [&] { need(mcResult)->ClearNAddInitailMeasurements(config); });
    orvex::step(at, [&] { need(mfrmTestGuide)->setTestChannels(need(config)->TGCollection()); });
    orvex::step(at, [&] {
        need(mfrmTestGuide)->ChannelSelected();
        mfrmTestGuide->ContentsTabSelection();
    });
    orvex::step(at, [&] {
        need(mcResult)->CheckLimits(need(miteBase)->Limits(),
                                    mitsSetup ? mitsSetup->SelectedStandards() : nullptr);
    });
    orvex::step(at, [&] { need(grid)->ShowTestResult(need(miteBase)->Result()); });
    orvex::step(at, [&] {
        const orvex::TgSelectedStandard standard = need(mfrmTestGuide)->xtbToolbar()->SelectedStandard();
        if (standard.AlphaName.isEmpty() && standard.CompleteName.isEmpty()) return;
        need(grid)->SelectStandard(standard.AlphaName, standard.CompleteName, standard.CalculateLimits);
    });
    orvex::step(at, [&] { ctp.setSetAgainRunFlag(need(mfrmTestGuide)->SetAgainRunFlag()); });

    bool started = false;
    orvex::step(at, [&] { started = vti->StartTest(ctp); });
    if (mcIVTI != vti) return; // the window was left while the start waited
    if (!started) {
        orvex::step(at, [&] { need(mfrmTestGuide)->StopTimer(); });
        enableButton(orvex::XTgToolbar::Abort, true);
        return;
    }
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

// ------------------------------------------------------------------ poll

void CTestOcclusion::onResultTimerTick() {
    const QByteArray w = where("mfrmTestGuide_ResultTimerTick");
    const char* at = w.constData();
    std::shared_ptr<CQuelo4Result> data;
    const auto vti = mcIVTI;
    orvex::step(at, [&] { data = need(vti)->GetResult(); });
    markLostChannels(vti);
    orvex::step(at, [&] { need(mfrmTestGuide)->ShowFlowRateAlert(QString()); });
    if (!data) return;
    const QStringList entries = entryList(data->RunningChannels());
    if (entries.isEmpty()) return;
    onCaptionChange();
    HandleResult(data);

    // A poll nested in an earlier poll's over-pressure message or analyzer waits stores and shows,
    // but applies no rule: it would report the same channel a second time.
    if (fTickBusy) return;
    BusyFlag busy(fTickBusy);
    for (const QString& n : entries) {
        if (!mcIVTI) break;
        bool newRun = false;
        orvex::guarded(at, [&] {
            const auto run = mcIVTI->Channel(n);
            if (!run || run->Key().isEmpty() || n.toInt() < 0) return;
            // Records the analyzer marks invalid raise nothing in the occlusion test.
            if (run->InvalidFlag()) run->setInvalidFlag(false);
            if (run->OverPressureDetected()) newRun = overPressure(*run, n);
        });
        if (newRun) return;
    }
}

bool CTestOcclusion::overPressure(CChannelRun& run, const QString& n) {
    const QByteArray w = where("mfrmTestGuide_ResultTimerTick");
    const char* at = w.constData();
    const int32_t c = run.OrgChnNumber();
    const QString cText = QString::number(c);
    orvex::step(at, [&] {
        if (!MUtils::mcolChannelInfo) MUtils::mcolChannelInfo = std::make_shared<MUtils::TextCollection>();
        MUtils::mcolChannelInfo->Add(QString::number(run.ConnectedPort()) + QLatin1Char('|') + run.Key() +
                                         QLatin1Char('|') + cText,
                                     cText);
    });
    orvex::step(at, [&] { orvex::Beep(3000, 400); });
    const auto store =
        mcResult ? mcResult->ReturnChannelDataFMKey(QStringLiteral("CHNAME") + cText) : nullptr;
    orvex::step(at, [&] {
        need(std::dynamic_pointer_cast<CResultOcclusion>(mcResult))
            ->MarkChannelAlarm(store, cText + run.Name());
    });
    orvex::step(at, [&] {
        orvex::msgbox::show(
            orvex::HostTranslator::Translate(
                QStringLiteral("Quelo4"),
                QStringLiteral("21021::Test Termination Notice: Over pressure detected (Channel #%%1). %%2."),
                {cText, tr4(QStringLiteral("21023::Please restart the test"))}),
            orvex::msgbox::OkOnly | orvex::msgbox::Information, messageTitle(),
            stopNote(cText, "over pressure detected"));
    });
    run.setOverPressureDetected(false);
    orvex::step(at, [&] {
        need(store)->setChannelInformation(QString::number(run.ConnectedPort()) + QLatin1Char('|') + cText);
    });

    // The message box lets other events run: the run may have ended meanwhile.
    const auto vti = mcIVTI;
    if (!vti) return false;
    orvex::step(at, [&] {
        if (!vti->CheckAllChannelStatus(c))
            vti->StopErrorChannel(c);
        else
            vti->StopTestOnCondition(n, c, n.toInt());
    });
    orvex::step(at, [&] { need(mfrmTestGuide)->ComboSelected(); });
    if (mcIVTI != vti) return false;
    if (vti->StopAllChannels()) {
        const int generation = runGeneration();
        stopRun();
        // A Yes to the remaining channels began a new run inside the stop: not this pass's.
        if (runGeneration() != generation) return true;
        orvex::step(at, [&] { need(mfrmTestGuide)->SetStopTestFlag(false); });
        MUtils::mcolChannelInfo.reset();
        orvex::step(at, [&] { need(mfrmTestGuide)->ComboSelected(); });
    } else {
        orvex::step(at, [&] { need(mfrmTestGuide)->SetStopTestFlag(true); });
    }
    return false;
}

// ------------------------------------------------------------------ reset

void CTestOcclusion::onReset() {
    const QByteArray w = where("mfrmTestGuide_Reset");
    const char* at = w.constData();
    if (const auto vti = mcIVTI) {
        orvex::step(at, [&] { vti->DestroyVTI(false); });
        if (mcIVTI == vti) releaseVTI();
        // The run is over: without this the result timer would poll a released access object and
        // the window would keep its run state, so that neither Stop nor Abort could leave it.
        orvex::step(at, [&] {
            need(mfrmTestGuide)->StopTimer();
            mfrmTestGuide->SetStopTestFlag(false);
        });
        MUtils::mcolChannelInfo.reset();
    }
    // The user agreed to reset the previous values: the result's rows and the grid's go.
    orvex::step(at, [&] {
        auto result = need(std::dynamic_pointer_cast<CResultOcclusion>(mcResult));
        result->ClearMeasurements();
        result->setStatus(0);
    });
    orvex::step(at, [&] {
        if (IResultView* grid = mfrmTestGuide ? mfrmTestGuide->resultView(200) : nullptr) grid->ClearItems();
    });
    orvex::step(at, [&] {
        if (ILivePanel* panel = mfrmTestGuide ? mfrmTestGuide->livePanel(200) : nullptr) panel->ClearValues();
    });
    orvex::step(at, [&] {
        if (mfrmTestGuide) mfrmTestGuide->ResetControls();
    });
    orvex::step(at, [&] { need(std::dynamic_pointer_cast<CResultOcclusion>(mcResult))->ClearArchive(); });
}
