#pragma once

#include "common/TestTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Where each named field stands in a test type's settings row and live data record: the one
// table of positions. A reader asks for a field by its name (SettingsRow, LiveRecordFields) and
// counts no "#" or "|" itself. The record builder (vti/decode/RecordDecoder) writes these
// positions; a test reads every named field of a decoded record of each type, so the two cannot
// drift apart unnoticed.
namespace orvex {

// The fields of a settings row (fields joined by "#", in the configuration editor's column
// order).
enum class RowField : std::uint8_t {
    Rate,            // the flow rate (mL/h) the pump is set to
    TotalVolume,     // the volume (mL) at which the channel stops
    PrimaryRate,     // Dual Flow: the primary rate (mL/h)
    SecondaryRate,   // Dual Flow: the secondary rate (mL/h)
    PrimaryVolume,   // Dual Flow: the primary volume (mL)
    SecondaryVolume, // Dual Flow: the secondary volume (mL)
    LoadingDose,     // PCA: the loading dose (mL)
    BasalRate,       // PCA: the basal flow rate (mL/h)
    Lockout,         // PCA: the lockout time "mm:ss"
    BolusVolume,     // PCA: the bolus volume (mL)
    PreTrigger,      // PCA: the pre-trigger time (s)
    StopAtTime,      // the stop-at-time tick, "0" or "1"
    StopTime,        // the stop time "hh:mm:ss"
    Count
};

// The fields of a live data record (fields joined by "|"; the live data string is the channel's
// records, each ended by ";").
enum class RecordField : std::uint8_t {
    Pressure,           // whole mmHg, a negative one with a leading "-"
    AverageRate,        // the volume over the time since the start (mL/h, "###0.000")
    Volume,             // the volume delivered since the start (mL, "##0.00")
    Unit,               // the pressure unit letter (empty in an occlusion record)
    Elapsed,            // the time since the start, "hh:mm:ss"
    InstantRate,        // the rate over the last samples (mL/h)
    BolusText,          // PCA: "list^^starts^^ends", the list of completed boluses "n@vol@dur@rate##"
    LastSampleSeconds,  // PCA: the time of the newest sample (s); Dual Flow: the record's time (s)
    PeakPressure,       // Occlusion: "0" as decoded; the result keeps the peak pressure there
    PeakTime,           // Occlusion: "00:00:00" as decoded; the result keeps the peak's time there
    RateAfterPrimary,   // Dual Flow: the instant rate after the primary phase, empty while it runs
    VolumeAfterPrimary, // Dual Flow: the volume since the start after the primary phase, empty
                        // while it runs
    PrimaryRate,        // Dual Flow: the average rate while the primary phase runs, "0" after it
    PrimaryVolume,      // Dual Flow: the volume while the primary phase runs, "0" after it
    PhaseRate,          // Dual Flow: the rate of the phase that runs: the average while the
                        // primary runs, the instant rate after it
    PrimaryPhase,       // Dual Flow: "True" while the primary phase runs, "False" after it
    ExactVolume,        // PCA, Dual Flow: the volume since the start (mL) as the analyzer counts
                        // it, not rounded: the basal rate, the phase figures and the Dual Flow
                        // volume stop are worked out from it
    BolusStartSeconds,  // PCA: the analyzer's time (s) at which the newest bolus began, the
                        // start of its first flowing second; empty before the first bolus
    Count
};

namespace fieldpos {

inline constexpr std::int8_t kNone = -1;
inline constexpr std::size_t kRowNames = static_cast<std::size_t>(RowField::Count);
inline constexpr std::size_t kRecordNames = static_cast<std::size_t>(RecordField::Count);
using PerType = std::array<std::int8_t, testtype::kIds.size()>;

// How many fields a row and a record of each type hold (Flow, Occlusion, Dual Flow, PCA).
inline constexpr PerType kRowCounts{4, 1, 6, 8};
inline constexpr PerType kRecordCounts{6, 5, 13, 10};

// Each row field's position in the row of Flow, Occlusion, Dual Flow, PCA; kNone where the type
// has no such field. Flow: RATE#VOLUME#STOP#TIME; Occlusion: RATE; Dual Flow: PRIMARY RATE#
// SECONDARY RATE#PRIMARY VOLUME#SECONDARY VOLUME#STOP#TIME; PCA: DOSE#BASAL RATE#LOCKOUT#TOTAL#
// BOLUS#PRE-TRIGGER#STOP#TIME.
inline constexpr std::array<PerType, kRowNames> kRow{{
    /* Rate            */ {0, 0, kNone, kNone},
    /* TotalVolume     */ {1, kNone, kNone, 3},
    /* PrimaryRate     */ {kNone, kNone, 0, kNone},
    /* SecondaryRate   */ {kNone, kNone, 1, kNone},
    /* PrimaryVolume   */ {kNone, kNone, 2, kNone},
    /* SecondaryVolume */ {kNone, kNone, 3, kNone},
    /* LoadingDose     */ {kNone, kNone, kNone, 0},
    /* BasalRate       */ {kNone, kNone, kNone, 1},
    /* Lockout         */ {kNone, kNone, kNone, 2},
    /* BolusVolume     */ {kNone, kNone, kNone, 4},
    /* PreTrigger      */ {kNone, kNone, kNone, 5},
    /* StopAtTime      */ {2, kNone, 4, 6},
    /* StopTime        */ {3, kNone, 5, 7},
}};

// Each record field's position in the record of Flow, Occlusion, Dual Flow, PCA.
//   Flow:      pressure|average rate|volume|unit|elapsed|instant rate
//   Occlusion: 0|00:00:00|pressure|unit (empty)|elapsed
//   Dual Flow: pressure|rate after primary|volume after primary|unit|elapsed|primary average
//              rate|primary volume|phase rate|volume|primary flag|instant rate. While the
//              primary phase runs (flag "True") fields 1 and 2 are empty and fields 5 and 7 both
//              hold the average rate, 6 and 8 both the volume; after it ("False") 5 and 6 are
//              "0", and 1, 7 and 10 all hold the instant rate. Fields 11 and 12: the volume
//              unrounded (mL) and the record's time (s). The placeholder record of a channel
//              without data may lack fields 10 to 12.
//   PCA:       pressure|average rate|volume|unit|elapsed|bolus text|instant rate|last sample (s)|
//              volume unrounded (mL)|start of the newest bolus (s)
inline constexpr std::array<PerType, kRecordNames> kRecord{{
    /* Pressure           */ {0, 2, 0, 0},
    /* AverageRate        */ {1, kNone, kNone, 1},
    /* Volume             */ {2, kNone, 8, 2},
    /* Unit               */ {3, 3, 3, 3},
    /* Elapsed            */ {4, 4, 4, 4},
    /* InstantRate        */ {5, kNone, 10, 6},
    /* BolusText          */ {kNone, kNone, kNone, 5},
    /* LastSampleSeconds  */ {kNone, kNone, 12, 7},
    /* PeakPressure       */ {kNone, 0, kNone, kNone},
    /* PeakTime           */ {kNone, 1, kNone, kNone},
    /* RateAfterPrimary   */ {kNone, kNone, 1, kNone},
    /* VolumeAfterPrimary */ {kNone, kNone, 2, kNone},
    /* PrimaryRate        */ {kNone, kNone, 5, kNone},
    /* PrimaryVolume      */ {kNone, kNone, 6, kNone},
    /* PhaseRate          */ {kNone, kNone, 7, kNone},
    /* PrimaryPhase       */ {kNone, kNone, 9, kNone},
    /* ExactVolume        */ {kNone, kNone, 11, 8},
    /* BolusStartSeconds  */ {kNone, kNone, kNone, 9},
}};

// The position of a field in the row or record of the test type at `type` (its place in
// testtype::kIds); kNone where the type has no such field or `type` is no type.
constexpr int rowPosition(std::size_t type, RowField f) {
    return type < testtype::kIds.size() ? kRow[static_cast<std::size_t>(f)][type] : kNone;
}
constexpr int recordPosition(std::size_t type, RecordField f) {
    return type < testtype::kIds.size() ? kRecord[static_cast<std::size_t>(f)][type] : kNone;
}
// The same by test id (100, 200, 300, 400).
constexpr int rowPositionOf(int64_t testId, RowField f) {
    return rowPosition(testtype::indexOf(testId).value_or(testtype::kIds.size()), f);
}
constexpr int recordPositionOf(int64_t testId, RecordField f) {
    return recordPosition(testtype::indexOf(testId).value_or(testtype::kIds.size()), f);
}

// Every position of a type is named exactly once, and only positions the type has.
template <std::size_t N>
constexpr bool eachPositionOnce(const std::array<PerType, N>& table, const PerType& counts) {
    for (std::size_t t = 0; t < counts.size(); ++t) {
        for (int p = 0; p < counts[t]; ++p) {
            int named = 0;
            for (const PerType& name : table)
                if (name[t] == p) ++named;
            if (named != 1) return false;
        }
        for (const PerType& name : table)
            if (name[t] >= counts[t]) return false;
    }
    return true;
}
static_assert(eachPositionOnce(kRow, kRowCounts), "a settings row position is named twice or not at all");
static_assert(eachPositionOnce(kRecord, kRecordCounts), "a record position is named twice or not at all");

} // namespace fieldpos
} // namespace orvex
