#pragma once

#include "host/IOrvexMLCQuery.h"
#include "platform/automation/Variant.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4Result.h"
#include "vti/CTestParams.h"
#include "vti/CVTIError.h"
#include "vti/ChannelClaims.h"
#include "vti/ChannelSilenceWatch.h"
#include "vti/IChannelAnswers.h"
#include "vti/RunPorts.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace OrvexQueloLink {
class CQuelo4Channel;
class CChannelInfo;
} // namespace OrvexQueloLink

namespace orvex {
class IMti;
}

enum EMtiType : int32_t { emtUnknown = -1, emtQuelo4 = 0 };
enum EQuelo4Channel : int32_t { elcNotSpecified = -1, elcFirst = 1, elcTwleve = 12 };
enum EPressureUnit : int32_t { epu_MMHG = 1, epu_KPA = 2, epu_PSI = 3 };

struct TMTIInfo {
    int32_t PressureUnit = 0;
};

// The analyzer access object: one run of a test element on the analyzers. It has the user
// choose the channels, identifies the analyzers, configures, primes, starts, triggers and stops
// the channels through the link server, and decodes their live records into each channel's
// live data string.
//
// Time bounds (clock time) that the original polls lacked: the start poll gives up after
// kStartPollLimitMs; one status poll asks an analyzer at most kStatusTries times.
class CQuelo4VTI : public QObject, public orvex::IOrvexMLCQuery {
    Q_OBJECT
public:
    using PortObject = OrvexQueloLink::CQuelo4Channel;
    using ChannelInfoObject = OrvexQueloLink::CChannelInfo;
    using PortPtr = std::shared_ptr<PortObject>;
    using InfoPtr = std::shared_ptr<ChannelInfoObject>;

    static constexpr int kStartPollLimitMs = 60000;
    // A running channel without a new record for this long (clock time, and at least the floor
    // in real time) has lost its analyzer; it sends one record a second.
    static constexpr int kChannelSilenceMs = 5000;
    static constexpr int kChannelSilenceFloorRealMs = 3000;
    static constexpr int kStatusTries = 5;
    // How long a command to an analyzer waits for its reply (real time).
    static constexpr int kReplyWaitRealMs = 6000;
    // A port the link server cannot open at the run start (another run's identification has it)
    // is asked again this often, for this long (real time).
    static constexpr int kPortBusyWaitRealMs = 20000;
    static constexpr int kPortBusyLookRealMs = 250;
    // While every channel still to measure waits for its pump, a result pass asks the link server
    // at most once in this much real time and this much clock time: nothing comes meanwhile but a
    // started pump's first records, which wait at the link server (it keeps a channel's newest 256
    // lines), where a tick of a scaled clock would ask twenty or sixty times a real second.
    static constexpr int kPumpWaitPassRealMs = 1000;
    static constexpr int kPumpWaitPassClockMs = 60000;

    explicit CQuelo4VTI(QObject* parent = nullptr);
    ~CQuelo4VTI() override;
    // Whether a result pass would ask the link server now: not while every channel still to
    // measure waits for its pump and the last pass is less than kPumpWaitPassRealMs old.
    bool PassDue() const;

    // --- fields and simple members ---
    bool mbPrimeCancel() const { return m_primeCancel; }
    void setMbPrimeCancel(bool v) { m_primeCancel = v; }
    int32_t mlTestID() const { return m_testId; }
    void setMlTestID(int32_t v) { m_testId = v; }
    // The run's analyzer record: serials, firmware and channel serials of the analyzers the run's
    // channels are on, and (property kAnalyzerNumbers) the number each has in the search, each
    // followed by ",".
    std::shared_ptr<orvex::IMti> MTIData() const { return m_mtiData; }
    static constexpr const char* kAnalyzerNumbers = "ANALYZERNO";
    TMTIInfo MTIInfo() const { return m_mtiInfo; }
    virtual orvex::Variant SetAutoStart(bool mbAuto);
    int16_t SetChannelSelected(int16_t iChannelSelected);
    int16_t TotalChannelsSelCustomSet(int32_t itotch = 0);
    bool AllowFewerChannel(int32_t mAllowFewer);
    bool SetPrimeCancelled(bool mblnPrime);
    virtual bool PrimeStatusCancelled() const { return m_primeCancel; }
    void setGetChannel(int32_t v) { m_getChannel = v; }
    void setChannelSerNum(const QString& v) { m_channelSerNum = v; }
    void setStorePorts(const QString& v) { m_storePorts = v; }
    virtual bool StopAllChannels() const { return m_stopAllChannels; }
    void setStopAllChannels(bool v) { m_stopAllChannels = v; }
    void setTotalChSelectedForTest(int32_t v);
    void setTotalChannelsSelCustomSetup(int32_t v);
    InfoPtr ChannelsInfo() const { return m_info; }
    void setChannelsInfo(InfoPtr info) { m_info = std::move(info); }
    int32_t TestGuideHwnd() const { return m_testGuideHwnd; }
    void setTestGuideHwnd(int32_t v) { m_testGuideHwnd = v; }
    bool ChannelSelectCancelled() const { return m_channelSelectCancelled; }

    // --- channel selection ---
    virtual int32_t InitVTI(bool fDisplayVersionError);
    void InitializeTheChannel(int32_t lBoundValue);
    std::shared_ptr<CChannelRun> ChannelData(int32_t lArrayValue) const;

    // --- identification ---
    void Disconnect();
    // 1 when the analyzer confirmed the model, 3 when not.
    int32_t QueryPort(int16_t iPort, EMtiType emtExpected, bool fConnect);
    // One line for each analyzer the identifications took whose serial number or firmware
    // version (or, without the link server's record, anything) could not be read.
    const QStringList& IdentificationNotes() const { return m_identificationNotes; }
    QString RequestMTI(const QString& sTx, const PortPtr& cqcChannel = nullptr);
    // The scan's step for a port the link server holds already (another run uses it): the
    // port's stored record is appended to ChannelsInfo with the channels' status asked of the
    // analyzer now ("[STATUS]", statusOfHeldPort; nothing else is sent), and the analyzer's
    // pressure unit stored with it becomes this run's, as identification does.
    void takeHeldAnalyzer(int32_t port, const InfoPtr& portRecord);
    // The refusal of a channel another run holds: "COM3 channel 1 is running in another test",
    // with the run that holds it (`holder`, ChannelClaims::runName()) when that is known.
    static QString runningInAnotherTest(int32_t port, int32_t key, const QString& holder = QString());
    // The run that holds the channel when another run does (ChannelClaims::heldByOther).
    QString channelHeldByOther(int32_t port, int32_t key) const;
    // Takes the channels (COM port, key) for the run ahead of its start, which takes them again
    // (its own then); empty when it holds them all now, else why not, with none of those it took
    // here kept. A run whose identification or choice fails lets them go (InitVTI).
    QString takeChosenChannels(const std::vector<std::pair<int32_t, int32_t>>& channels);
    // The four status letters of the analyzer on a port another run holds, asked through the
    // link server now; none when it does not answer.
    std::optional<QString> statusOfHeldPort(int32_t port);

    // A channel of the run that measures on its analyzer though no run holds it (a run ended
    // without stopping it): the start stops it before it configures the channel, and notes that
    // it did among the identification notes.
    // `who` names the ended run's process.
    void stopLeftRunning(int32_t port, int32_t key, const QString& who) { m_leftRunning[{port, key}] = who; }
    // The channels of a port whose tests' start the identification (or the status question on a
    // held port) is to read from their live records: channels that a run which has ended
    // recorded, with an end asked of them since. The run's choice tells by it whether the test
    // measuring there is still that run's.
    void wantTestStarts(int32_t port, const std::set<int32_t>& keys) { m_testStartsWanted[port] = keys; }
    // When the test measuring on the channel started (milliseconds since the epoch, real time),
    // as a live record of it read then tells; none when no record came.
    std::optional<qint64> testStartOf(int32_t port, int32_t key) const;

    // --- run ---
    // The members a test element drives a run with are virtual, so that the elements' tests can
    // stand a scripted access object in for the analyzers.
    virtual bool StartTest(CTestParams& ctp);
    // Sends the channel's PCA trigger; true when it went out to the analyzer: false for a channel
    // whose stop was asked or whose port is closed (nothing was written).
    virtual bool StartPCATrigger(int32_t iChNum);
    // The channel's second (its time, s since its start) in which the channel's last PCA trigger
    // reached the analyzer, as what the link had of the channel when it wrote the trigger shows
    // (vti::DemandSecond); -1 when that is not known (nothing was written, or no record of the
    // channel had come).
    virtual double TriggerSecond(int32_t iChNum) const;
    // The same of every trigger of the channel, in order (-1 where not known).
    std::vector<double> TriggerSeconds(int32_t iChNum) const;
    // How far the run of the channel with test channel number `iChNum` is now, in ms of its own
    // clock, as the link server reckons it from the timing of its records; before the link has a
    // record of it, the time since its start's answer came (CChannelRun::StartedByMs), which the
    // analyzer's clock is at least; none where neither is known, or without its port. The
    // clocks of a port come with the result pass's questions of it (one more question a pass,
    // in the same round trip) while they are asked for, and run on from there on this
    // program's clock; a port whose clocks the last passes did not bring (the first ask, a
    // pass that did not come) is asked once, for all its channels.
    std::optional<int64_t> ChannelClockMs(int32_t iChNum);
    // How long the channel's records come after their second's end at least (ms of its clock),
    // as its first kTrailSeconds showed it: between its start's answer and the clock the link
    // reckoned from its records (ChannelClockMs). The reckoned clock runs behind the analyzer's
    // by it, so a command aimed by that clock reaches the analyzer that much later in its second.
    // 0 where nothing showed it (no answer to the start, no clock read in those seconds).
    int64_t RecordTrailMs(int32_t iChNum);
    static constexpr int kTrailSeconds = 5;
    // Real ms the trail may seem longer than it is (the bus's answers it is read through): not
    // counted where it names the second a trigger came in.
    static constexpr int kTrailDoubtRealMs = 25;
    void MakeCommandStrings(int32_t lPort, int32_t lTestID, QString& sCmd, QString& sShorCmd);
    virtual std::shared_ptr<CQuelo4Result> GetResult();
    bool StopTest(bool bFrmShow = false);
    // The run is being given up (its program was interrupted while it started): the waits of the
    // start and of its wind-down end at once, as after a stop; the commands still go out. Given
    // before the start, the identification asks nothing more and the start sends nothing.
    void giveUpRun() {
        m_givenUp = true;
        m_abort = true;
    }
    virtual bool StopTestOnCondition(const QString& mChannels, int32_t lChannelValue = 0,
                                     int32_t mQuelo4loopStop = 0);
    bool StopChannel(int32_t lChannelValue);
    virtual bool StartChannel(int32_t lChannelValue, int32_t lTestID);
    virtual bool StopErrorChannel(int32_t lChannelValue);
    virtual bool CheckAllChannelStatus(int32_t lChannelValue);
    virtual void DestroyVTI(bool bFrmShow = false);

    // --- lookup ---
    int32_t ChnMeasurementCount() const;
    std::shared_ptr<CChannelRun> Channel(const QString& sKeyValue, bool fOrgChnNumber = false,
                                         bool fIndex = false, bool fInstrumentSeq = false) const;

    // --- the host's analyzer query ---
    QString FWVersion() const override { return QString(); }
    QString MtiType() const override { return QString(); }
    QString SerialNo() const override { return QString(); }
    orvex::MLCQueryRecord QueryMTI(long port) override;

    // --- library ---
    int32_t PortCount() const { return m_portCount; }
    void setPortCount(int32_t v) { m_portCount = v; }
    QString CheckPrimeStatusOfEachChannel(bool fEnableCancel);
    bool CheckStatusString(bool fPrimeCheck, bool fStartCheck, CChannelRun* crChannel, bool fFlowCheck);
    static bool CheckCharacter(const QString& sLetter, bool fPrimeCheck, bool fStartCheck, bool fFlowCheck);
    int32_t ErrorChannel() const { return m_errorChannel; }
    void setErrorChannel(int32_t v) { m_errorChannel = v; }
    // The answers of the channel dialogs this object asks (the default factory's at creation).
    void setAnswers(std::shared_ptr<IChannelAnswers> answers) { m_answers = std::move(answers); }
    const std::shared_ptr<IChannelAnswers>& answers() const { return m_answers; }
    // The message of the last communication failure of a run start (a port that would not open,
    // analyzers that did not report, a settings row that cannot be sent); empty when none.
    const QString& LastErrorText() const { return m_lastError; }
    // Live data lines that were not records, over the object's life.
    int RejectedLines() const { return m_rejectedLines; }
    // The run's port objects (index 0 the link server's spare one).
    const std::vector<PortPtr>& ports() const { return m_ports.objects(); }

signals:
    // Declared for the plug-in; never raised.
    void ShowProgressBar(bool fFlag, int32_t lHwnd, int32_t lLeft, int32_t lTop);
    void UpdateTextStatus();
    // Raised when channels of the run stopped by their own rules (a volume, a stop time, an alarm),
    // not at the user's choice, or were found lost: a stop window open meanwhile offers only what
    // still runs.
    void channelsEnded();
    // Raised when the user's stop has its channels (chosen in the stop window, or the one channel
    // that runs): its exchange with their analyzers begins now.
    void stopUnderWay();
    // Raised after a collection pass that took in records: each channel's live data string
    // (CChannelRun::StoreData) holds them now, and the next pass may replace them.
    void recordsTaken();

private:
    bool checkTheDetails();
    void connectPort(int32_t port, EMtiType type);
    void wait(int ms);
    void waitNoAbort(int ms);
    void onRunProgressbar(bool fBool);
    void storeMTIData();
    // Reads and drops what the analyzer on the own link object still sends (late answers).
    void letLateAnswersGo();
    void noteUnreadIdentity(int port, const QString& serial, const QString& firmware);
    // Identifications of one port while its answers come late; the last one stands.
    static constexpr int kIdentifyAttempts = 3;
    // How long the line must stay quiet before the identification is asked again (real ms).
    static constexpr int kLateAnswerQuietMs = 1000;
    bool checkThePort(int32_t channelIndex, int32_t port) const;
    void updateChannelStatus(const PortPtr& port, const CChannelRun& channel, bool tags);
    // Writes a channel's mark into its port's record of channel states and, when a tag is
    // given, the channel's entry of the selection tags.
    void markChannel(PortObject& port, const CChannelRun& channel, QChar mark, const QString& tag);
    void closeThePort();
    bool allChannelsStopped() const;
    // The user's stop took every channel of the run (a stop of some channels is not one).
    bool wholeRunStopped() const;
    // Ends a channel on its analyzer: (a channel armed to start on flow started first) its stop
    // command, its marks in the run's records and its queued lines. The port is held by the
    // caller across the waits; its steps trace under the caller's name.
    // `keepRecords` (the user's stop): the lines the channel's analyzer sent before it took the
    // stop are decoded into its run first (takeQueuedRecords).
    void stopOnAnalyzer(int32_t channelIndex, int32_t portIndex, const PortPtr& port, const char* where,
                        bool startArmed, bool keepRecords = false);
    // The channel's lines queued at the link server, decoded into its run as a collection pass
    // does (added to its live data not stored yet). At its stop they are the records that reached
    // the link server before the analyzer took the stop, whose answer comes after them: they
    // belong in the result, where the stop's drop of the queue had lost them.
    void takeQueuedRecords(const CChannelRun& channel, const PortPtr& port);
    // Of channels 1..count, stops on its analyzer (stopOnAnalyzer) each one marked to stop that
    // has not ended and whose port is open, then hands it with its port to afterStop.
    using AfterStop = std::function<void(int32_t channelIndex, int32_t portIndex, const PortPtr& port,
                                         const CChannelRun& channel)>;
    void stopMarkedChannels(int32_t count, const char* where, bool startArmed, const AfterStop& afterStop,
                            bool keepRecords = false);
    void removeRunPortsWithoutChannels(bool trace);
    void startWaitingChannel(int32_t channelIndex, int32_t portIndex);
    QString pollStatus(const PortPtr& port, bool noAbort);
    // The analyzer's status reply ("[STAT,..."), asked until it comes or the reply time is up
    // (real time); empty from an analyzer that answers nothing.
    QString askStatus(const PortPtr& port);
    // ChannelClockMs of a channel on its port; `fromRecords` (where given) is set when the
    // clock is reckoned from the channel's records, and runs behind the analyzer's by their
    // trail, rather than from its start's answer.
    std::optional<int64_t> channelClockMs(CChannelRun& c, const PortPtr& port, bool* fromRecords = nullptr);
    // A silent auto-start channel whose analyzer answers and reports it armed waits for its
    // pump (and is marked so); one that reports it just started has its first record to come.
    // Neither has lost its analyzer. `statusOfPort` keeps the status replies of this pass by COM
    // port.
    bool waitsOrJustStarted(CChannelRun& channel, std::map<int32_t, QString>& statusOfPort);
    // Polls the analyzers' status until every channel reports as asked or the deadline (clock
    // time) passes; false also when a stop came.
    bool pollChannels(bool fPrimeCheck, bool fStartCheck, bool fFlowCheck, int64_t deadline);
    void reportError(const QString& text);
    // "COM<port>: " and the port's error text.
    void reportPortError(int32_t port, int32_t status);
    void unregisterClient(const char* where);
    void abandonRun();
    // Takes the run's channels (m_claims) before its start sends anything; false, with the error
    // reported and the channels wound down, when another run holds one or one cannot be taken.
    bool takeChannels();
    // Why a channel of the run was not taken: the run that holds it named, or why it could not be
    // taken at all.
    static QString claimRefusal(int32_t port, int32_t key, const vti::ChannelClaims::Outcome& outcome);
    // Gives the port the run's record of its analyzer (its channels' lists and pressure unit).
    void giveRunRecord(const PortPtr& port, int32_t number);
    // Opens the COM port of a channel's analyzer again for its run position, after the stops
    // closed it; the position, or 0 with the error reported.
    int32_t reopenChannelPort(int32_t wanted);
    void applyPrimeAnswer(IChannelAnswers::PrimeAnswer answer);
    int32_t analyzerIndexOfPort(int32_t port) const;
    std::shared_ptr<CChannelRun> channelAt(int32_t index) const;
    // Whether the run has channels still to measure and each of them waits for its pump (an
    // auto-start channel that has brought no record).
    bool onlyPumpsAwaited() const;
    // After a collection pass: the channels of a port that went away (`gone`: the link server
    // found it gone; `unreachable`: its link server itself is gone, by port number), and the
    // channels that sent nothing for too long, get their communication status and message.
    // `linkWaitedRealMs`: how long the pass waited for the link server's answers. A wait longer
    // than kLinkWaitRealMs (the link server held still, or far behind) is no silence of the
    // analyzers, whose records wait at the link server meanwhile: it is taken off their silence.
    void checkLostAnalyzers(const std::vector<int32_t>& gone, const std::vector<int32_t>& unreachable,
                            int64_t linkWaitedRealMs = 0);
    static constexpr int64_t kLinkWaitRealMs = 1000;
    // The channel has lost its analyzer: its communication status and message ("COM<port>: "
    // and the reason, or the status's text).
    void markLost(CChannelRun& channel, int32_t status, const QString& reason = QString());
    // Sends a channel's stop command. An analyzer need not answer a stop: one that answers it
    // with nothing in the whole reply time is asked its status, and only when that brings no
    // answer either has it lost every channel of the run it still ran, which are then not asked
    // again. One that answers its status is not waited for at its later stops.
    void sendStop(const CChannelRun& channel, const PortPtr& port);
    // Every channel of the run still running on the analyzer at COM `comPort` has lost it: it
    // answered neither a command nor its status in the whole reply time.
    void markAnalyzerLost(int32_t comPort);
    // A channel started again takes its place in the run back: its mark in the port's record
    // and its selection tag, which the stops gave up.
    void takeChannelAgain(const PortPtr& port, const CChannelRun& channel);
    void watchChannels();
    // What the result pass reads from the link server every clock second and that cannot change
    // unless this object changes it: the COM number of a port it holds open (RunPorts, asked
    // again also after the port's queue went away) and its own selection tags (written through;
    // asked again after the channel dialogs or a record merge wrote the record). Each ask is a
    // call into the server that wakes both processes. The port's Status is asked every pass: a
    // lost device shows only there.
    QString selectionTags();
    void setSelectionTags(const QString& tags);
    void forgetSelectionTags();

    bool m_primeCancel = false;
    int32_t m_testId = 0;
    QString m_channelSerNum;
    int32_t m_testGuideHwnd = 0;
    vti::RunPorts m_ports;
    // The analyzer channels this run has taken: held from its start until each one's stop reaches
    // the analyzer, or the run ends.
    vti::ChannelClaims m_claims;
    std::map<int32_t, std::vector<double>> m_triggerSeconds; // by test channel: TriggerSeconds
    // The channels' clocks of each port as the link server last answered them (ChannelClocks)
    // and the clock time the answer came; the passes ask them while kClockPasses passes have not
    // gone by since the last ChannelClockMs.
    struct PortClocks {
        QString channels;
        int64_t readMs = 0;
    };
    std::map<const PortObject*, PortClocks> m_portClocks;
    int m_clockPassesLeft = 0;
    static constexpr int kClockPasses = 3;
    // Older than this (clock ms), a port's clocks are asked afresh rather than run on.
    static constexpr int64_t kClocksStaleMs = 2500;
    std::shared_ptr<orvex::IMti> m_mtiData;
    TMTIInfo m_mtiInfo;
    bool m_abort = false;
    // giveUpRun() was called: the run never starts (a start resets m_abort, never this).
    bool m_givenUp = false;
    int16_t m_channelSelected = 0;
    bool m_autoStart = false;
    int32_t m_getChannel = elcFirst;
    int32_t m_portUBound = 0;
    QString m_storePorts;
    bool m_stopAllChannels = false;
    InfoPtr m_info;
    std::vector<std::shared_ptr<CChannelRun>> m_channels; // index 0 holds none
    int32_t m_portCount = 0;
    bool m_channelSelectCancelled = false;
    PortPtr m_ownPort;

    QString m_runPorts;
    bool m_restarting = false;
    bool m_primeHeld = false; // a priming that ended without Start: later ones show nothing
    bool m_stopDialogCreated = false;
    bool m_resultBusy = false;
    // When a pass last asked the link server while every channel waited for its pump (clock ms, real
    // timer); invalid while some channel measures.
    int64_t m_pumpWaitPassClockMs = 0;
    QElapsedTimer m_pumpWaitPass;
    int32_t m_runCancelled = 0;
    int32_t m_errorChannel = 0;
    int64_t m_pollDeadline = 0; // clock time at which the running start poll gives up; 0 none
    QString m_lastError;
    QStringList m_identificationNotes;
    int m_rejectedLines = 0;
    std::shared_ptr<IChannelAnswers> m_answers;
    vti::ChannelSilenceWatch m_silence{kChannelSilenceMs, kChannelSilenceFloorRealMs};
    int32_t m_restartingChannel = 0;         // index of the channel StartChannel is restarting; 0 none
    std::map<int32_t, QString> m_unitOfPort; // per COM port: the pressure unit its analyzer gave
    std::set<int32_t> m_stopsUnanswered;     // COM ports whose analyzer answers no stop
    std::set<int32_t> m_stopsUnderWay;       // indices of the channels whose stop is being sent
    std::map<std::pair<int32_t, int32_t>, QString> m_leftRunning; // (COM port, key) to stop at the start
    std::map<int32_t, std::set<int32_t>> m_testStartsWanted;      // COM port to keys (wantTestStarts)
    std::map<std::pair<int32_t, int32_t>, qint64> m_testStarts;   // (COM port, key) to testStartOf
    void readTestStarts(const PortPtr& object, int32_t port, const QString& letters);
    // m_info's selection tags as last read or written, and the record they belong to.
    std::optional<QString> m_tagsSeen;
    InfoPtr m_tagsOf;
};
