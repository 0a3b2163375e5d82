#include "orvex/VerdictNotes.h"

#include "host/ELimitValue.h"
#include "host/HostTranslator.h"
#include "host/ILimitData.h"
#include "host/IMeasurement.h"
#include "host/IMeasurement2.h"
#include "host/IResultData.h"
#include "host/IResultNotes.h"
#include "host/IStandard.h"
#include "host/IStandards.h"
#include "host/ITestElement.h"
#include "host/ResultStatus.h"
#include "platform/automation/Runtime.h"

#include <algorithm>
#include <vector>

namespace orvex::app {

namespace {

// The mark the plug-in puts on the caption of a channel it lost.
const QString kLostMark = QStringLiteral(" (lost)");

QString captionWithoutLostMark(QString caption) {
    caption.remove(kLostMark, Qt::CaseInsensitive);
    return caption.trimmed();
}

// Whether the caption carries the mark of an analyzer's alarm that stopped the channel (an air
// lock or an air bubble): the result's note on it (alarmStops) is the channel's one reason.
bool alarmMarked(const QString& caption) {
    return caption.contains(QLatin1String(" (a)"), Qt::CaseInsensitive) ||
           caption.contains(QLatin1String(" (b)"), Qt::CaseInsensitive);
}

// The test channel number of a caption measurement: its key is "CHNAME", the number and the
// caption without its marks; the caption comes off first, since it may begin with digits.
int testChannelOf(const QString& key, const QString& caption) {
    static const QString marks[] = {QStringLiteral(" (O)"), QStringLiteral(" (a)"), QStringLiteral(" (b)"),
                                    kLostMark};
    QString name = caption;
    while (!name.isEmpty() && !key.endsWith(name, Qt::CaseSensitive)) {
        const auto mark = std::find_if(std::begin(marks), std::end(marks),
                                       [&](const QString& m) { return name.endsWith(m, Qt::CaseSensitive); });
        if (mark == std::end(marks)) {
            name.clear();
            break;
        }
        name.chop(mark->size());
    }
    QString number = key.mid(6);
    if (!name.isEmpty() && number.endsWith(name, Qt::CaseSensitive)) number.chop(name.size());
    return static_cast<int>(rt::leadingNumber(number));
}

// A measurement's value as its table row prints it: a number in the measurement's own format
// (the run's value is a number, the stored one its text), any other text as it stands.
QString valueText(const IMeasurement& m) {
    QString text = m.Value().toString().trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    const QString pattern = m.ValueFormat();
    if (pattern.isEmpty() || pattern.contains(QLatin1Char(':')) || !rt::isNumeric(text)) return text;
    return rt::format(rt::parseNumber(text), pattern);
}

// The limits of each standard the measurement fails, as the limit columns show them (computed
// from the preset where the limit is a calculated one), each with its standard's name.
QStringList failedLimits(const std::shared_ptr<IMeasurement>& m, const std::shared_ptr<IStandards>& standards,
                         const QString& unit) {
    QStringList judged;
    const auto m2 = std::dynamic_pointer_cast<IMeasurement2>(m);
    for (const auto& standard :
         standards&& m2 ? standards->Items() : std::vector<std::shared_ptr<IStandard>>{}) {
        if (!standard || m2->ValidateLimits(standard) != 2) continue;
        const QString high = m2->GetLimitValue(standard, elvHigh, 3).toString().trimmed();
        const QString low = m2->GetLimitValue(standard, elvLow, 3).toString().trimmed();
        const QString withUnit = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
        QString range;
        if (!high.isEmpty() && !low.isEmpty())
            range = QStringLiteral("limits %1 to %2%3").arg(low, high, withUnit);
        else if (!high.isEmpty())
            range = QStringLiteral("high limit %1%2").arg(high, withUnit);
        else if (!low.isEmpty())
            range = QStringLiteral("low limit %1%2").arg(low, withUnit);
        const QString name =
            standard->CompleteName().isEmpty() ? standard->AlphaName() : standard->CompleteName();
        judged << (range.isEmpty() ? name : range + QStringLiteral(", ") + name);
    }
    return judged;
}

// "<caption>, <description> <value> <unit>": the failed measurement before its limits.
QString measurementLine(const QString& caption, QString description, const IMeasurement& m) {
    // A caption that ends in a colon in its table row ("Basal flow rate:") is followed by its
    // value here.
    if (description.endsWith(QLatin1Char(':'))) description.chop(1);
    const QString unit = m.Unit().trimmed();
    const QString value = valueText(m);
    QString line = caption.isEmpty() ? description : caption + QStringLiteral(", ") + description;
    // A verdict row (a bolus in the lockout, a demand no bolus answered) is all in its text: it
    // has no value to miss. A demand's row stored before kept the demand's second as its value,
    // which is no figure of the pump.
    if (m.Key().startsWith(QLatin1String("DemandUnanswered")) ||
        (value.isEmpty() && m.Key().startsWith(QLatin1String("BolusLock"))))
        return line;
    line += QLatin1Char(' ') + (value.isEmpty() ? QStringLiteral("(no value)") : value);
    if (!unit.isEmpty() && !value.isEmpty()) line += QLatin1Char(' ') + unit;
    return line;
}

} // namespace

QStringList VerdictNotes::of(const std::shared_ptr<ITestElement>& element, const QString& module,
                             const AnalyzerRecords::LostChannels& lostNotes) {
    const auto result = element ? element->Result() : nullptr;
    if (!result) return {};
    // Seconds that were never measured are named whatever the judgement: it stands on the rest.
    // So is a stop the run read late: the figures are those of the second that met it.
    const QStringList losses = lateStops(element) + linkLosses(element);
    if (result->Status() == resultstatus::kPassed) return losses;
    // No figure failed, and some were never measured: each says why and what to do.
    if (result->Status() == resultstatus::kInconclusive) return losses + notJudged(element);
    QStringList notes = lostChannels(element, module, lostNotes);
    const QStringList waited = waitedChannels(element, module);
    const QStringList phases = unreachedPhases(element, module);
    const QStringList alarms = alarmStops(element);
    notes << waited << phases << alarms << losses;
    const qsizetype lostLines = notes.size();
    for (const QString& line : failedMeasurements(element, module))
        notes << QStringLiteral("failed: ") + line;
    if (notes.size() == lostLines && result->MeasurementCount() > 0) {
        // A failed verdict with no value outside its limits says what failed it: what measured
        // nothing, a channel whose test an alarm cut short.
        const bool noReading = !waited.isEmpty() || !phases.isEmpty() ||
                               std::any_of(notes.begin(), notes.end(), [](const QString& note) {
                                   return note.startsWith(QLatin1String("lost with no reading: "));
                               });
        QStringList why;
        if (noReading) why << QStringLiteral("no reading");
        if (!alarms.isEmpty())
            why << (alarms.size() == 1 ? QStringLiteral("a channel an alarm stopped")
                                       : QStringLiteral("channels an alarm stopped"));
        notes << (!why.isEmpty() && result->Status() == resultstatus::kFailed
                      ? QStringLiteral("no measurement failed its limits, the test failed for ") +
                            why.join(QStringLiteral(" and for "))
                      : QStringLiteral("no measurement failed its limits"));
    }
    return notes;
}

QStringList VerdictNotes::failedMeasurements(const std::shared_ptr<ITestElement>& element,
                                             const QString& module) {
    QStringList lines;
    const auto result = element ? element->Result() : nullptr;
    if (!result) return lines;
    const auto limits = element->Limits();
    const auto standards = limits ? limits->Standards() : nullptr;
    QString caption;
    bool lost = false;
    const long count = result->MeasurementCount();
    for (long i = 1; i <= count; ++i) {
        const auto m = result->Measurement(Variant(static_cast<int32_t>(i)));
        if (!m) continue;
        const QString description = HostTranslator::Translate(module, m->Description()).trimmed();
        // The channel's caption row heads its measurements, in the result as in the report.
        if (m->Key().startsWith(QLatin1String("CHNAME"))) {
            lost = description.contains(kLostMark, Qt::CaseInsensitive);
            caption = lost ? captionWithoutLostMark(description) : description;
            continue;
        }
        if (m->Status() != resultstatus::kFailed) continue;
        QString line = measurementLine(caption, description, *m);
        const QStringList judged = failedLimits(m, standards, m->Unit().trimmed());
        // A lost channel's values are failed as a whole; a value within its limits did not fail.
        if (lost && judged.isEmpty()) continue;
        if (!judged.isEmpty())
            line += QStringLiteral(" (") + judged.join(QStringLiteral("; ")) + QLatin1Char(')');
        lines << line;
    }
    return lines;
}

QStringList VerdictNotes::lostChannels(const std::shared_ptr<ITestElement>& element, const QString& module,
                                       const AnalyzerRecords::LostChannels& lostNotes) {
    QStringList lines;
    const auto result = element ? element->Result() : nullptr;
    if (!result) return lines;
    // The caption row heads its channel's measurements: a lost channel's line is complete once
    // its values have been seen. The plug-in judges the values of a channel lost before its
    // first reading not at all (it measured nothing), those of one lost later as failed.
    QString line;
    bool judged = false;
    const auto finish = [&] {
        if (line.isEmpty()) return;
        lines << (judged ? QStringLiteral("lost: ") : QStringLiteral("lost with no reading: ")) + line;
        line.clear();
    };
    const long count = result->MeasurementCount();
    for (long i = 1; i <= count; ++i) {
        const auto m = result->Measurement(Variant(static_cast<int32_t>(i)));
        if (!m) continue;
        if (!m->Key().startsWith(QLatin1String("CHNAME"))) {
            judged = judged || m->Status() != resultstatus::kNotJudged;
            continue;
        }
        finish();
        const QString description = HostTranslator::Translate(module, m->Description()).trimmed();
        if (!description.contains(kLostMark, Qt::CaseInsensitive)) continue;
        line = captionWithoutLostMark(description);
        judged = false;
        const int channel = testChannelOf(m->Key(), m->Description());
        if (const auto why = lostNotes.find(channel); why != lostNotes.end() && !why->second.isEmpty())
            line += QStringLiteral(" (") + why->second + QLatin1Char(')');
    }
    finish();
    return lines;
}

QStringList VerdictNotes::waitedChannels(const std::shared_ptr<ITestElement>& element,
                                         const QString& module) {
    QStringList lines;
    // Which channels had no reading the plug-in reads from what it measured: a channel whose
    // values were not judged (stored so by an earlier version, or judged by no standard) may well
    // have measured them.
    const auto result = element ? element->Result() : nullptr;
    const auto notes = std::dynamic_pointer_cast<IResultNotes>(result);
    const QStringList waited = notes ? notes->WaitedChannels() : QStringList();
    if (waited.isEmpty()) return lines;
    const long count = result->MeasurementCount();
    for (long i = 1; i <= count; ++i) {
        const auto m = result->Measurement(Variant(static_cast<int32_t>(i)));
        if (!m || !m->Key().startsWith(QLatin1String("CHNAME")) || !waited.contains(m->Key())) continue;
        const QString description = HostTranslator::Translate(module, m->Description()).trimmed();
        lines << QStringLiteral("waited for its pump: no reading: ") + captionWithoutLostMark(description);
    }
    return lines;
}

QStringList VerdictNotes::alarmStops(const std::shared_ptr<ITestElement>& element) {
    const auto notes = std::dynamic_pointer_cast<IResultNotes>(element ? element->Result() : nullptr);
    return notes ? notes->ChannelNotes() : QStringList();
}

QStringList VerdictNotes::linkLosses(const std::shared_ptr<ITestElement>& element) {
    const auto notes = std::dynamic_pointer_cast<IResultNotes>(element ? element->Result() : nullptr);
    return notes ? notes->LinkLossNotes() : QStringList();
}

QStringList VerdictNotes::notJudged(const std::shared_ptr<ITestElement>& element) {
    const auto notes = std::dynamic_pointer_cast<IResultNotes>(element ? element->Result() : nullptr);
    return notes ? notes->NotJudgedNotes() : QStringList();
}

QStringList VerdictNotes::lateStops(const std::shared_ptr<ITestElement>& element) {
    const auto notes = std::dynamic_pointer_cast<IResultNotes>(element ? element->Result() : nullptr);
    return notes ? notes->LateStopNotes() : QStringList();
}

QStringList VerdictNotes::standstills(const std::shared_ptr<ITestElement>& element) {
    const auto notes = std::dynamic_pointer_cast<IResultNotes>(element ? element->Result() : nullptr);
    return notes ? notes->StandstillNotes() : QStringList();
}

QStringList VerdictNotes::demands(const std::shared_ptr<ITestElement>& element) {
    const auto notes = std::dynamic_pointer_cast<IResultNotes>(element ? element->Result() : nullptr);
    return notes ? notes->DemandNotes() : QStringList();
}

QStringList VerdictNotes::unreachedPhases(const std::shared_ptr<ITestElement>& element,
                                          const QString& module) {
    QStringList lines;
    // Only a Dual Flow test has phases. Its caption failed for the phase whatever the limits, also
    // with no standard or none on those rows: the rows it judged are passed then, the phase's not
    // judged.
    const auto result = element && element->TestID() == 300 ? element->Result() : nullptr;
    if (!result) return lines;
    QString caption;
    bool failedCaption = false;
    long judged = 0;
    QStringList unjudged;
    const auto finish = [&] {
        if (!caption.isEmpty() && failedCaption && judged > 0 && !unjudged.isEmpty())
            lines << QStringLiteral("phase not reached: no reading: ") + caption + QStringLiteral(", ") +
                         unjudged.join(QStringLiteral(", "));
        caption.clear();
    };
    const long count = result->MeasurementCount();
    for (long i = 1; i <= count; ++i) {
        const auto m = result->Measurement(Variant(static_cast<int32_t>(i)));
        if (!m) continue;
        const QString description = HostTranslator::Translate(module, m->Description()).trimmed();
        if (!m->Key().startsWith(QLatin1String("CHNAME"))) {
            if (m->Status() == resultstatus::kNotJudged)
                unjudged << description;
            else
                ++judged;
            continue;
        }
        finish();
        // A lost channel says so on its own line, and so does one an alarm stopped: the alarm is
        // why it did not reach the phase.
        failedCaption = m->Status() == resultstatus::kFailed &&
                        !description.contains(kLostMark, Qt::CaseInsensitive) && !alarmMarked(description);
        caption = captionWithoutLostMark(description);
        judged = 0;
        unjudged.clear();
    }
    finish();
    return lines;
}

} // namespace orvex::app
