#pragma once

#include "platform/automation/Collection.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class CDynamicArray;
class CMeasurement;

namespace orvex {
class IMeasurement;
}

// Everything the plug-in keeps for one analyzer channel of one test: its measurement rows
// (header row first), its waveform buffers, the stop-rule bookkeeping, the dual-flow phase texts
// and the PCA bolus and lockout state. It holds values only; the results and test elements
// decide what they mean. Stores are held by std::shared_ptr in the result's array, whose
// element 0 stays empty.
class CChannelStore {
public:
    using MeasurementPtr = std::shared_ptr<CMeasurement>;
    using MeasurementCollection = orvex::Collection<MeasurementPtr>;
    using WavePtr = std::shared_ptr<CDynamicArray>;

    CChannelStore();
    ~CChannelStore();

    // Appends the plug-in measurement behind the interface under its Key. A key that is there
    // already (in any letter case), or an object that is not the plug-in's, adds nothing.
    void AddMeasurement(const std::shared_ptr<orvex::IMeasurement>& measurement);
    // By key (any letter case), or with byPosition at the 1-based position the text gives;
    // none for a key or position the store does not hold.
    MeasurementPtr MeasurementData(const QString& sKey, bool byPosition) const;
    int32_t Count() const;
    // The store's own collection, not a copy: rows added or removed here are the store's.
    MeasurementCollection& MeasurementColl() { return m_measurements; }
    const MeasurementCollection& MeasurementColl() const { return m_measurements; }

    // A new WaveData (computing the trumpet curve when fCalcTC) and, when fAvg, a new AVGWaveData;
    // without fAvg, AVGWaveData keeps what it held.
    void WaveObjInitialize(bool fAvg, bool fCalcTC);
    const WavePtr& WaveData() const { return m_waveData; }
    const WavePtr& AVGWaveData() const { return m_avgWaveData; }

    // True when an entry of the array has exactly this ChannelKey (letter case counts). The store
    // it is called on plays no part; empty entries are skipped.
    static bool CheckTheKey(const QString& sKey, const std::vector<std::shared_ptr<CChannelStore>>& stores);
    // Whether this store is the channel that codeAndNumber ("CHNAME3") names: its key is that
    // alone or followed by the store's Name (see ChannelKey.h).
    bool IsChannel(const QString& codeAndNumber) const;

    bool ArchivedData() const { return m_archivedData; }
    void setArchivedData(bool v) { m_archivedData = v; }
    const QString& ChannelKey() const { return m_channelKey; }
    void setChannelKey(const QString& v) { m_channelKey = v; }
    const QString& Name() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    int32_t OrgChnNumber() const { return m_orgChnNumber; }
    void setOrgChnNumber(int32_t v) { m_orgChnNumber = v; }

    // Stop rules.
    int32_t TimeRemaining() const { return m_timeRemaining; }
    void setTimeRemaining(int32_t v) { m_timeRemaining = v; }
    int32_t TimeRemainingCount() const { return m_timeRemainingCount; }
    void setTimeRemainingCount(int32_t v) { m_timeRemainingCount = v; }
    bool TimeReached() const { return m_timeReached; }
    void setTimeReached(bool v) { m_timeReached = v; }
    bool VolumeReached() const { return m_volumeReached; }
    void setVolumeReached(bool v) { m_volumeReached = v; }
    float Volume() const { return m_volume; }
    void setVolume(float v) { m_volume = v; }
    bool TimeRemainCheck() const { return m_timeRemainCheck; }
    void setTimeRemainCheck(bool v) { m_timeRemainCheck = v; }
    // The stop the analyzer's records met (StopSecond): which rule, in which of the analyzer's
    // seconds, and the newest second the run had read when it acted on it. A run that read on
    // time acted in the second that met it; one that stood still acted minutes later, and the
    // figures are still those of the second that met it. Rule 0: none met yet.
    int32_t StopMetRule() const { return m_stopMetRule; }
    int32_t StopMetSecond() const { return m_stopMetSecond; }
    int32_t StopReadSecond() const { return m_stopReadSecond; }
    void setStopMet(int32_t rule, int32_t second, int32_t read) {
        m_stopMetRule = rule;
        m_stopMetSecond = second;
        m_stopReadSecond = read;
    }
    // An alarm the analyzer reported after the channel's end (ChannelEnd): no end of the channel,
    // kept to be named as what came after it. Rule 0: none.
    int32_t AlarmAfterEndRule() const { return m_alarmAfterEndRule; }
    int32_t AlarmAfterEndSecond() const { return m_alarmAfterEndSecond; }
    void setAlarmAfterEnd(int32_t rule, int32_t second) {
        m_alarmAfterEndRule = rule;
        m_alarmAfterEndSecond = second;
    }

    // Occlusion: where the channel stopped on over pressure ("port|test channel number").
    const QString& ChannelInformation() const { return m_channelInformation; }
    void setChannelInformation(const QString& v) { m_channelInformation = v; }

    // PCA lockout.
    int32_t LockOutTime() const { return m_lockOutTime; }
    void setLockOutTime(int32_t v) { m_lockOutTime = v; }

    // Dual flow phases.
    const QString& PrimaryVolumeTimeStart() const { return m_primaryVolumeTimeStart; }
    void setPrimaryVolumeTimeStart(const QString& v) { m_primaryVolumeTimeStart = v; }
    const QString& PrimaryVolumeTimeEnd() const { return m_primaryVolumeTimeEnd; }
    void setPrimaryVolumeTimeEnd(const QString& v) { m_primaryVolumeTimeEnd = v; }
    const QString& PrimaryFlowValues() const { return m_primaryFlowValues; }
    void setPrimaryFlowValues(const QString& v) { m_primaryFlowValues = v; }
    const QString& SecondaryFlowValues() const { return m_secondaryFlowValues; }
    void setSecondaryFlowValues(const QString& v) { m_secondaryFlowValues = v; }

    // PCA boluses.
    const QString& BolusData() const { return m_bolusData; }
    void setBolusData(const QString& v) { m_bolusData = v; }
    bool BolusDetectedInLockout() const { return m_bolusDetectedInLockout; }
    void setBolusDetectedInLockout(bool v) { m_bolusDetectedInLockout = v; }
    bool BolusRaisingEdgeDetected() const { return m_bolusRaisingEdgeDetected; }
    void setBolusRaisingEdgeDetected(bool v) { m_bolusRaisingEdgeDetected = v; }
    bool BolusFallingEdgeDetected() const { return m_bolusFallingEdgeDetected; }
    void setBolusFallingEdgeDetected(bool v) { m_bolusFallingEdgeDetected = v; }
    bool LockOutTimeFinished() const { return m_lockOutTimeFinished; }
    void setLockOutTimeFinished(bool v) { m_lockOutTimeFinished = v; }
    int32_t LockOutTimeDifference() const { return m_lockOutTimeDifference; }
    void setLockOutTimeDifference(int32_t v) { m_lockOutTimeDifference = v; }
    bool StartLockOutTime() const { return m_startLockOutTime; }
    void setStartLockOutTime(bool v) { m_startLockOutTime = v; }
    const QString& BolusFallingData() const { return m_bolusFallingData; }
    void setBolusFallingData(const QString& v) { m_bolusFallingData = v; }
    // The analyzer's times (s since the start; -1 unknown) of the end of the bolus a lockout
    // follows and of the newest bolus start: a lockout is judged on them, not on the lockout
    // timer's count, which a late tick leaves behind the records.
    double LockoutFromSeconds() const { return m_lockoutFromSeconds; }
    void setLockoutFromSeconds(double v) { m_lockoutFromSeconds = v; }
    double BolusStartSeconds() const { return m_bolusStartSeconds; }
    void setBolusStartSeconds(double v) { m_bolusStartSeconds = v; }
    // The shortest time (s, -1 none) from a lockout's start to the bolus start after it, of the
    // lockouts a later bolus end replaced (with two whole boluses in one batch of records, before
    // the test element could judge them). The element judges it against the lockout's length
    // and clears it.
    double ReplacedLockoutGap() const { return m_replacedLockoutGap; }
    void setReplacedLockoutGap(double v) { m_replacedLockoutGap = v; }
    // The bolus the channel was delivering at its newest record, "number@volume@duration@rate"
    // of what it had delivered; empty when none was under way.
    const QString& BolusUnderWay() const { return m_bolusUnderWay; }
    void setBolusUnderWay(const QString& v) { m_bolusUnderWay = v; }

private:
    MeasurementCollection m_measurements;
    WavePtr m_waveData;
    WavePtr m_avgWaveData;
    bool m_archivedData = false;
    QString m_channelKey;
    QString m_name;
    int32_t m_orgChnNumber = 0;
    int32_t m_timeRemaining = 0;
    int32_t m_timeRemainingCount = 0;
    bool m_timeReached = false;
    bool m_volumeReached = false;
    float m_volume = 0;
    bool m_timeRemainCheck = false;
    int32_t m_stopMetRule = 0;
    int32_t m_stopMetSecond = -1;
    int32_t m_stopReadSecond = -1;
    int32_t m_alarmAfterEndRule = 0;
    int32_t m_alarmAfterEndSecond = -1;
    int32_t m_lockOutTime = 0;
    QString m_primaryVolumeTimeStart;
    QString m_primaryVolumeTimeEnd;
    QString m_channelInformation;
    QString m_primaryFlowValues;
    QString m_secondaryFlowValues;
    QString m_bolusData;
    bool m_bolusDetectedInLockout = false;
    bool m_bolusRaisingEdgeDetected = false;
    bool m_bolusFallingEdgeDetected = false;
    bool m_lockOutTimeFinished = false;
    int32_t m_lockOutTimeDifference = 0;
    bool m_startLockOutTime = false;
    QString m_bolusFallingData;
    double m_lockoutFromSeconds = -1;
    double m_bolusStartSeconds = -1;
    double m_replacedLockoutGap = -1;
    QString m_bolusUnderWay;
};
