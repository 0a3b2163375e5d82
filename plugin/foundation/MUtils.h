#pragma once

#include "common/TimeTexts.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Variant.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class QLineEdit;
class CQuelo4VTI;

namespace orvex {
class IMti;
class IStandard;
class ITestSetup;
} // namespace orvex

namespace OrvexQuelo4 {

class ITestGuide;

// The plug-in's own helpers and run state. The graph library has a module of the same name
// (global namespace `MUtils`); this one lives in the plug-in's namespace so the two never meet.
// Numbers follow the runtime's rules (platform/automation/Runtime.h): "." whatever the locale.
namespace MUtils {

// ------------------------------------------------------------------ helpers

// The module key the plug-in's texts and host errors are filed under.
QString moduleKey();
// A text of the plug-in's module ("NNNNN::English"), translated, with its parameters.
QString translated(const QString& text, const QStringList& parameters = {});

// "mmHg" 1, "kPa" 2, "psi" 3 (exact, case counts); anything else 0.
int32_t PressureStringToEnum(const QString& unit);
// 1 "mmHg", 2 "kPa", 3 "psi"; anything else the empty text.
QString PressureEnumToString(int32_t unit);

// Selects the whole text of the box and gives it the focus when it is visible, unless its text
// holds the translated "21002::Channel #" (a channel caption cell keeps the focus where it is).
void HighlightTextBox(QLineEdit* box);

// "hh:mm" of a count of seconds, the seconds dropped; hours are not capped, "-" in front of a
// negative count.
QString SecondsToTimeStringAltered(int32_t seconds);

// "h:m:s" (blanks anywhere, parts may be fractions and exceed 59) to whole seconds, halves to
// even. Not three parts: -1. A part that is no number, or a sum beyond 32 bits: 0. A leading
// "-" negates the whole result (so "-5" gives 1).
int32_t TimeStringToSeconds(const QString& text);

// The key code when its character is allowed (Enter and "." always are); else 0, which drops
// the key.
int16_t ValidateChar(int16_t keyCode, const QString& allowed);
// The allowed characters of the number boxes and of the time boxes.
QString numberBoxCharacters();
QString timeBoxCharacters();

// value below low gives low, above high gives high, else value: the chosen argument itself,
// with its own type. A comparison that cannot be made gives that bound.
orvex::Variant ApplyRange(const orvex::Variant& value, const orvex::Variant& low, const orvex::Variant& high);

// The run of digits at the start of the text as a whole number (0 when there is none); the
// empty text gives -1. A run beyond 32 bits raises the runtime's overflow error.
int32_t LeadingNumber(const QString& text);

// "," taken as ".", "%" dropped, then the leading number; 0 when anything fails.
double PercentTextToDouble(const QString& text);

// The value formatted with the pattern, always with "." as the decimal point: a comma in the
// value's text is read as the decimal point. A value that cannot be formatted comes back as
// that text.
QString ValToOS_DOT(const orvex::Variant& value, const QString& pattern);

using ::PrependZero;
using ::SecondsToTimeString;

// ------------------------------------------------------------------ run state

// The open test guide window, or none. Held without ownership and guarded: once the window is
// destroyed this answers none.
ITestGuide* GlobalTGObj();
void setGlobalTGObj(ITestGuide* window);

// The instrument access object of the latest run; kept alive until the next run replaces it.
std::shared_ptr<CQuelo4VTI> GlobalVTIObj();
void setGlobalVTIObj(std::shared_ptr<CQuelo4VTI> vti);

using TextCollection = orvex::Collection<QString>;
using FlagCollection = orvex::Collection<bool>;
using TextCollectionPtr = std::shared_ptr<TextCollection>;
using FlagCollectionPtr = std::shared_ptr<FlagCollection>;

// Never set back to false by the plug-in: the preferences clear it at every registry load.
extern bool mfRestartMode;
// One item per channel stopped for an alarm, "port|key|test channel", keyed by the test channel
// number; none outside a run.
extern TextCollectionPtr mcolChannelInfo;
// The limit standards of the report (element 0 empty); empty until a limit data object exists.
extern std::vector<std::shared_ptr<orvex::IStandard>> maStandards;
// Graph captions and channel serials a loaded configuration leaves for the test guide window
// (the serials are the graph serials of the later pieces: one collection).
extern TextCollectionPtr mcolGraphTypes;
extern TextCollectionPtr mcolSelectedSNs;

// Copies every channel's live data string (and, unless keepStop, its stop flag) of the running
// instrument access object into the caller's collections, keyed by test channel number. A data
// collection that is none is made (and the stop collection with it unless keepStop); a key that
// is there already is replaced and moves to the end. Nothing happens without an access object.
void UpdateTheCollection(TextCollectionPtr& data, FlagCollectionPtr& stop, bool keepStop);

// Registers one record per analyzer of the run ("Quelo-4 Plus #n", n its number in the channel
// choice's search as the access object's record gives it, else its place in the run) in the test
// setup's list,
// merging into an existing record of the same serial; returns the id of the last record stored
// or merged, 0 without list or record, 1 when the record lists no serial.
int32_t StoreMtiData(const std::shared_ptr<orvex::ITestSetup>& setup,
                     const std::shared_ptr<orvex::IMti>& record);

// The number of the analyzer of the test setup's records whose channel serial the key holds, as
// its record's name gives it (else its place among the records, from 1), or 0.
int32_t ReturnInstrumentNo(const std::shared_ptr<orvex::ITestSetup>& setup, const QString& key);

// Everything above back to its state at load, for tests.
void resetRunStateForTest();

} // namespace MUtils
} // namespace OrvexQuelo4
