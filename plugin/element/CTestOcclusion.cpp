#include "plugin/element/CTestOcclusion.h"

#include "common/Guard.h"
#include "host/BaseTestElement.h"
#include "host/HostTranslator.h"
#include "host/ResultStatus.h"
#include "platform/automation/RuntimeError.h"
#include "platform/messagebox/Beep.h"
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/interfaces/ILivePanel.h"
#include "plugin/result/CResultOcclusion.h"
#include "plugin/interfaces/IResultView.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"
#include "vti/CTestParams.h"

using OrvexQuelo4::ConfigFrame;
using OrvexQuelo4::FlowRunFrame;
using OrvexQuelo4::ILivePanel;
using OrvexQuelo4::IResultView;
using OrvexQuelo4::ResultFrame;
using OrvexQuelo4::TestElementFrame;
namespace MUtils = OrvexQuelo4::MUtils;

namespace {

TestElementFrame::Family occlusionFamily() {
    TestElementFrame::Family f{
        200, "CTestOcclusion", {{"PKPR", "20605::Peak pressure"}, {"TIMPEAK", "20606::Time of Peak"}}};
    f.keepsLimits = true;
    f.printTraces = false;
    f.paramsEveryResult = true;
    f.parts = TestElementFrame::partsOf<CTestOcclusion, CConfigOcclusion, CResultOcclusion>();
    return f;
}

FlowRunFrame::RunTraits occlusionRun() {
    FlowRunFrame::RunTraits r;
    r.timeIndicatorsAtStart = true;
    r.autoAdvanceBeforeChoice = true;
    r.cancelCheckWhenRefused = true;
    r.analyzerAutoStart = false;
    r.againRunFlagToParams = true;
    r.primingCancel = false;
    return r;
}

} // namespace

CTestOcclusion::CTestOcclusion() : FlowRunFrame(occlusionFamily(), occlusionRun()) {}

void CTestOcclusion::afterCopyCloneData() {
    if (auto occlusion = std::dynamic_pointer_cast<CConfigOcclusion>(mcConfig)) occlusion->setOwner(miteBase);
}

void CTestOcclusion::setTestParams(CTestParams& ctp, const ConfigFrame& config,
                                   const std::shared_ptr<::vti::GridDetails>& rows) {
    ctp.SetOcclTestParams(static_cast<float>(dynamic_cast<const CConfigOcclusion&>(config).FlowRate()), rows);
}

// ------------------------------------------------------------------ start

void CTestOcclusion::beforeChannelChoice(const char* at) {
    // The measurements of an earlier run go, unless they are kept for the remaining channels.
    orvex::step(at, [&] {
        auto result = std::dynamic_pointer_cast<CResultOcclusion>(mcResult);
        if (!need(result)->ArchiveResults()) result->ClearMeasurements();
    });
}

void CTestOcclusion::afterConnect(const char* at) {
    orvex::step(at, [&] {
        if (mfrmTestGuide) need(mcResult)->UpdateFlowCurveLimit(mfrmTestGuide->ToolBarSelStd());
    });
    orvex::step(at, [&] { need(mcResult)->setStatus(orvex::resultstatus::kNotJudged); });
}

// ------------------------------------------------------------------ poll

void CTestOcclusion::onResultTimerTick() {
    const QByteArray w = where("mfrmTestGuide_ResultTimerTick");
    const char* at = w.constData();
    const std::shared_ptr<CQuelo4Result> data = collectResults(at);
    orvex::step(at, [&] { need(mfrmTestGuide)->ShowFlowRateAlert(QString()); });
    if (!data) return;
    const QStringList entries = entryList(data->RunningChannels());
    if (entries.isEmpty()) return;
    onCaptionChange();
    HandleResult(data);

    // A poll nested in an earlier poll's over-pressure message stops the channels that report an
    // over pressure now, and their messages follow the open one; nested in the analyzer waits it
    // only stores and shows (it would report the same channel a second time).
    if (nestedStopPass([&] { overPressurePass(entries); })) return;
    BusyFlag busy(fTickBusy);
    overPressurePass(entries);
}

void CTestOcclusion::overPressurePass(const QStringList& entries) {
    const QByteArray w = where("mfrmTestGuide_ResultTimerTick");
    const char* at = w.constData();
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
    orvex::step(at, [&] { offerRetest(run, cText); });
    const auto store =
        mcResult ? mcResult->ReturnChannelDataFMKey(QStringLiteral("CHNAME") + cText) : nullptr;
    orvex::step(at, [&] {
        need(std::dynamic_pointer_cast<CResultOcclusion>(mcResult))
            ->MarkChannelAlarm(store, cText + run.Name());
    });
    run.setOverPressureDetected(false);
    orvex::step(at, [&] {
        need(store)->setChannelInformation(QString::number(run.ConnectedPort()) + QLatin1Char('|') + cText);
    });

    // An over pressure is an alarm: the channel stops as an error channel while others still run.
    // The beep and the message come once it has stopped.
    Notices notices;
    notices.push_back([] { orvex::Beep(3000, 400); });
    notices.push_back([cText] {
        notice(
            OrvexQuelo4::MUtils::translated(
                QStringLiteral("21021::Test Termination Notice: Over pressure detected (Channel #%%1). %%2."),
                {cText, tr4(QStringLiteral("21023::Please restart the test"))}),
            stopNote(cText, "over pressure detected"));
    });
    return stopChannel(at, n, c, true, nullptr, std::move(notices)) == ChannelStop::NewRun;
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
        result->setStatus(orvex::resultstatus::kNotJudged);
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
