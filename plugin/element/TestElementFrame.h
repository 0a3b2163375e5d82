#pragma once

#include "host/ITestElement.h"
#include "platform/automation/RuntimeError.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CChannelStore;
class CQuelo4Result;
class CQuelo4VTI;
class CTestParams;
class FPeriodicTimer;
class CChannelRun;

namespace orvex {
class BaseTestElement;
class ITestSetup;
template <class T> class Collection;
} // namespace orvex

namespace OrvexQuelo4 {

class ConfigFrame;
class FTestGuide;
class ResultFrame;

// What every test element of the plug-in is: a thin shell around the host's base test element
// (everything any test step can do is forwarded to it), the element's own configuration, limits
// and result, and the frame of a run: Perform shows the test guide window modally, the window's
// events reach the element's run handlers, and after the window has closed the user's decision
// and the result go to the host.
//
// A test type derives from it and describes itself in a Family (test type id, class name,
// measurement list, how it differs in cloning, printing and its access object's events, and the
// classes of its element, configuration and result). Its run handlers are the virtual on...()
// members, connected to the window by Perform; a type overrides those it runs.
//
// Elements live in std::shared_ptr (the window and the limit data hold them); create them with
// std::make_shared.
class TestElementFrame : public QObject,
                         public orvex::ITestElement,
                         public std::enable_shared_from_this<TestElementFrame> {
    Q_OBJECT
public:
    // What a test type makes: a new element of its class, its configuration and result, and the
    // result's Initialize of the type with the configuration (then the frame calls
    // InitializeWaveData).
    struct Parts {
        std::function<std::shared_ptr<TestElementFrame>()> newElement;
        std::function<std::shared_ptr<ConfigFrame>()> newConfiguration;
        std::function<std::shared_ptr<ResultFrame>()> newResult;
        std::function<void(ResultFrame&, const std::shared_ptr<ConfigFrame>&)> initializeResult;
    };
    // The parts of a type from its classes. The result is initialised as every type's Initialize
    // does it, from the configuration alone (none when it is not of the type's class): the preset
    // rate an Initialize takes is not used.
    template <class Element, class Config, class Result> static Parts partsOf() {
        return {[] { return std::make_shared<Element>(); }, [] { return std::make_shared<Config>(); },
                [] { return std::make_shared<Result>(); },
                [](ResultFrame& result, const std::shared_ptr<ConfigFrame>& config) {
                    dynamic_cast<Result&>(result).initMeasurements(std::dynamic_pointer_cast<Config>(config));
                }};
    }

    // How a test type differs in the shell and the frame.
    struct Family {
        long testType;         // 100 flow, 200 occlusion, 300 dual flow, 400 PCA
        const char* className; // the trace's object name and the source of host errors
        // The measurement list: code and untranslated caption of each row.
        std::vector<std::pair<const char*, const char*>> measurements;
        bool keepsLimits = false;       // occlusion: mcLimits, and the clone's configuration owner
        bool printTraces = true;        // occlusion: a failing print statement is skipped silently
        bool vtiEvents = true;          // the access object's UpdateTextStatus reaches the element
        bool paramsEveryResult = false; // occlusion: a new CTestParams at every CreateResultObject
        // PCA: an unjudged result of an element without test parameters yet (a fresh clone) is
        // made anew as after a re-run request.
        bool newResultWithoutParams = false;
        Parts parts{};
    };

    ~TestElementFrame() override;

    // ------------------------------------------------------------ ITestElement
    QString PlugInID() const override;
    long TestID() const override;
    long ID() const override;
    void SetID(long id) override;
    std::shared_ptr<orvex::ITestElement> Parent() const override;
    void SetParent(const std::shared_ptr<orvex::ITestElement>& parent) override;
    std::shared_ptr<orvex::ITestInfo> Info() const override;
    std::shared_ptr<orvex::ITestFilter> Filter() const override;
    std::shared_ptr<orvex::IResultData> Result() const override;
    std::shared_ptr<orvex::ILimitData> Limits() const override;
    std::shared_ptr<orvex::IConfigData> Configuration() const override;
    void Initialize(const QString& plugInId, long testId, long elementId) override;
    std::shared_ptr<orvex::ITestElement> Clone() override;
    void Perform(const std::shared_ptr<orvex::ITestSetup>& setup) override;
    void Load(const std::shared_ptr<orvex::IXmlElement>& element,
              const std::shared_ptr<orvex::IProgressLog>& log) override;
    std::shared_ptr<orvex::IXmlElement> Save(const std::shared_ptr<orvex::IXmlDocument>& owner,
                                             long saveMode) override;
    void PrintReport(const std::shared_ptr<orvex::IReport>& report,
                     const std::shared_ptr<orvex::ITestSetup>& setup) override;
    bool QuerySetParent(const std::shared_ptr<orvex::ITestElement>& parent) override;
    void Terminate() override;
    void UpdateReferences() override;
    QList<QStringList> GetMeasurementList() override;

    // ------------------------------------------------------------ inside the plug-in
    // A clone of the base element, or none.
    std::shared_ptr<orvex::BaseTestElement> CloneSuperClass();
    // Takes the clone of the source's base element and makes the cloned limits this element's.
    void CopyCloneData(const std::shared_ptr<TestElementFrame>& source);

    // For the plug-in's own callers and tests: the run's state.
    const std::shared_ptr<orvex::BaseTestElement>& base() const { return miteBase; }
    const std::shared_ptr<ResultFrame>& result() const { return mcResult; }
    const std::shared_ptr<CQuelo4VTI>& vti() const { return mcIVTI; }
    FTestGuide* window() const { return mfrmTestGuide.get(); }
    int16_t userAction() const { return miUserAction; }
    const char* className() const { return m_family.className; }
    // True while a tick's stop-rule pass runs (its notices and analyzer waits let other events
    // run; a nested tick then stores and shows, but applies no rule).
    bool tickBusy() const { return fTickBusy; }
    // True while a result tick collects the analyzers' records: the collection's waits let other
    // events run, a click on Stop among them, which may end the run before the tick goes on.
    bool collecting() const { return fCollecting; }

    // The test-wide channel numbers of a snapshot's RunningChannels ("1,6,"): the pieces before
    // each ","; a text without "," is one entry.
    static QStringList entryList(const QString& runningChannels);
    // The last complete record of a channel's live data (records ended by ";"); empty when none.
    static QString lastRecord(const QString& storeData);
    // The object a step needs; none raises "Object required" for the step's guard to trace.
    template <class Ptr> static const Ptr& need(const Ptr& p) {
        if (!p) orvex::raise(orvex::err::ObjectRequired);
        return p;
    }

protected:
    explicit TestElementFrame(Family family);

    // ------------------------------------------------------------ what a type gives
    // A new element of the class, for Clone: the family's, unless a subclass makes its own.
    virtual std::shared_ptr<TestElementFrame> newElement() const;
    // After CopyCloneData has made the cloned limits this element's (occlusion: the
    // configuration's owner becomes the new base element).
    virtual void afterCopyCloneData() {}

    // ------------------------------------------------------------ run handlers
    // The window's events, connected by Perform. A type overrides those it runs; the defaults
    // do what every type does (user action, caption) or nothing.
    virtual void onStartTest() {}
    virtual void onStopTest() {}
    // The window's Stop (a click, or the host's stop of a run without windows): the stop, unless
    // a type holds it back for a while (see FlowRunFrame).
    virtual void onStopAsked() { onStopTest(); }
    virtual void onResultTimerTick() {}
    virtual void onRetestTheChannel(const QString& sData, const QString& sKey) {
        (void)sData;
        (void)sKey;
    }
    virtual void onUserAction(int iAction);
    virtual void onCaptionChange();
    virtual void onLockoutTimer() {}
    virtual void onReset() {}
    virtual void onPCATrigger() {}
    virtual void onChangeTheResult() {}
    // The access object's event (types with vtiEvents): the live panel refreshes its channel.
    virtual void onUpdateTextStatus();

    // ------------------------------------------------------------ the run frame
    // Attaches, reuses or re-initialises the result object.
    void CreateResultObject();
    // Connects an access object (channel choice included); true when one is connected.
    bool InitVTI(bool fDisplayVersionError);
    // Stores, judges and shows one collection pass.
    void HandleResult(const std::shared_ptr<CQuelo4Result>& cResult);
    // The final judgement and the hand-over to the host, by the setup's user action.
    void UpdateResult(const std::shared_ptr<orvex::ITestSetup>& itsSetup);

    // ------------------------------------------------------------ shared helpers
    // The configuration of the base element as the frame's class; none without one.
    std::shared_ptr<ConfigFrame> configuration() const;
    // The text translated for the module "Quelo4".
    static QString tr4(const QString& text);
    // "20952::Orvex Quelo-4 Plus Plug-In", translated: the title of every message box.
    static QString messageTitle();
    // A channel's normal end as a run without windows logs it in place of the notice box, which
    // keeps its own text: "channel 4 stopped: volume reached".
    static QString stopNote(const QString& testChannel, const char* reason);
    // One notice of the run: information icon, OK, the plug-in's title.
    static void notice(const QString& text, const QString& note = QString());
    // The notice of a channel stopped on its volume.
    static void volumeNotice(const QString& testChannel);
    // The note of a channel stopped at its set time, which shows no box.
    static void timeNote(const QString& testChannel);
    // The termination notice of a channel stopped on an air bubble or an air lock, with the
    // advice for a bubble.
    static void alarmNotice(bool bubble, bool airLock, const QString& testChannel);
    // The channel is offered for a re-test in the window ("port|key|channel" under the test
    // channel); a channel already offered is refused by the collection.
    static void offerRetest(const CChannelRun& run, const QString& testChannel);
    // A copy of the configuration's rows for the instrument library and the panels, which keep
    // collections of their own.
    static std::shared_ptr<orvex::Collection<QString>> copyOfRows(
        const std::shared_ptr<const orvex::Collection<QString>>& rows);
    // The result archived (or not) for a run on the remaining channels, as one step.
    void archiveResults(const char* at, bool archived);
    // After a cancelled channel choice or priming: the status bar is reset when the instrument
    // library recorded the cancel.
    void resetCancelledStatus(const char* at);
    // The start's serial lists of the configuration, as one step.
    void resetSerialLists(const char* at, const std::shared_ptr<ConfigFrame>& config);
    // "Do you want to test the remaining channels?": true on Yes.
    static bool askRemainingChannels(const char* at);
    // Enables or disables a toolbar button by id; no window or no button changes nothing. A button
    // held off (holdButtonsOff) stays off, and takes the state last asked for once it is let go.
    void enableButton(int id, bool enabled);
    // While a message box of the run is open the buttons `ids` look off: a click goes to the box,
    // and a driver's click on a button that looks on would be taken. Holds nest: the outermost
    // letting go gives each button the state it had, or the one asked for meanwhile.
    void holdButtonsOff(const std::vector<int>& ids);
    void letButtonsGo();
    // The automatic advance's wait: a new periodic timer (mfrmTimer) ticks after `ms` while the
    // window stays responsive; returns when it has ticked.
    void waitAutoAdvance(int ms);
    // The automatic advance: user action 0 recorded (for Perform's hand-over as well as for the
    // host), the window hidden, which ends the modal show once the handlers have returned.
    void NextTest();
    // Drops the access object: the element's reference and its event connection.
    void releaseVTI();
    // After each collection pass: the channels the access object found lost (their analyzer
    // silent or gone, or the link server gone) are marked so in the result, which judges them
    // failed. The channel's run is not ended here: the run's stop decides that.
    void markLostChannels(const std::shared_ptr<CQuelo4VTI>& vti);
    // The window goes: the plug-in-wide reference is cleared first, so results and views that
    // still ask for the window get none, then the window is destroyed.
    void unloadWindow();

    // Every start handler counts its start first, so a handler that called into a stop can tell
    // whether a new run (the run on the remaining channels) began inside that call.
    // The run's window has closed (after every run the window held).
    virtual void windowClosed() {}
    void beginRun() { ++m_runGeneration; }
    int runGeneration() const { return m_runGeneration; }
    // A run flag set for a scope (true while a tick's stop pass runs: a nested tick skips the
    // stop rules). RAII: the flag gets back the value it had however the scope ends, so a scope
    // nested in another scope of the same flag leaves it as the outer scope set it.
    class BusyFlag {
    public:
        explicit BusyFlag(bool& flag, bool value = true) : m_flag(flag), m_before(flag) { m_flag = value; }
        ~BusyFlag() { m_flag = m_before; }
        BusyFlag(const BusyFlag&) = delete;
        BusyFlag& operator=(const BusyFlag&) = delete;

    private:
        bool& m_flag;
        bool m_before;
    };

    // The trace name of a procedure of the type: "OrvexQuelo4.<class>.<procedure>".
    QByteArray where(const char* procedure) const;

    Family m_family;
    std::shared_ptr<orvex::BaseTestElement> miteBase;
    std::shared_ptr<ResultFrame> mcResult;
    std::shared_ptr<orvex::ITestSetup> mitsSetup;
    int16_t miUserAction = 0;
    std::shared_ptr<CTestParams> mcTestParams;
    std::shared_ptr<ConfigFrame> mcConfig;
    std::shared_ptr<orvex::ILimitData> mcLimits; // occlusion only
    std::shared_ptr<CQuelo4VTI> mcIVTI;
    std::unique_ptr<FTestGuide> mfrmTestGuide;
    std::unique_ptr<FPeriodicTimer> mfrmTimer;
    bool mfWaitElapsed = false;
    bool fTickBusy = false;
    bool fCollecting = false;

private:
    int m_runGeneration = 0;
    int m_buttonHolds = 0;
    std::vector<std::pair<int, bool>> m_heldButtons; // by id, the state to give back
    bool* heldState(int id);
    void connectWindow(FTestGuide& window);
    void reportCloneError(const char* procedure);
};

} // namespace OrvexQuelo4
