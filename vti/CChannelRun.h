#pragma once

#include "vti/decode/BolusDetector.h"
#include "vti/decode/ChannelHistory.h"
#include "vti/decode/RecordGaps.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <vector>

// One selected analyzer channel of a run: identity (written once by the channel selection),
// commands, status and event flags, and the decoded live data. Held by std::shared_ptr; the
// plug-in reads it on every result tick and clears the event flags it has handled.
//
// Members written only from inside the instrument library are still public here; they are
// marked "library" below.
class CChannelRun {
public:
    CChannelRun() = default;

    // --- identity (library writes, in this order, by the channel selection) ---
    const QString& OrgChName() const { return m_orgChName; }
    void setOrgChName(const QString& v) { m_orgChName = v; }
    const QString& ChnSerialNumber() const { return m_chnSerialNumber; }
    void setChnSerialNumber(const QString& v) { m_chnSerialNumber = v; }
    int32_t ConnectedPort() const { return m_connectedPort; }
    void setConnectedPort(int32_t v) { m_connectedPort = v; }
    const QString& Key() const { return m_key; }
    void setKey(const QString& v) { m_key = v; }
    const QString& Name() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    int32_t InstrumentNumber() const { return m_instrumentNumber; }
    void setInstrumentNumber(int32_t v) { m_instrumentNumber = v; }
    int32_t COMIndex() const { return m_comIndex; }
    void setCOMIndex(int32_t v) { m_comIndex = v; }
    int32_t OrgChnNumber() const { return m_orgChnNumber; }
    void setOrgChnNumber(int32_t v) { m_orgChnNumber = v; }
    const QString& FWVersion() const { return m_fwVersion; }
    void setFWVersion(const QString& v) { m_fwVersion = v; }
    const QString& TestGuideCaption() const { return m_testGuideCaption; }
    void setTestGuideCaption(const QString& v) { m_testGuideCaption = v; }

    // --- commands (library writes) ---
    const QString& StartCommand() const { return m_startCommand; }
    void setStartCommand(const QString& v) { m_startCommand = v; }
    const QString& ShortCommand() const { return m_shortCommand; }
    void setShortCommand(const QString& v) { m_shortCommand = v; }
    const QString& StopCommand() const { return m_stopCommand; }
    void setStopCommand(const QString& v) { m_stopCommand = v; }

    // --- live data ---
    const QString& StoreData() const { return m_storeData; }
    void setStoreData(const QString& v) { m_storeData = v; }
    // A record added to the batch in place: copied whole for each record, a batch that grew
    // while the ticks lagged cost the square of its records.
    void appendStoreData(const QString& v) { m_storeData += v; }
    // The raw records (library): element 0 the start marker, one empty element before any record.
    QStringList StoreRAWData() const { return m_history.toTexts(); }
    void setStoreRAWData(const QStringList& v);
    // Lets the records go once the run has ended (as a new run's start does): the decoded data
    // (StoreData) stays.
    void forgetRecords() { setStoreRAWData(QStringList()); }
    const QString& PrimaryVolumeTime() const { return m_primaryVolumeTime; }
    void setPrimaryVolumeTime(const QString& v) { m_primaryVolumeTime = v; }

    // --- status flags ---
    bool TestStopStatus() const { return m_testStopStatus; }
    void setTestStopStatus(bool v) { m_testStopStatus = v; }
    bool EndTest() const { return m_endTest; }
    void setEndTest(bool v) { m_endTest = v; }
    bool PrimeStatus() const { return m_primeStatus; }
    void setPrimeStatus(bool v) { m_primeStatus = v; }
    bool StartStatus() const { return m_startStatus; }
    void setStartStatus(bool v) { m_startStatus = v; }
    bool AutoStart() const { return m_autoStart; }
    void setAutoStart(bool v) { m_autoStart = v; }
    bool DataUpdated() const { return m_dataUpdated; }
    void setDataUpdated(bool v) { m_dataUpdated = v; }
    bool Vol2Flag() const { return m_vol2Flag; }
    void setVol2Flag(bool v) { m_vol2Flag = v; }
    // The communication status of a channel whose analyzer was lost during the run (its port
    // went away, or it sent no record for too long), with the message for the caller; 0 and
    // empty while it delivers.
    int32_t CommStatus() const { return m_commStatus; }
    const QString& CommError() const { return m_commError; }
    void setCommStatus(int32_t status, const QString& text) {
        m_commStatus = status;
        m_commError = text;
    }

    // Records the analyzer delivered for this channel, whatever the test type keeps of them (an
    // occlusion run keeps no raw records): the measure of whether the channel still delivers.
    int64_t RecordsArrived() const { return m_recordsArrived; }
    void noteRecordArrived() {
        ++m_recordsArrived;
        m_waitingForPump = false;
    }
    // The clock time (orvex::Clock::elapsedMs) by which the analyzer had started the channel's
    // run: when the answer to its start command came, which the analyzer sends once it has taken
    // the command. Its clock runs from then at the latest, its first record a second on; so until
    // that record comes it tells how far the run is at least. -1 where not known (not started
    // yet, a start that got no answer, an auto-start channel that waits for its pump).
    int64_t StartedByMs() const { return m_startedByMs; }
    void setStartedByMs(int64_t ms) { m_startedByMs = ms; }
    // How long the channel's records come after their second's end at least (ms of its clock),
    // as its first seconds showed it: the clock the link reckons from their arrival runs behind
    // the analyzer's by that much. 0 where nothing showed it.
    int64_t RecordTrailMs() const { return m_recordTrailMs; }
    // One showing of the trail: the least of them stands (a record held up shows more).
    void noteRecordTrail(int64_t ms) {
        const int64_t shown = std::max<int64_t>(0, ms);
        m_recordTrailMs = m_trailShown ? std::min(m_recordTrailMs, shown) : shown;
        m_trailShown = true;
    }
    // An auto-start channel that its analyzer, answering, reports armed: it waits for its pump
    // to be started (by hand, perhaps long after the run's start) and delivers nothing meanwhile.
    // Its first record ends the wait.
    bool WaitingForPump() const { return m_waitingForPump; }
    void setWaitingForPump(bool v) { m_waitingForPump = v; }

    // The analyzer's time (s) of the newest record that came for the channel, whatever it
    // carried (decoded or not); -1 before any. A pass read late holds records far past a stop.
    double NewestSeconds() const { return m_newestSeconds; }
    void setNewestSeconds(double v) {
        m_newestSeconds = v;
        if (m_alarmPassOpen) m_alarmReadSeconds = v;
    }
    // The alarm that ended the channel's decoding: its event letter ("b", "a", "o"; 0 none) and
    // the analyzer's time (s) of the record that reported it. Kept until the channel runs again.
    char AlarmLetter() const { return m_alarmLetter; }
    double AlarmSeconds() const { return m_alarmSeconds; }
    // The volume (ml) the alarm's record shows delivered, -1 where not known: the alarm's record
    // is not decoded, yet it is the channel's last evidence of what it delivered (seconds lost at
    // the link before it leave the reading before them far behind).
    double AlarmVolume() const { return m_alarmVolume; }
    void setAlarm(char letter, double seconds, double volume = -1) {
        m_alarmLetter = letter;
        m_alarmSeconds = seconds;
        m_alarmVolume = volume;
        m_alarmReadSeconds = seconds;
        m_alarmPassOpen = true;
    }
    // The analyzer's time (s) of the newest record of the pass that read the alarm: how late the
    // program read it. The records that come while the alarm's notice waits for the user are not
    // the reading's lateness, so the pass that read it closes it (`closeAlarmPass`).
    double AlarmReadSeconds() const { return m_alarmReadSeconds; }
    void closeAlarmPass() { m_alarmPassOpen = false; }

    // --- event flags (set by the decoder, cleared by the plug-in) ---
    bool BubbleDetected() const { return m_bubbleDetected; }
    void setBubbleDetected(bool v) { m_bubbleDetected = v; }
    bool AirLock() const { return m_airLock; }
    void setAirLock(bool v) { m_airLock = v; }
    bool OverPressureDetected() const { return m_overPressureDetected; }
    void setOverPressureDetected(bool v) { m_overPressureDetected = v; }
    bool InvalidFlag() const { return m_invalidFlag; }
    void setInvalidFlag(bool v) { m_invalidFlag = v; }

    // --- PCA markers ---
    int32_t BolusStartCnt() const { return m_bolusStartCnt; }
    void setBolusStartCnt(int32_t v) { m_bolusStartCnt = v; }
    bool BolusRaisingEdgeDetected() const { return m_bolusRaisingEdgeDetected; }
    void setBolusRaisingEdgeDetected(bool v) { m_bolusRaisingEdgeDetected = v; }
    bool BolusFallingEdgeDetected() const { return m_bolusFallingEdgeDetected; }
    void setBolusFallingEdgeDetected(bool v) { m_bolusFallingEdgeDetected = v; }
    int32_t LockOutTimeDifference() const { return m_lockOutTimeDifference; }
    void setLockOutTimeDifference(int32_t v) { m_lockOutTimeDifference = v; }
    // The analyzer's time (s) of the record that reported the falling edge; -1 while none is
    // pending. The result takes the edge in at that record, not at the first one of its batch.
    double FallingEdgeSeconds() const { return m_fallingEdgeSeconds; }
    void setFallingEdgeSeconds(double v) { m_fallingEdgeSeconds = v; }
    // Falling edges reported before the pending one and not yet taken in, oldest first: when a
    // batch of records holds two whole boluses, the second's end would otherwise replace the
    // first's, and the first bolus's lockout would never be judged against the second's start.
    struct FallingEdge {
        double seconds = -1;               // the analyzer's time of the record that reported it
        int32_t lockOutTimeDifference = 0; // as LockOutTimeDifference() at that record
    };
    QList<FallingEdge>& EarlierFallingEdges() { return m_earlierFallingEdges; }

    // Puts the zero record of the test type into StoreData; other ids change nothing.
    void AddDumyData(int32_t lTestID);
    // Library: clears the run state of the channel before it is started again.
    void ResetForTest(int32_t lTestID);

    // The zero record of a test type; empty for an unknown id.
    static QString zeroRecord(int32_t testId);

    // Decoding state (library): the raw records, which double as the samples, the incremental
    // bolus walk and how far the dual-flow primary-end search has looked.
    vti::ChannelHistory& history() { return m_history; }
    const vti::ChannelHistory& history() const { return m_history; }
    vti::BolusDetector& bolus() { return m_bolus; }
    int64_t& primarySearchedUpTo() { return m_primarySearchedUpTo; }
    // The seconds of the run the link lost (library writes, as records and loss lines come).
    vti::RecordGaps& gaps() { return m_gaps; }
    const std::vector<vti::RecordGaps::Span>& LostSpans() const { return m_gaps.spans(); }
    // The spans lost since the result last took them, oldest first: it marks them in the
    // channel's waveforms before it stores the records that follow them.
    std::vector<vti::RecordGaps::Span> takeLostSpans();

private:
    QString m_chnSerialNumber;
    int32_t m_connectedPort = 0;
    QString m_startCommand;
    QString m_shortCommand;
    QString m_stopCommand;
    QString m_name;
    QString m_key;
    int32_t m_instrumentNumber = 0;
    int32_t m_comIndex = 0;
    int32_t m_orgChnNumber = 0;
    QString m_storeData;
    QString m_testGuideCaption;
    QString m_fwVersion;
    bool m_testStopStatus = false;
    bool m_endTest = false;
    QString m_orgChName;
    bool m_primeStatus = false;
    bool m_dataUpdated = false;
    bool m_vol2Flag = true;
    bool m_bubbleDetected = false;
    bool m_airLock = false;
    bool m_overPressureDetected = false;
    bool m_startStatus = false;
    bool m_invalidFlag = false;
    bool m_autoStart = false;
    QString m_primaryVolumeTime;
    int32_t m_bolusStartCnt = 0;
    bool m_bolusRaisingEdgeDetected = false;
    bool m_bolusFallingEdgeDetected = false;
    int32_t m_lockOutTimeDifference = 0;
    double m_fallingEdgeSeconds = -1;
    QList<FallingEdge> m_earlierFallingEdges;

    vti::ChannelHistory m_history;
    int32_t m_commStatus = 0;
    QString m_commError;
    int64_t m_recordsArrived = 0;
    int64_t m_startedByMs = -1;
    int64_t m_recordTrailMs = 0;
    bool m_trailShown = false;
    double m_newestSeconds = -1;
    double m_alarmReadSeconds = -1;
    bool m_alarmPassOpen = false;
    char m_alarmLetter = 0;
    double m_alarmSeconds = -1;
    double m_alarmVolume = -1;
    bool m_waitingForPump = false;
    vti::BolusDetector m_bolus;
    int64_t m_primarySearchedUpTo = 2;
    vti::RecordGaps m_gaps;
    size_t m_lostSpansTaken = 0;
};
