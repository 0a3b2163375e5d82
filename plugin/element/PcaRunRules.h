#pragma once

#include "common/LiveRecordFields.h"
#include "common/SettingsRow.h"
#include "plugin/config/ConfigFrame.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class CChannelStore;

// The decisions of a PCA run that need no window and no analyzer: the channel's settings-row
// values, the trigger button's state from the bolus counts, the lockout count of one store and
// the stop rules of one channel. CTestPCA applies them; they are kept apart so that each rule can
// be judged from a store and a row alone.
namespace OrvexQuelo4::PcaRunRules {

// A field of a PCA record by its name; empty when the record has no such field.
QString recordField(const QString& record, orvex::RecordField f);

// The settings row of a test channel (the row at the position of its number); none when the
// configuration has no such row.
std::optional<orvex::SettingsRow> rowFields(const GridRowsPtr& rows, int32_t testChannel);

// The lockout length of a test channel in seconds: "00:" and the lockout of its row ("mm:ss")
// read as a time text, so "01:00" gives 60 and a text that makes no time gives -1. None when the
// channel has no row or the row no lockout: the length cannot be compared, and a comparison that
// cannot be made counts as met, so such a lockout ends at its first counted second.
std::optional<int32_t> lockoutSeconds(const GridRowsPtr& rows, int32_t testChannel);

// Whether the channel's row asks for no pre-trigger time (the pre-trigger field as a whole
// number is 0). A channel without a row, or a field that is no number, counts as asking for none.
bool withoutPreTrigger(const GridRowsPtr& rows, int32_t testChannel);

// The "PCA Trigger" button for the channel on view: enabled while no bolus runs, that is when
// the bolus counts ("starts|ends") are equal, or when there are no counts yet.
bool triggerEnabled(const QString& bolusData);

// A bolus began within the lockout: the counts differ from those kept at the last bolus end,
// and the start and end counts differ from each other.
bool bolusBeganInLockout(const CChannelStore& store);
// Whether the newest bolus start lies within `lengthSeconds` of the lockout's start by the
// analyzer's times kept in the store; true while either time is unknown.
bool bolusBeganWithin(const CChannelStore& store, int32_t lengthSeconds);

// Whether a bolus began within a lockout that a later bolus end replaced (the store's
// `ReplacedLockoutGap`) shorter than `lengthSeconds`: then BolusDetectedInLockout is set. The gap
// is judged once and cleared; a length of 0 (or none) fails no bolus.
bool bolusBeganInReplacedLockout(CChannelStore& store, std::optional<int32_t> lengthSeconds);

// When the result has handed over a bolus end, the store's lockout starts counting from the
// handed-over seconds; true when it started.
bool startLockout(CChannelStore& store);

// Whether the store's lockout is being counted.
bool lockoutCounting(const CChannelStore& store);

// One counted lockout second of a store (nothing when it is not counting).
struct LockoutSecond {
    bool counted = false;
    int32_t value = 0;   // the count after this second
    bool bolus = false;  // a bolus began within the lockout: BolusDetectedInLockout is set
    bool timeUp = false; // the length is reached (or is 0, or cannot be compared, or a bolus
                         // began after it by the analyzer's times)
    bool ended() const { return bolus || timeUp; }
};
LockoutSecond countLockoutSecond(CChannelStore& store, std::optional<int32_t> lengthSeconds);

// The seconds a channel has left of its stop-at time: the row's time less the elapsed time of
// its last record, never below 0.
int32_t remainingSeconds(int32_t timeRemaining, int32_t elapsedSeconds);

// The stop rules of one channel in one tick.
struct StopRules {
    bool bubble = false;
    bool airLock = false;
    bool volume = false; // the total volume is reached for the first time
    bool time = false;   // the stop-at time has run out (and is switched on)
    bool bolusInLockout = false;
    bool volumeMessage = false; // the delivered volume has reached a total volume that is set
    bool alarm() const { return bubble || airLock; }
    bool stops() const { return bubble || airLock || volume || time || bolusInLockout; }
};
StopRules stopRules(bool bubble, bool airLock, const CChannelStore& store, float deliveredVolume);

} // namespace OrvexQuelo4::PcaRunRules
