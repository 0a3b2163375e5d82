/*
 * Turns the text lines gathered from one analyzer into data on the channel runs, and answers flow
 * and bolus questions from those runs. Parse sends loss notices to noteLinkLoss and routes live
 * records by their channel digit to a run, where the event letter is applied first and the decoded
 * text stored after it. The last run decoded becomes the process-wide current channel, which the
 * sample members read and ExecuteLoop can change. ExecuteLoop finds channels through the lookup
 * that Parse keeps, so Parse has to come first.
 */
#include "vti/CQuelo4Result.h"

#include "common/Guard.h"
#include "common/Trace.h"
#include "common/Wait.h"
#include "link/client/LossLine.h"
#include "platform/automation/Runtime.h"
#include "vti/CChannelRun.h"
#include "vti/VtiGlobals.h"
#include "vti/decode/BolusDetector.h"
#include "vti/decode/FlowArithmetic.h"
#include "vti/decode/LiveRecord.h"
#include "vti/decode/RecordDecoder.h"

#include <QScopeGuard>
#include <array>
#include <cctype>

using vti::globals;

namespace {
constexpr const char* kWhere = "OrvexQuelo4vti.CQuelo4Result.";

// Returns a temporary string. Callers pass its c_str() straight into the guarded call, where it
// lives until that whole expression ends; a pointer kept longer would dangle.
std::string where(const char* procedure) {
    return std::string(kWhere) + procedure;
}

// Falls back to one shared empty history when no channel is current, so callers need no null
// check.
const vti::ChannelHistory& currentSamples() {
    static const vti::ChannelHistory empty;
    const auto& run = globals().currentChannel;
    return run ? run->history() : empty;
}
} // namespace

QString CQuelo4Result::settingsRow(const CChannelRun& run) const {
    const auto& rows = globals().gcolGridDetails;
    const int32_t position = run.OrgChnNumber();
    // Positions count from 1: with 8 rows, 1 to 8 are valid, while 0 and 9 give the null text.
    // Callers test isNull, so a row that exists but is empty still goes to the decoders.
    if (!rows || position < 1 || position > rows->Count()) return QString();
    return rows->Item(position);
}

// A rate of 0 stands for a missing settings row; the three methods below follow the same rule.
double CQuelo4Result::referenceRate(const CChannelRun& run) const {
    const QString row = settingsRow(run);
    return row.isNull() ? 0 : vti::BolusDetector::referenceRate(globals().gsTestID, row);
}

double CQuelo4Result::bolusVolume(const CChannelRun& run) const {
    const QString row = settingsRow(run);
    return row.isNull() ? 0 : vti::BolusDetector::bolusVolume(globals().gsTestID, row);
}

double CQuelo4Result::secondaryRate(const CChannelRun& run) const {
    const QString row = settingsRow(run);
    return row.isNull() ? 0 : vti::RecordDecoder::secondaryRate(globals().gsTestID, row);
}

double CQuelo4Result::primaryVolume(const CChannelRun& run) const {
    const QString row = settingsRow(run);
    return row.isNull() ? 0 : vti::RecordDecoder::primaryVolume(globals().gsTestID, row);
}

orvex::Variant CQuelo4Result::ExecuteLoop(int32_t iloop, bool fArrLength) {
    return orvex::guarded(
        where("ExecuteLoop").c_str(),
        [&]() -> orvex::Variant {
            // The lookup is empty until Parse has run, and calling an empty std::function throws,
            // hence the test.
            auto run = m_lookup ? m_lookup(iloop) : nullptr;
            if (fArrLength) return run ? static_cast<int>(std::max<int64_t>(run->history().highest(), 0)) : 0;
            // An unknown channel leaves the current one as it was, and the return value is 0
            // either way.
            if (run) globals().currentChannel = run;
            return 0;
        },
        orvex::Variant());
}

int32_t CQuelo4Result::LShiftLong(double value, int16_t Shift) {
    return orvex::guarded(
        where("LShiftLong").c_str(), [&] { return vti::FlowArithmetic::LShiftLong(value, Shift); }, 0);
}

int32_t CQuelo4Result::RShiftLong(double value, int16_t Shift) {
    return orvex::guarded(
        where("RShiftLong").c_str(), [&] { return vti::FlowArithmetic::RShiftLong(value, Shift); }, 0);
}

double CQuelo4Result::ulFlowRate(double Time, double vol) {
    return orvex::guarded(
        where("ulFlowRate").c_str(), [&] { return vti::FlowArithmetic::ulFlowRate(Time, vol); }, 0.0);
}

// Differs from ulInstFlowRate only in the last flag given to instFlowRate.
double CQuelo4Result::ulInstFlowRateGraph(int64_t nIndex, int64_t nStep) {
    return orvex::guarded(
        where("ulInstFlowRateGraph").c_str(),
        [&] { return vti::FlowArithmetic::instFlowRate(currentSamples(), nIndex, nStep, false); }, 0.0);
}

double CQuelo4Result::ulInstFlowRate(int64_t nIndex, int64_t nStep) {
    return orvex::guarded(
        where("ulInstFlowRate").c_str(),
        [&] { return vti::FlowArithmetic::instFlowRate(currentSamples(), nIndex, nStep, true); }, 0.0);
}

int16_t CQuelo4Result::BolusStartEnds(int64_t nIndex) {
    return orvex::guarded(
        where("BolusStartEnds").c_str(),
        [&]() -> int16_t {
            // With no current channel the detector gets an empty history and a rate of 0.
            const auto& run = globals().currentChannel;
            const double r = run ? referenceRate(*run) : 0;
            return static_cast<int16_t>(vti::BolusDetector::BolusStartEnds(currentSamples(), nIndex, r));
        },
        int16_t{0});
}

void CQuelo4Result::DrawPCATextView(QString& sBolusValue) {
    orvex::guarded(where("DrawPCATextView").c_str(), [&] {
        // Holds its own share of the run, which stays alive while the text is built even if
        // another channel becomes current.
        const auto run = globals().currentChannel;
        if (!run) {
            sBolusValue = QStringLiteral("^^0^^0");
            return;
        }
        sBolusValue = run->bolus().text(run->history(), referenceRate(*run), bolusVolume(*run));
    });
}

// The list is process-wide, not part of this object: GetResult clears it before a pass and Parse
// adds to it.
QString CQuelo4Result::RunningChannels() const {
    return globals().gsRunningChannels;
}
void CQuelo4Result::setRunningChannels(const QString& v) {
    globals().gsRunningChannels = v;
}

void CQuelo4Result::noteLinkLoss(const OrvexQueloLink::LossLine::Loss& loss, const vti::RecordRouting& routing,
                                 const ChannelLookup& lookup) {
    const auto first = vti::LiveRecord::parse(loss.first);
    const auto last = vti::LiveRecord::parse(loss.last);
    // Both ends must name the same channel digit, 0 to 3; otherwise the lost range cannot be put
    // down to one run and is dropped.
    if (!first || !last || first->digit != last->digit || first->digit < '0' || first->digit > '3') return;
    const int ch = routing.testWideNumber(first->digit - '0' + 1);
    // The times stay in raw record units, the same units Parse hands to gaps().record.
    if (const auto run = ch > 0 ? lookup(ch) : nullptr) run->gaps().noteLinkLoss(first->time, last->time);
}

bool CQuelo4Result::Parse(const QStringList& lines, const vti::RecordRouting& routing,
                          const ChannelLookup& lookup, int* rejected, bool keepUnstored) {
    return orvex::guarded(
        where("Parse").c_str(),
        [&] {
            // Kept before the empty check, so ExecuteLoop can find channels after a pass without
            // lines too.
            m_lookup = lookup;
            if (lines.isEmpty()) return false;
            // Indexed by channel digit, which is unique only within one analyzer: lines of two
            // analyzers in one call would share these flags.
            std::array<bool, 4> firstDone{};
            auto& g = globals();
            // The channels whose alarm this pass read: how late is what the pass held after it.
            std::vector<std::shared_ptr<CChannelRun>> alarmedNow;
            // Runs on every way out of the pass, exceptions included, and before alarmedNow is
            // destroyed.
            const auto closeAlarmPasses = qScopeGuard([&] {
                for (const auto& alarmed : alarmedNow)
                    alarmed->closeAlarmPass();
            });
            for (const QString& line : lines) {
                // Timer ticks and user input may run between two records.
                orvex::pumpEvents();
                // Tested first, so a loss notice never reaches the record parser or the rejected
                // count.
                if (OrvexQueloLink::LossLine::Loss loss; OrvexQueloLink::LossLine::parse(line, loss)) {
                    noteLinkLoss(loss, routing, lookup);
                    continue;
                }
                const auto record = vti::LiveRecord::parse(line);
                if (!record || record->digit < '0' || record->digit > '3') {
                    mTrace::Trace(QStringLiteral("Rejected live data line :: ") + line);
                    if (rejected) ++*rejected;
                    continue;
                }
                const int digit = record->digit - '0';
                const int ch = routing.testWideNumber(digit + 1);
                auto run = ch > 0 ? lookup(ch) : nullptr;
                // A return inside this step ends only the step; the listing of running channels
                // after it still happens.
                orvex::step(where("Parse").c_str(), [&] {
                    if (!run) return;
                    // Noted before decoding, so a record that yields no text still counts as
                    // arrived.
                    run->noteRecordArrived();
                    // Record time runs in 1/256 second: 640 gives 2.5. The cast keeps the
                    // fraction.
                    const double seconds = static_cast<double>(record->time) / 256;
                    run->setNewestSeconds(seconds);
                    const auto alarmed = [&] {
                        return run->BubbleDetected() || run->AirLock() || run->OverPressureDetected();
                    };
                    // Read before the event letter is applied, so that only the change from no
                    // alarm to alarm counts. A further alarm on a run already in alarm does not
                    // set the alarm again.
                    const bool alarmBefore = alarmed();
                    const bool decoded =
                        vti::RecordDecoder::applyEventLetter(*run, record->letter, g.gsTestID);
                    // The record that ended the channel's test: the second its alarm stops it in.
                    const bool alarmNow = !alarmBefore && alarmed();
                    if (alarmNow) {
                        // std::tolower is undefined for negative values, which a plain char can
                        // hold.
                        const auto letter = static_cast<unsigned char>(record->letter);
                        run->setAlarm(static_cast<char>(std::tolower(letter)), seconds,
                                      static_cast<double>(record->volume) / 10000);
                        alarmedNow.push_back(run);
                    }
                    // That record came, stored or not: the seconds the link lost before it are
                    // the run's lost seconds, up to the alarm's own.
                    if (!decoded && !alarmNow) return;
                    // Reached by an alarm record that is not decoded as well, so the gap before
                    // the alarm is still noted.
                    if (const auto lost = run->gaps().record(record->time))
                        mTrace::Trace(QStringLiteral("Records lost at the link :: channel %1, %2 to %3 s")
                                          .arg(run->OrgChnNumber())
                                          .arg(lost->from)
                                          .arg(lost->to));
                    if (!decoded) return;
                    vti::RecordDecoder::Context ctx{g.gsTestID,          &g.gsPressureUnit,
                                                    referenceRate(*run), secondaryRate(*run),
                                                    bolusVolume(*run),   primaryVolume(*run)};
                    const QString text = vti::RecordDecoder::decode(*run, *record, ctx);
                    // Set before the empty-text test: a record that gives no text still makes its
                    // channel current for the flow and bolus members.
                    g.currentChannel = run;
                    if (text.isEmpty()) return;
                    vti::RecordDecoder::fallingEdgeCheck(*run);
                    // Records A, B and C of one channel store A over the old data, then add B and
                    // C. With keepUnstored and DataUpdated still set from an earlier pass, A is
                    // added too. The flag must be read before this record sets it below.
                    if (!firstDone[digit] && !(keepUnstored && run->DataUpdated())) {
                        run->setStoreData(text);
                        firstDone[digit] = true;
                    } else {
                        // Marked here as well: should DataUpdated be cleared while events are
                        // pumped between records, a later record of this pass must still add to
                        // the data, not replace it.
                        firstDone[digit] = true;
                        run->appendStoreData(text);
                    }
                    run->setDataUpdated(true);
                });
                // Exact entries: channel 1 must still be listed when channel 12 already is.
                const QString number = QString::number(ch);
                // "12," splits into "12" and an empty entry, so "1" is not found and the list
                // becomes "12,1,".
                if (!g.gsRunningChannels.split(u',').contains(number)) g.gsRunningChannels += number + u',';
            }
            // True means there were lines, even if all were rejected; GetResult hands out the pass
            // on this answer.
            return true;
        },
        false);
}
