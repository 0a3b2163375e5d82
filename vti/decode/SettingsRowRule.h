#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace vti {

// What a settings row of each test type may hold: the rows the configuration editors can write
// and the access object can run. One rule for the editors (their number limits and messages),
// the configurations (the host asks them before a run) and the configure command's parameter.
//
// A row is its fields joined by "#", in the editor's column order: numbers as plain "." texts
// from 0 up to below the field's bound, the stop-at-time tick "0" or "1", the stop time
// "hh:mm:ss" (hours to 99) and the PCA lockout "mm:ss".
class SettingsRowRule {
public:
    enum class Kind {
        Number,  // a plain number, 0 <= value < bound
        Lockout, // "mm:ss"
        Check,   // "0" or "1"
        Time,    // "hh:mm:ss"
    };
    struct Field {
        Kind kind;
        const char* caption;           // the editor's column caption, a resource text "NNNNN::text"
        double bound = 0;              // numbers: the first value that is too large
        const char* message = nullptr; // numbers: what the editor says to a value out of range
        int replacement = 0;           // numbers: what the editor puts in instead
        // How a message names the field, where the caption names another format than the row
        // takes; nullptr: the caption's default text.
        const char* label = nullptr;
    };

    // The fields of a row of the test type (100, 200, 300, 400); none for another type.
    static const std::vector<Field>& fieldsOf(int32_t testId);
    // Whether a typed or stored value lies within a number field's range.
    static bool inRange(double value, double bound) { return value >= 0 && value < bound; }
    // The value of a stored number field: only digits, blanks and one "." (no sign, exponent or
    // "&H"), within the field's range; nothing otherwise.
    static std::optional<double> number(const QString& text, const Field& field);

    // Why the row cannot be run: the field's caption (its default text) and what is wrong with
    // it, or that the row has the wrong number of fields. Empty when the row can be run.
    static QString problem(int32_t testId, const QString& row);

    // Why a channel that runs the row (one that can be run) never ends by a stop rule of its
    // own, or ends at once: no stop time, and no volume or none the set rate ever delivers (an
    // occlusion channel ends on the pressure its rate builds up); or the stop at time ticked with
    // the time 00:00:00, which stops the channel at its first data. `bolusDemands`: the clock
    // seconds after the start at which a PCA channel is given a bolus demand; without a basal
    // rate only the loading dose and the boluses of these demands deliver volume, and a demand
    // within the lockout after the bolus before it delivers none. Empty when the row ends by
    // itself (in the window the user's Stop ends any run).
    static QString endless(int32_t testId, const QString& row, const std::vector<int>& bolusDemands);

    // The default text of a resource text ("20417::Flow rate[ml/h]" gives "Flow rate[ml/h]").
    static QString defaultText(const char* resource);
    // The field as endless() names it beside its value: its label, else its caption's default
    // text. (problem() names a stop time without a format and says the format after the value.)
    static QString labelOf(const Field& field);
};

} // namespace vti
