#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class CChannelRun;

namespace vti {

struct LiveRecord;

// Turns one live data record of a channel into the record of the channel's live data string,
// and keeps the channel's history, dual-flow primary end and PCA markers up to date.
class RecordDecoder {
public:
    struct Context {
        QString testId;           // "100", "200", "300" or "400"
        QString* pressureUnit;    // the unit letter written into records; the occlusion record empties it
        double referenceRate;     // field 0 of the channel's settings row (mL/h)
        double secondaryRate;     // Dual Flow: the rate after the primary phase (row field 1, mL/h)
        double bolusVolume;       // PCA: the bolus volume of the channel's row (mL; 0 for the other types)
        double primaryVolume = 0; // Dual Flow: the primary volume of the channel's row (mL)
    };

    // The secondary rate of a Dual Flow row (mL/h); 0 for the other types.
    static double secondaryRate(const QString& testId, const QString& row);
    // The primary volume of a Dual Flow row (mL); 0 for the other types.
    static double primaryVolume(const QString& testId, const QString& row);

    // Sets the channel's event flag for the record's letter. Returns false when the record is not
    // to be decoded: the channel carries a stop flag (bubble, air lock, over pressure), except
    // that the record which itself reports an over pressure is decoded, its pressure being the
    // one that passed the limit.
    static bool applyEventLetter(CChannelRun& run, char letter, const QString& testId);

    // Decodes the record into the channel (history, primary end) and returns the record text
    // (ended by ";"), or an empty text for an unknown test type.
    static QString decode(CChannelRun& run, const LiveRecord& record, Context& ctx);

    // PCA: once the plug-in marked a rising edge, the first record with the lockout letter "t"
    // or a repeated volume reports the falling edge and the whole seconds between the two records.
    static void fallingEdgeCheck(CChannelRun& run);

    // The dual-flow primary end, searched incrementally: where the pump goes from the primary
    // rate to the secondary one (see PhaseChange). The marker holds the end of the primary
    // phase, "volume$seconds", both unrounded and of the same point. Without a secondary rate
    // (the other test types) the rising-edge test looks for it.
    static void searchPrimaryEnd(CChannelRun& run, double primaryRate, std::optional<double> secondaryRate,
                                 double primaryVolume = 0);
};

} // namespace vti
