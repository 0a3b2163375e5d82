/*
 * Runs one test element of the host around its own window and instrument connection. A base
 * element holds configuration, limits and result, and most getters pass through to it, while a
 * Family value supplies the parts and switches that differ between kinds of element. Perform makes
 * or reuses the result, opens the window and blocks in its modal show; the window's events drive
 * the handlers, which share the result, window and VTI object. Afterwards the user's action
 * decides whether the result is committed or dropped. The element must already be owned by a
 * shared_ptr, since Initialize, CopyCloneData and Perform call shared_from_this.
 */
#include "plugin/element/TestElementFrame.h"

#include "common/FPeriodicTimer.h"
#include "common/Guard.h"
#include "common/Wait.h"
#include "host/BaseTestElement.h"
#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/HostTranslator.h"
#include "host/ILimitData.h"
#include "host/IResultData.h"
#include "host/IStandards.h"
#include "host/ITestFilter.h"
#include "host/ITestSetup.h"
#include "host/IXmlElement.h"
#include "host/ResultStatus.h"
#include "host/TgButton.h"
#include "host/XTgToolbar.h"
#include "platform/automation/RuntimeError.h"
#include "platform/messagebox/MessageBox.h"
#include "plugin/config/ConfigFrame.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CLimitData.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/result/ResultFrame.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4Result.h"
#include "vti/CQuelo4VTI.h"
#include "vti/CTestParams.h"

#include <QApplication>
#include <QCursor>
#include <utility>

namespace OrvexQuelo4 {

namespace rs = orvex::resultstatus;

namespace {

// A getter of the base element under the member's trace name; a failure gives the default.
template <class R>
R forwarded(const QByteArray& where, const std::shared_ptr<orvex::BaseTestElement>& base,
            R (orvex::BaseTestElement::*getter)() const) {
    // Terminate drops the base, so need can fail here; the caller then gets R(), which is 0 for an
    // id and null for a shared pointer.
    return orvex::guarded(where.constData(), [&] { return (TestElementFrame::need(base).get()->*getter)(); }, R());
}

} // namespace

// The base exists from construction on, so the forwarding members have a target before Initialize.
// Limits and configuration have to wait for Initialize, because shared_from_this cannot be used in
// a constructor.
TestElementFrame::TestElementFrame(Family family)
    : m_family(std::move(family)), miteBase(std::make_shared<orvex::BaseTestElement>()) {}

// The order is window, VTI object, base element: the handlers of the window use the other two. The
// whole body is guarded because an exception must not leave a destructor.
TestElementFrame::~TestElementFrame() {
    orvex::guarded(where("Class_Terminate").constData(), [&] {
        // A window still open here belongs to a Perform that never ended: it goes first, so no
        // event of it reaches a half-destroyed element.
        if (mfrmTestGuide) unloadWindow();
        releaseVTI();
        // The base is already null here when the host called Terminate before letting go of the
        // element.
        if (miteBase) {
            miteBase->Terminate();
            miteBase.reset();
        }
    });
}

// Returns the trace name by value, for example "OrvexQuelo4.", the family's class name and
// ".Perform" joined. Whoever takes constData() must keep the array alive as long as the pointer is
// used: a temporary lasts only to the end of its full expression, which is why longer methods keep
// it in a local named w.
QByteArray TestElementFrame::where(const char* procedure) const {
    return QByteArray("OrvexQuelo4.") + m_family.className + '.' + procedure;
}

QString TestElementFrame::tr4(const QString& text) {
    return OrvexQuelo4::MUtils::translated(text);
}

QString TestElementFrame::messageTitle() {
    return tr4(QStringLiteral("20952::Orvex Quelo-4 Plus Plug-In"));
}

// Builds the untranslated line for the log, so stopNote("2", "volume reached") gives "channel 2
// stopped: volume reached". The reason is read as Latin-1.
QString TestElementFrame::stopNote(const QString& testChannel, const char* reason) {
    return QStringLiteral("channel %1 stopped: %2").arg(testChannel, QLatin1String(reason));
}

void TestElementFrame::notice(const QString& text, const QString& note) {
    orvex::msgbox::show(text, orvex::msgbox::OkOnly | orvex::msgbox::Information, messageTitle(), note);
}

// The box shows the translated text with the channel number filled in, while the note beside it
// stays in English whatever the language.
void TestElementFrame::volumeNotice(const QString& testChannel) {
    notice(OrvexQuelo4::MUtils::translated(
               QStringLiteral("21004::Test stopped due to the volume at Channel #%%1 is exceeded"),
               {testChannel}),
           stopNote(testChannel, "volume reached"));
}

void TestElementFrame::timeNote(const QString& testChannel) {
    // The stop at the set time shows no box; a log still says why the channel stopped.
    orvex::msgbox::note(stopNote(testChannel, "time reached"));
}

// Call this only with at least one flag set: with neither, the text would still name an air
// bubble. With both set, the name comes from airLock and the added advice from bubble.
void TestElementFrame::alarmNotice(bool bubble, bool airLock, const QString& testChannel) {
    const QString tail = tr4(QStringLiteral("21023::Please restart the test"));
    // An air lock names the alarm when both were detected; the advice is the bubble's.
    const QString name =
        airLock ? tr4(QStringLiteral("21026::Air lock")) : tr4(QStringLiteral("21025::Air bubble"));
    QString advice;
    if (bubble)
        advice = QStringLiteral("\r\n") +
                 tr4(QStringLiteral(
                     "21036::If the air bubble continues to be detected, disconnect the infusion device "
                     "from the Quelo-4 Plus, flush the Quelo-4 Plus measurement channel using a 20 cc "
                     "syringe filled with de-gassed water treated with detergent as per the Operators "
                     "Manual. Reconnect the infusion device to the Quelo-4 Plus measurement channel and "
                     "repeat the flow test."));
    notice(OrvexQuelo4::MUtils::translated(
               QStringLiteral("21020::Test Termination Notice: %%1 detected (Channel #%%2). %%3."),
               {name, testChannel, tail}) +
           QLatin1Char('.') + advice);
}

// Records a channel for a later retest as "port|key|channel", so port 5, key K and channel 2 give
// "5|K|2". The channel number also serves as the collection key.
void TestElementFrame::offerRetest(const CChannelRun& run, const QString& testChannel) {
    // The collection is made on first use, because onUserAction resets it whenever the window is
    // left with an action.
    if (!MUtils::mcolChannelInfo) MUtils::mcolChannelInfo = std::make_shared<MUtils::TextCollection>();
    MUtils::mcolChannelInfo->Add(QString::number(run.ConnectedPort()) + QLatin1Char('|') + run.Key() +
                                     QLatin1Char('|') + testChannel,
                                 testChannel);
}

// Copies the rows one by one, so later additions to or removals from the source do not reach the
// copy. A null source gives an empty collection, not null, and any keys of the source are not
// carried over.
std::shared_ptr<orvex::Collection<QString>> TestElementFrame::copyOfRows(
    const std::shared_ptr<const orvex::Collection<QString>>& rows) {
    auto copy = std::make_shared<orvex::Collection<QString>>();
    if (rows)
        for (const QString& row : *rows)
            copy->Add(row);
    return copy;
}

// The flag is set before ArchiveMeasurementData is called, and both sit in one step: if the result
// is missing, neither happens.
void TestElementFrame::archiveResults(const char* at, bool archived) {
    orvex::step(at, [&] {
        need(mcResult)->setArchiveResults(archived);
        mcResult->ArchiveMeasurementData();
    });
}

// Leaves the status bar alone unless the cancelled flag is set, so a run that was not cancelled
// keeps its last text.
void TestElementFrame::resetCancelledStatus(const char* at) {
    orvex::step(at, [&] {
        if (CTestParams().SetTestCancelled()) need(mfrmTestGuide)->resetStatusbar();
    });
}

void TestElementFrame::resetSerialLists(const char* at, const std::shared_ptr<ConfigFrame>& config) {
    orvex::step(at, [&] {
        // Without the allow-fewer option the serial lists start afresh; with it they stay as the
        // previous run left them.
        if (need(config)->AllowFewerch() != 0) return;
        // The two collections are made separately, so an entry added to one does not appear in the
        // other.
        config->setChannelSerNum(QString());
        config->setChannelSNResult(std::make_shared<MUtils::TextCollection>());
        config->setReturnChannelSNs(QString());
        config->ReturnSNFinal(std::make_shared<MUtils::TextCollection>());
    });
}

bool TestElementFrame::askRemainingChannels(const char* at) {
    // Starts as No, so a question that could not be shown counts as declined and the run does not
    // go on to the remaining channels.
    int answer = orvex::msgbox::No;
    orvex::step(at, [&] {
        answer = orvex::msgbox::show(tr4(QStringLiteral("29550::Do you want to test the remaining channels?")),
                                     orvex::msgbox::YesNo | orvex::msgbox::Question, messageTitle());
    });
    return answer == orvex::msgbox::Yes;
}

// ------------------------------------------------------------------ forwarding

QString TestElementFrame::PlugInID() const {
    return QStringLiteral("Quelo4");
}

long TestElementFrame::TestID() const {
    return forwarded(where("ITestElement_TestID"), miteBase, &orvex::BaseTestElement::TestID);
}

long TestElementFrame::ID() const {
    return forwarded(where("ITestElement_ID"), miteBase, &orvex::BaseTestElement::ID);
}

void TestElementFrame::SetID(long id) {
    orvex::guarded(where("ITestElement_ID").constData(), [&] { need(miteBase)->SetID(id); });
}

std::shared_ptr<orvex::ITestElement> TestElementFrame::Parent() const {
    return forwarded(where("ITestElement_Parent"), miteBase, &orvex::BaseTestElement::Parent);
}

void TestElementFrame::SetParent(const std::shared_ptr<orvex::ITestElement>& parent) {
    orvex::guarded(where("ITestElement_Parent").constData(), [&] { need(miteBase)->SetParent(parent); });
}

std::shared_ptr<orvex::ITestInfo> TestElementFrame::Info() const {
    return forwarded(where("ITestElement_Info"), miteBase, &orvex::BaseTestElement::Info);
}

std::shared_ptr<orvex::ITestFilter> TestElementFrame::Filter() const {
    return forwarded(where("ITestElement_Filter"), miteBase, &orvex::BaseTestElement::Filter);
}

std::shared_ptr<orvex::IResultData> TestElementFrame::Result() const {
    return forwarded(where("ITestElement_Result"), miteBase, &orvex::BaseTestElement::Result);
}

std::shared_ptr<orvex::ILimitData> TestElementFrame::Limits() const {
    return forwarded(where("ITestElement_Limits"), miteBase, &orvex::BaseTestElement::Limits);
}

std::shared_ptr<orvex::IConfigData> TestElementFrame::Configuration() const {
    return forwarded(where("ITestElement_Configuration"), miteBase, &orvex::BaseTestElement::Configuration);
}

std::shared_ptr<orvex::IXmlElement> TestElementFrame::Save(const std::shared_ptr<orvex::IXmlDocument>& owner,
                                                           long saveMode) {
    return orvex::guarded(
        where("ITestElement_Save").constData(), [&] { return need(miteBase)->Save(owner, saveMode); },
        std::shared_ptr<orvex::IXmlElement>());
}

// Gives null when cloning fails or the clone is not a BaseTestElement; CopyCloneData then keeps
// the base it already has.
std::shared_ptr<orvex::BaseTestElement> TestElementFrame::CloneSuperClass() {
    return orvex::guarded(
        where("CloneSuperClass").constData(),
        [&] { return std::dynamic_pointer_cast<orvex::BaseTestElement>(need(miteBase)->Clone()); },
        std::shared_ptr<orvex::BaseTestElement>());
}

// Accepts whatever parent is proposed, a null one included.
bool TestElementFrame::QuerySetParent(const std::shared_ptr<orvex::ITestElement>&) {
    return true;
}

// Dropping the base is what makes the getters fall back to their defaults from here on. A second
// call finds no base and ends inside the guard.
void TestElementFrame::Terminate() {
    orvex::guarded(where("ITestElement_Terminate").constData(), [&] {
        need(miteBase)->Terminate();
        miteBase.reset();
    });
}

// ------------------------------------------------------------------ the shell's own members

void TestElementFrame::Initialize(const QString& plugInId, long testId, long elementId) {
    const QByteArray w = where("ITestElement_Initialize");
    orvex::guarded(w.constData(), [&] {
        // The base is initialized before its configuration and limits are set, and the limits get
        // this element as their owner before they are handed to the base.
        need(miteBase)->Initialize(plugInId, testId, elementId);
        miteBase->SetConfiguration(m_family.parts.newConfiguration());
        auto limits = std::make_shared<CLimitData>();
        limits->Initialize(shared_from_this());
        miteBase->SetLimits(limits);
        // mcLimits is a second reference to the object the base holds, not a copy, so
        // CopyCloneData has to renew it when it swaps the base.
        if (m_family.keepsLimits) mcLimits = limits;
    });
}

// Must be called from inside a catch block, since it reads the exception in flight through
// std::current_exception.
void TestElementFrame::reportCloneError(const char* procedure) {
    // Cloning hands its error to the host with the class as source and ends at once.
    orvex::HostErrorService::ReportError(std::current_exception(), QString::fromLatin1(m_family.className));
    orvex::traceCurrentError(where(procedure).constData(), std::source_location::current());
}

std::shared_ptr<TestElementFrame> TestElementFrame::newElement() const {
    return m_family.parts.newElement();
}

// The clone is made by the family's factory and then fills itself from this element. CopyCloneData
// catches its own failures, so the catch here is mainly for a factory that fails, in which case
// the answer is null.
std::shared_ptr<orvex::ITestElement> TestElementFrame::Clone() {
    std::shared_ptr<TestElementFrame> clone;
    try {
        clone = newElement();
        clone->CopyCloneData(shared_from_this());
    } catch (...) {
        reportCloneError("ITestElement_Clone");
    }
    return clone;
}

void TestElementFrame::CopyCloneData(const std::shared_ptr<TestElementFrame>& source) {
    try {
        // Without a source the element keeps its own base, limits and configuration unchanged.
        if (!source) return;
        auto clone = source->CloneSuperClass();
        if (clone) {
            // The element's own base from construction is terminated before the clone takes its
            // place, as nothing here refers to it afterwards.
            if (miteBase) miteBase->Terminate();
            miteBase = clone;
        }
        // Cast again from the new base, because the limits set by Initialize went with the old
        // one. When they are no CLimitData, the method ends here and afterCopyCloneData is not
        // called.
        auto limits = std::dynamic_pointer_cast<CLimitData>(need(miteBase)->Limits());
        if (!limits) return;
        // The cloned limits belong to the clone, not to the source.
        limits->Initialize(shared_from_this());
        if (m_family.keepsLimits) {
            // Both shortcuts have to follow the new base; otherwise the element would go on
            // working with the limits and configuration of the base just replaced.
            mcLimits = limits;
            mcConfig = std::dynamic_pointer_cast<ConfigFrame>(miteBase->Configuration());
        }
        afterCopyCloneData();
    } catch (...) {
        reportCloneError("CopyCloneData");
    }
}

void TestElementFrame::Load(const std::shared_ptr<orvex::IXmlElement>& element,
                            const std::shared_ptr<orvex::IProgressLog>& log) {
    orvex::guarded(where("ITestElement_Load").constData(), [&] {
        // The tag alone selects the path: "TestElement" goes straight to the base, "ResultItem"
        // needs a result object first, and any other tag, compared with case, raises the host's
        // bad-tag error.
        const QString tag = need(element)->TagName();
        if (tag == QLatin1String("TestElement")) {
            need(miteBase)->Load(element, log);
        } else if (tag == QLatin1String("ResultItem")) {
            // Puts a result into the base before the base reads the element, so that the loading
            // finds one in place.
            CreateResultObject();
            need(miteBase)->Load(element, log);
        } else {
            orvex::HostErrorService::RaiseError(OrvexQuelo4::MUtils::moduleKey(),
                                                orvex::hosterr::BadTestElementTag,
                                                QString::fromLatin1(m_family.className), 8);
        }
    });
}

void TestElementFrame::PrintReport(const std::shared_ptr<orvex::IReport>& report,
                                   const std::shared_ptr<orvex::ITestSetup>& setup) {
    const QByteArray w = where("ITestElement_PrintReport");
    // Each statement is a step of its own; the occlusion element skips a failing one silently.
    auto statement = [&](auto&& body) {
        if (m_family.printTraces) {
            orvex::step(w.constData(), body);
            return;
        }
        try {
            body();
        } catch (...) {
        }
    };
    // A return inside a statement leaves only its lambda, so the decision travels through this
    // flag. It starts true: a filter question that fails leaves it so, and the report is still
    // printed.
    bool go = true;
    statement([&] {
        if (!report) go = false;
    });
    if (!go) return;
    statement([&] {
        const auto filter = need(miteBase)->Filter();
        if (filter && !filter->IncludeInReport()) go = false;
    });
    if (!go) return;
    statement([&] { need(miteBase)->PrintReport(report, setup); });
}

void TestElementFrame::UpdateReferences() {
    orvex::guarded(where("ITestElement_UpdateReferences").constData(), [&] {
        // An element without limits has no standards to own, so there is nothing to update.
        const auto limits = need(miteBase)->Limits();
        if (!limits) return;
        need(limits->Standards())->SetOwner(shared_from_this());
    });
}

// Each row holds the measurement's code, its caption in the present language and the text "1", in
// the order of the family's list.
QList<QStringList> TestElementFrame::GetMeasurementList() {
    QList<QStringList> rows;
    orvex::guarded(where("ITestElement_GetMeasurementList").constData(), [&] {
        // Translated at every call: the host may have switched the language meanwhile.
        for (const auto& [code, caption] : m_family.measurements)
            rows.append({QString::fromLatin1(code), tr4(QString::fromLatin1(caption)), QStringLiteral("1")});
    });
    return rows;
}

// Makes a result or reuses the one in the base, then initializes it only when it counts as new. A
// judged result is kept as it is; an unjudged one is set up again when a re-run was asked for, or
// when the family wants that and no parameter object exists yet.
void TestElementFrame::CreateResultObject() {
    const QByteArray w = where("CreateResultObject");
    orvex::guarded(w.constData(), [&] {
        // Families with this switch get fresh parameters at every call, so withoutParams below is
        // false for them; the others get theirs only once the result is found to be new.
        if (m_family.paramsEveryResult) mcTestParams = std::make_shared<CTestParams>();
        bool isNew = false;
        const auto existing = need(miteBase)->Result();
        if (!existing) {
            mcResult = m_family.parts.newResult();
            miteBase->SetResult(mcResult);
            isNew = true;
        } else {
            // The cast gives null for a result of another type, and need stops on it before its
            // status is read.
            mcResult = std::dynamic_pointer_cast<ResultFrame>(existing);
            need(mcResult);
            // The re-run flag is the instrument library's, whichever parameter object reads it.
            CTestParams flag;
            const bool withoutParams = m_family.newResultWithoutParams && !mcTestParams;
            if (mcResult->Status() == rs::kNotJudged && (withoutParams || flag.AgainRunTest())) {
                // The flag is used up here. As the library shares it between parameter objects,
                // the check further down then reads false and the initialization goes on; left
                // set, it would end the method before the result was prepared.
                if (!withoutParams) flag.setAgainRunTest(false);
                isNew = true;
            }
        }
        if (!isNew) return;
        if (!m_family.paramsEveryResult) mcTestParams = std::make_shared<CTestParams>();
        if (mcTestParams->AgainRunTest()) return; // a new result while a re-run is pending
        const auto config = configuration();
        // The configuration is handed over first and the wave data prepared after it, on the same
        // result.
        m_family.parts.initializeResult(*mcResult, config);
        mcResult->InitializeWaveData();
    });
}

// Null both when the base is gone and when its configuration is not a ConfigFrame, so a caller has
// to check before using it.
std::shared_ptr<ConfigFrame> TestElementFrame::configuration() const {
    return miteBase ? std::dynamic_pointer_cast<ConfigFrame>(miteBase->Configuration()) : nullptr;
}

// ------------------------------------------------------------------ the run frame

void TestElementFrame::Perform(const std::shared_ptr<orvex::ITestSetup>& setup) {
    const QByteArray w = where("ITestElement_Perform");
    const char* at = w.constData();
    // The element stays alive for the whole run, whoever lets go of it meanwhile.
    const auto self = shared_from_this();
    // Starts false, so a missing setup or a question that fails means the element does not run.
    bool mayRun = false;
    orvex::step(at, [&] { mayRun = need(setup)->MayRun(self); });
    if (!mayRun) return;
    // Kept for the handlers that run while the window is open: HandleResult takes the selected
    // standards from it and NextTest reports the advance to it.
    mitsSetup = setup;
    orvex::step(at, [&] { CreateResultObject(); });
    // What the run before said of its program standing still and of its demands is not this run's.
    orvex::step(at, [&] { need(mcResult)->clearRunNotes(); });
    orvex::step(at, [&] {
        mfrmTestGuide = std::make_unique<FTestGuide>();
        // Connected before the window is initialized and shown, so that events it raises from then
        // on already find their handlers.
        connectWindow(*mfrmTestGuide);
        MUtils::setGlobalTGObj(mfrmTestGuide.get());
    });
    orvex::step(at, [&] { need(mfrmTestGuide)->Initialize(self, setup); });
    orvex::step(at, [&] {
        // Moves the automatic start from stage 1 to 2 once: with mfResultValueAsked set, a later
        // Perform leaves the stage alone.
        if (!MDeclares::mfResultValueAsked && MDeclares::mlAutoStartStage == 1) {
            MDeclares::mlAutoStartStage = 2;
            MDeclares::mfResultValueAsked = true;
        }
    });
    orvex::step(at, [&] {
        const long status = mcResult ? mcResult->Status() : rs::kNotJudged;
        // An element opened with a judged result and no channel chosen (0) starts on channel 1, so
        // that the window has a channel to show.
        if ((status == rs::kPassed || status == rs::kFailed || status == rs::kInconclusive) &&
            need(mfrmTestGuide)->CurrentChannel() == 0)
            mfrmTestGuide->setCurrentChannel(1);
    });
    // Blocks until the window is closed or hidden. The whole test runs inside this call, through
    // the handlers connected above.
    orvex::step(at, [&] { need(mfrmTestGuide)->exec(); });
    windowClosed();
    archiveResults(at, false);
    orvex::step(at, [&] { unloadWindow(); });
    // The action must reach the setup before UpdateResult, which reads it back from there to
    // choose between committing and dropping the result.
    orvex::step(at, [&] { setup->SetUserAction(miUserAction); });
    orvex::step(at, [&] { UpdateResult(setup); });
}

void TestElementFrame::connectWindow(FTestGuide& window) {
    // The element is the receiver: its handlers never run once it is gone, and the window goes
    // with its run anyway. No error of a handler goes back through the window's signal: it would
    // leave Qt's event loop of the modal show (or of a wait) by an exception, which Qt does not
    // allow, and the window would keep a pointer to the loop it left, which its destruction then
    // follows. A handler's error is traced under its event's name, as the element's other
    // procedures trace theirs.
    const auto handle = [this](const char* procedure, const auto& body) {
        orvex::guarded(where(procedure).constData(), body);
    };
    // The helper is captured by value, because these lambdas outlive connectWindow and a reference
    // to its local would dangle.
    connect(&window, &FTestGuide::StartTestEvent, this,
            [this, handle] { handle("mfrmTestGuide_StartTestEvent", [this] { onStartTest(); }); });
    connect(&window, &FTestGuide::StopTestEvent, this,
            [this, handle] { handle("mfrmTestGuide_StopTestEvent", [this] { onStopAsked(); }); });
    connect(&window, &FTestGuide::ResultTimerTick, this,
            [this, handle] { handle("mfrmTestGuide_ResultTimerTick", [this] { onResultTimerTick(); }); });
    connect(&window, &FTestGuide::UserAction, this, [this, handle](int action) {
        handle("mfrmTestGuide_UserAction", [this, action] { onUserAction(action); });
    });
    connect(&window, &FTestGuide::CaptionChange, this,
            [this, handle] { handle("mfrmTestGuide_CaptionChange", [this] { onCaptionChange(); }); });
    connect(&window, &FTestGuide::RetestTheChannel, this,
            [this, handle](const QString& sData, const QString& sKey) {
                // Capturing by reference is fine at this inner level: the body runs to its end
                // within the call, while sData and sKey still exist.
                handle("mfrmTestGuide_RetestTheChannel", [&] { onRetestTheChannel(sData, sKey); });
            });
    connect(&window, &FTestGuide::LockoutTimer, this,
            [this, handle] { handle("mfrmTestGuide_LockoutTimer", [this] { onLockoutTimer(); }); });
    connect(&window, &FTestGuide::Reset, this,
            [this, handle] { handle("mfrmTestGuide_Reset", [this] { onReset(); }); });
    connect(&window, &FTestGuide::PCATrigger, this,
            [this, handle] { handle("mfrmTestGuide_PCATrigger", [this] { onPCATrigger(); }); });
    connect(&window, &FTestGuide::ChangeTheResult, this,
            [this, handle] { handle("mfrmTestGuide_ChangeTheResult", [this] { onChangeTheResult(); }); });
}

void TestElementFrame::unloadWindow() {
    if (!mfrmTestGuide) return;
    // The plug-in-wide pointer is raw and owns nothing, so it is cleared before the window dies.
    // If another window has been put there meanwhile, it is left in place.
    if (MUtils::GlobalTGObj() == mfrmTestGuide.get()) MUtils::setGlobalTGObj(nullptr);
    // Taken out of the field first: the destruction may run code that asks for the window.
    std::unique_ptr<FTestGuide> window = std::move(mfrmTestGuide);
    // Cut off before the destruction, so a signal raised while the window is torn down does not
    // start a handler of this element.
    window->disconnect(this);
    window.reset();
}

bool TestElementFrame::InitVTI(bool fDisplayVersionError) {
    const QByteArray w = where("InitVTI");
    const char* at = w.constData();
    // An existing object counts as connected and is not asked again. That holds because a failed
    // attempt releases the member below, so the next call starts with a new object.
    if (mcIVTI) return true;
    bool connected = false;
    orvex::guarded(at, [&] {
        orvex::step(at, [&] { QApplication::setOverrideCursor(Qt::WaitCursor); });
        orvex::step(at, [&] {
            need(mfrmTestGuide)
                ->StatusBarText(tr4(QStringLiteral("20214::Connecting to Quelo4 PLUS Instrument...")));
        });
        const auto vti = std::make_shared<CQuelo4VTI>();
        // Stored before the connection is tried, so code that runs during InitVTI already finds
        // the object in the member.
        mcIVTI = vti;
        MUtils::setGlobalVTIObj(vti);
        if (m_family.vtiEvents)
            connect(vti.get(), &CQuelo4VTI::UpdateTextStatus, this, [this] { onUpdateTextStatus(); });
        orvex::step(at, [&] { mcConfig = configuration(); });
        if (mcConfig) {
            // The channel selection, the allow-fewer option and the row count are handed over
            // before InitVTI is called, so they are in place when it connects. A configuration
            // without a grid gives a count of 0.
            orvex::step(at,
                        [&] { vti->SetChannelSelected(static_cast<int16_t>(mcConfig->ChannelSelect())); });
            orvex::step(at, [&] { vti->AllowFewerChannel(mcConfig->AllowFewerch()); });
            orvex::step(at, [&] {
                const auto rows = mcConfig->GridDetails();
                vti->TotalChannelsSelCustomSet(rows ? static_cast<int32_t>(rows->Count()) : 0);
            });
        }
        orvex::step(at, [&] { vti->setTestGuideHwnd(static_cast<int32_t>(need(mfrmTestGuide)->winId())); });
        // Starts at 0, which means not connected, so a call that fails is treated like one that
        // answers no.
        int32_t answer = 0;
        orvex::step(at, [&] { answer = vti->InitVTI(fDisplayVersionError); });
        connected = answer != 0;
        // Pairs with the override at the start. As a step of its own after the connection, it also
        // runs when connecting did not succeed.
        orvex::step(at, [&] { QApplication::restoreOverrideCursor(); });
        // The plug-in-wide reference keeps the object that did not connect until it is replaced.
        if (!connected) releaseVTI();
    });
    return connected;
}

// Marks the stores of channels whose link reports an error. It can be called repeatedly, since a
// channel already marked lost is skipped.
void TestElementFrame::markLostChannels(const std::shared_ptr<CQuelo4VTI>& vti) {
    orvex::guarded(where("MarkLostChannels").constData(), [&] {
        if (!vti || !mcResult) return;
        for (int32_t i = 1; i <= vti->ChnMeasurementCount(); ++i) {
            const auto run = vti->Channel(QString::number(i), false, true, false);
            // Only a nonzero communication status leads on to marking; 0 leaves the channel as it
            // is.
            if (!run || run->CommStatus() == 0) continue;
            // The loop counts positions, but the stores are keyed by the original channel number:
            // if position 1 holds original channel 3, the key is "CHNAME3".
            const auto store = mcResult->ReturnChannelDataFMKey(QStringLiteral("CHNAME") +
                                                                QString::number(run->OrgChnNumber()));
            if (store && !ResultFrame::ChannelLost(*store)) mcResult->MarkChannelLost(store);
        }
    });
}

void TestElementFrame::releaseVTI() {
    if (!mcIVTI) return;
    // Disconnected explicitly, because letting go of this reference need not destroy the object:
    // the plug-in-wide reference or a handler may still hold it, and its events should no longer
    // arrive here.
    mcIVTI->disconnect(this);
    mcIVTI.reset();
}

// The order matters: the values are stored first, then the limits are checked on the result that
// holds them, and only then is the window refreshed, so it shows the new judgement.
void TestElementFrame::HandleResult(const std::shared_ptr<CQuelo4Result>& cResult) {
    const QByteArray w = where("HandleResult");
    const char* at = w.constData();
    orvex::step(at, [&] { need(mcResult)->StoreValues(cResult, true); });
    orvex::step(at, [&] {
        need(mcResult)->CheckLimits(need(miteBase)->Limits(),
                                    mitsSetup ? mitsSetup->SelectedStandards() : nullptr);
    });
    orvex::step(at, [&] { need(mfrmTestGuide)->DisplayResults(need(miteBase)->Result()); });
    orvex::step(at, [&] { need(mfrmTestGuide)->DisplayIntermediateResults(cResult, QString(), {}); });
}

void TestElementFrame::UpdateResult(const std::shared_ptr<orvex::ITestSetup>& itsSetup) {
    const QByteArray w = where("UpdateResult");
    orvex::guarded(w.constData(), [&] {
        const auto self = shared_from_this();
        // Actions 0 and 1 finish and commit the result by its own status, 2 and 3 drop it without
        // a commit, and 4 commits it as aborted. Other codes change nothing.
        switch (need(itsSetup)->UserAction()) {
        case 0:
        case 1: {
            // The status is read before UpdateResult is called, and its aborted and not-judged
            // states are passed along as two separate flags.
            const long status = need(need(miteBase)->Result())->Status();
            auto result = std::dynamic_pointer_cast<ResultFrame>(miteBase->Result());
            need(result)->UpdateResult(self, itsSetup->SelectedStandards(), status == rs::kAborted,
                                       status == rs::kNotJudged);
            itsSetup->CommitResult(self);
            break;
        }
        case 2:
        case 3:
            need(miteBase)->SetResult(nullptr);
            break;
        case 4: {
            auto result = std::dynamic_pointer_cast<ResultFrame>(need(miteBase)->Result());
            // Passes the flags an aborted status would give, whatever the real status is, and no
            // standards.
            need(result)->UpdateResult(self, nullptr, true, false);
            itsSetup->CommitResult(self);
            break;
        }
        default:
            break;
        }
    });
}

// ------------------------------------------------------------------ shared handlers and helpers

void TestElementFrame::onUserAction(int iAction) {
    const QByteArray w = where("mfrmTestGuide_UserAction");
    const char* at = w.constData();
    orvex::step(at, [&] { miUserAction = static_cast<int16_t>(iAction); });
    orvex::step(at, [&] { need(mfrmTestGuide)->hide(); });
    // Retests offered during this run end with it; offerRetest makes a new collection when it is
    // next needed.
    orvex::step(at, [&] { MUtils::mcolChannelInfo.reset(); });
    orvex::step(at, [&] {
        if (!mcIVTI) return;
        // Held across the stop: its waits pump messages.
        const auto vti = mcIVTI;
        vti->DestroyVTI(false);
        // While DestroyVTI pumped messages, another handler may have released or replaced the
        // member. It is released only if it still holds the object just stopped, so a newer
        // connection survives.
        if (mcIVTI == vti) releaseVTI();
    });
}

void TestElementFrame::onCaptionChange() {
    orvex::guarded(where("mfrmTestGuide_CaptionChange").constData(), [&] {
        ITestGuide* guide = MUtils::GlobalTGObj();
        if (!mcIVTI || !guide) return;
        // The plug-in-wide guide may be of another kind; then, or when the current channel has no
        // run, the caption stays as it is.
        auto* window = dynamic_cast<FTestGuide*>(guide);
        if (!window) return;
        const auto run = mcIVTI->Channel(QString::number(window->CurrentChannel()), true);
        if (!run) return;
        window->FormatTGCaption(shared_from_this(), run->TestGuideCaption());
    });
}

// Connected only for families with the vtiEvents switch. The window can already be gone when the
// event comes, hence the check.
void TestElementFrame::onUpdateTextStatus() {
    // Traps nothing: a failure goes back to the access object that raised the event.
    if (mfrmTestGuide) mfrmTestGuide->ComboSelected();
}

// Sets a toolbar button, or, while the button is held off, only remembers the wish. A button held
// with state false and then enabled here stays grey, its state becomes true, and letButtonsGo
// turns it on.
void TestElementFrame::enableButton(int id, bool enabled) {
    orvex::guarded(where("EnableButton").constData(), [&] {
        if (!mfrmTestGuide) return;
        orvex::XTgToolbar* toolbar = mfrmTestGuide->xtbToolbar();
        if (!toolbar || !toolbar->hasButton(id)) return;
        if (bool* held = heldState(id)) {
            *held = enabled;
            enabled = false;
        }
        toolbar->Item(id)->setEnabled(enabled);
    });
}

// The pointer leads into m_heldButtons and is valid only until that list changes. Null means the
// button is not held.
bool* TestElementFrame::heldState(int id) {
    for (auto& [held, state] : m_heldButtons)
        if (held == id) return &state;
    return nullptr;
}

// Switches the given buttons off until the matching letButtonsGo. Holds nest by a count, and each
// call needs its counterpart.
void TestElementFrame::holdButtonsOff(const std::vector<int>& ids) {
    // Only the outermost hold records states. An inner one would read buttons that are already off
    // and restore them as disabled; its ids are therefore ignored, even ones the outer hold did
    // not name.
    if (m_buttonHolds++ > 0) return;
    orvex::guarded(where("EnableButton").constData(), [&] {
        orvex::XTgToolbar* toolbar = mfrmTestGuide ? mfrmTestGuide->xtbToolbar() : nullptr;
        if (!toolbar) return;
        for (const int id : ids) {
            if (!toolbar->hasButton(id)) continue;
            // The state is taken before the button is switched off; the other way round, false
            // would be remembered for all of them.
            m_heldButtons.emplace_back(id, toolbar->Item(id)->isEnabled());
            toolbar->Item(id)->setEnabled(false);
        }
    });
}

void TestElementFrame::letButtonsGo() {
    // A call without a hold does nothing, so the count cannot drop below 0. After two holds the
    // first release only lowers it to 1, and the second goes on.
    if (m_buttonHolds == 0 || --m_buttonHolds > 0) return;
    // The list is emptied before the buttons are set: enableButton would otherwise still find them
    // held and keep them off.
    const auto held = std::exchange(m_heldButtons, {});
    for (const auto& [id, state] : held)
        enableButton(id, state);
}

void TestElementFrame::waitAutoAdvance(int ms) {
    // A new timer for each wait; the last one stays, stopped, until the next wait replaces it.
    mfrmTimer = std::make_unique<FPeriodicTimer>();
    connect(mfrmTimer.get(), &FPeriodicTimer::Timer, this, [this] { mfWaitElapsed = true; });
    // Cleared before the timer starts, so a tick cannot be wiped out after it has come.
    mfWaitElapsed = false;
    mfrmTimer->StartTimer(ms);
    // The timer's tick normally ends the wait. The second value is a generous upper limit in case
    // it does not come: for 1000 ms it is 80000.
    orvex::waitUntil([this] { return mfWaitElapsed; }, ms * 20 + 60000);
    mfWaitElapsed = false;
    mfrmTimer->StopTimer();
}

void TestElementFrame::NextTest() {
    const QByteArray w = where("mfrmTestGuide_NextTest");
    const char* at = w.constData();
    // Recorded here too: Perform hands miUserAction to the host after the window has closed,
    // and the code of an earlier run of this element must not stand in for the advance.
    miUserAction = 0;
    orvex::step(at, [&] { need(mitsSetup)->SetUserAction(0); });
    // Hiding the window lets the modal show in Perform return, after which the result is updated
    // and the setup gets the action.
    orvex::step(at, [&] { need(mfrmTestGuide)->hide(); });
}

// Expects a "," after each entry: "1,3," splits into "1", "3" and an empty piece, and gives "1"
// and "3". A text without any comma is kept whole, so "2" gives "2".
QStringList TestElementFrame::entryList(const QString& runningChannels) {
    if (runningChannels.isEmpty()) return {};
    QStringList pieces = runningChannels.split(QLatin1Char(','));
    // The piece after the last "," is never an entry.
    if (pieces.size() > 1) pieces.removeLast();
    return pieces;
}

// Records end with ";", so the last complete one is the second piece from the end: "a;b;" gives
// "b", and so does "a;b;c", whose tail is not finished. Without any ";" the answer is empty.
QString TestElementFrame::lastRecord(const QString& storeData) {
    const QStringList records = storeData.split(QLatin1Char(';'));
    return records.size() >= 2 ? records[records.size() - 2] : QString();
}

} // namespace OrvexQuelo4
