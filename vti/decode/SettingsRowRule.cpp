/*
 * Decides whether a settings row can be run, and whether a channel running it would ever come to a
 * stop. Each test type has a list of fields in the order of the row, and fieldsOf() hands that
 * list to both checks. problem() splits the row and holds each part against the field at the same
 * place, answering with the first mismatch. endless() calls problem() first and reads numbers only
 * when that finds nothing; it then looks for a time stop, a volume stop or, on PCA without a basal
 * rate, enough boluses. Both answer with an empty text when they have nothing to report.
 */
#include "vti/decode/SettingsRowRule.h"

#include "common/SettingsRow.h"
#include "common/TestTypes.h"
#include "platform/automation/Runtime.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>

namespace vti {

namespace rt = orvex::rt;

namespace {

using Kind = SettingsRowRule::Kind;
using Field = SettingsRowRule::Field;

// These texts name the largest whole number allowed, while the bound beside them in the lists is
// one higher and itself excluded: 2000 here goes with 2001 there.
constexpr const char* kRate2000 = "29500::Please enter a number between 0 to 2000";
constexpr const char* kUpTo10000 = "29501::Please enter a number between 0 to 10000";
constexpr const char* kUpTo200 = "29506::Please enter a number between 0 to 200";
constexpr const char* kUpTo50 = "29529::Please enter a number between 0 to 50";
constexpr const char* kUpTo300 = "29533::Please enter a number between 0 to 300";

const Field kCheck{Kind::Check, "00000::Stop at time"};
// The column's caption asks for hh:mm (a cell shows no seconds where they are 0), but a row's
// stop time is hh:mm:ss, seconds and all: a message names the format the row takes.
const Field kTime{Kind::Time, "29560::time reached[hh:mm]", 0, nullptr, 0, "time reached[hh:mm:ss]"};

// The order of the entries is the order of the parts in a row, so moving one changes which part it
// is checked against. "100#50#0#00:00:00" fits this list: rate 100, volume 50, no time stop.
const std::vector<Field> kFlow{
    {Kind::Number, "20417::Flow rate[ml/h]", 2001, kRate2000, 2000},
    {Kind::Number, "20435::Total volume[ml]", 10001, kUpTo10000, 10000},
    kCheck,
    kTime,
};
// An occlusion row has a single field and no stop-at-time pair, which is why endless() asks
// whether the row has a tick before reading it.
const std::vector<Field> kOcclusion{
    {Kind::Number, "20417::Flow rate[ml/h]", 2001, kRate2000, 2000},
};
const std::vector<Field> kDualFlow{
    {Kind::Number, "20401::Pri. Flow[ml/h]", 2001, kRate2000, 2000},
    {Kind::Number, "20409::Sec. Flow[ml/h]", 2001, kRate2000, 2000},
    {Kind::Number, "20408::Pri. Vol.[ml]", 201, kUpTo200, 200},
    {Kind::Number, "20410::Sec. Vol.[ml]", 201, kUpTo200, 200},
    kCheck,
    kTime,
};
const std::vector<Field> kPca{
    {Kind::Number, "20429::Loading dose[ml]", 51, kUpTo50, 50},
    {Kind::Number, "20430::Basal flow rate[ml/h]", 2001, kRate2000, 2000},
    {Kind::Lockout, "20431::Lockout time[mm:ss]"},
    {Kind::Number, "20432::Total volume[ml]", 51, kUpTo50, 50},
    {Kind::Number, "20433::Bolus volume[ml]", 10001, kUpTo10000, 10000},
    {Kind::Number, "29532::PCA pre trigg time[sec]", 301, kUpTo300, 300},
    kCheck,
    kTime,
};
// Gives fieldsOf() something to refer to for an unknown test type; both checks take the empty list
// as "no such rows".
const std::vector<Field> kNone;

bool timeFits(const QString& text, bool withHours) {
    // The time boxes write two digits a part; hours stop at 99, minutes and seconds at 59.
    static const QRegularExpression hms(QStringLiteral("^(\\d{2}):([0-5]\\d):([0-5]\\d)$"));
    // "10:30" and "59:59" fit; "60:00" and "1:30" do not.
    static const QRegularExpression ms(QStringLiteral("^([0-5]\\d):([0-5]\\d)$"));
    return (withHours ? hms : ms).match(text).hasMatch();
}

// Without a basal rate a PCA channel gets the loading dose and a bolus for each demand that
// reaches the pump: one that comes after the lockout of the bolus before it. A demand within
// that lockout delivers nothing (the pump, and the test window's trigger, refuse it). Why they
// fall short of the total volume, or empty when they reach it.
template <class Named>
QString pcaShortfall(const orvex::SettingsRow& r, std::vector<int> demands, const Named& named) {
    using F = orvex::RowField;
    // Reads without a check, which holds because endless() comes here only with a row that
    // problem() has passed.
    const auto volume = [&](F f) { return rt::parseNumber(r.field(f)); };
    // The caller has already seen that the loading dose is below the total, so without demands
    // nothing can make up the difference.
    if (demands.empty())
        return QStringLiteral("%1 and %2 never deliver %3 without bolus demands")
            .arg(named(F::BasalRate), named(F::LoadingDose), named(F::TotalVolume));
    const QString lockoutText = r.field(F::Lockout);
    // Takes the digits by position, relying on the mm:ss form checked before: "10:30" gives 10 *
    // 60 + 30 = 630 seconds.
    const int lockout = lockoutText.left(2).toInt() * 60 + lockoutText.mid(3, 2).toInt();
    // Each demand is weighed against the last bolus given, so they must run in time order. The
    // list came by value; the caller's keeps its order.
    std::sort(demands.begin(), demands.end());
    int boluses = 0;
    std::optional<int> lastBolus;
    QStringList inLockout;
    for (int at : demands) {
        // A demand exactly at the end of the lockout is still refused, and a refused one does not
        // restart the lockout. With 60 s and demands at 0, 60, 61 and 130, those at 0, 61 and 130
        // give boluses. With no lockout, a second demand in the same second is refused.
        if (!lastBolus || at > *lastBolus + lockout) {
            ++boluses;
            lastBolus = at;
        } else {
            inLockout << QString::number(at);
        }
    }
    // A loading dose of 5 and three boluses of 1.5 come to 9.5 ml.
    const double delivered = volume(F::LoadingDose) + boluses * volume(F::BolusVolume);
    // A hair below the total is the sum's rounding, not a shortfall.
    if (delivered + 1e-9 >= volume(F::TotalVolume)) return QString();
    // One arg() call fills every place in a single pass, so a percent sign inside a value is not
    // taken for a place of its own.
    QString why = QStringLiteral("%1: %2 and %3 of %4 deliver %5 ml of %6")
                      .arg(named(F::BasalRate), named(F::LoadingDose),
                           boluses == 1 ? QStringLiteral("1 bolus") : QStringLiteral("%1 boluses").arg(boluses),
                           named(F::BolusVolume), rt::invariantNumber(delivered), named(F::TotalVolume));
    if (!inLockout.isEmpty())
        why += QStringLiteral(" (the bolus %1 at %2 s %3 within %4 of the bolus before)")
                   .arg(inLockout.size() == 1 ? QStringLiteral("demand") : QStringLiteral("demands"),
                        inLockout.join(QStringLiteral(", ")),
                        inLockout.size() == 1 ? QStringLiteral("comes") : QStringLiteral("come"),
                        named(F::Lockout));
    return why;
}

} // namespace

const std::vector<Field>& SettingsRowRule::fieldsOf(int32_t testId) {
    // The lists stand in the order in which endless() numbers the types in its switch: Flow,
    // Occlusion, Dual Flow, PCA. A new type needs its place in both.
    return *orvex::testtype::pick<const std::vector<Field>*>(testId, {&kFlow, &kOcclusion, &kDualFlow, &kPca},
                                                             &kNone);
}

std::optional<double> SettingsRowRule::number(const QString& text, const Field& field) {
    if (!rt::isNumeric(text)) return std::nullopt;
    // Narrows what isNumeric() lets by to digits, points and blanks, so a sign, an exponent or a
    // comma ends here.
    for (QChar c : text)
        if (!(c.isDigit() || c == u'.' || c == u' ')) return std::nullopt;
    const double value = rt::parseNumber(text);
    // The bound is excluded: with 2001, 2000 passes and 2001 does not.
    if (!std::isfinite(value) || !inRange(value, field.bound)) return std::nullopt;
    return value;
}

QString SettingsRowRule::defaultText(const char* resource) {
    const QString text = QString::fromLatin1(resource);
    const qsizetype at = text.indexOf(QStringLiteral("::"));
    // Steps over the two colons; a text without them is returned whole.
    return at < 0 ? text : text.mid(at + 2);
}

QString SettingsRowRule::labelOf(const Field& field) {
    return field.label ? QString::fromLatin1(field.label) : defaultText(field.caption);
}

QString SettingsRowRule::problem(int32_t testId, const QString& row) {
    const std::vector<Field>& fields = fieldsOf(testId);
    if (fields.empty()) return QStringLiteral("test type %1 has no settings rows").arg(testId);
    const orvex::SettingsRow r(testId, row);
    const QStringList& parts = r.fields();
    // The loop below takes a part for each field by index, so the counts must agree before it
    // starts.
    if (parts.size() != static_cast<qsizetype>(fields.size()))
        return QStringLiteral("the row \"%1\" has %2 fields, not %3 (fields joined by \"#\")")
            .arg(row)
            .arg(parts.size())
            .arg(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        const QString& text = parts.at(static_cast<qsizetype>(i));
        QString wrong;
        switch (f.kind) {
        case Kind::Number:
            // Turns the excluded bound back into the largest whole number: 2001 is shown as 2000.
            if (!number(text, f))
                wrong = QStringLiteral("is not a number from 0 to %1").arg(rt::invariantNumber(f.bound - 1));
            break;
        case Kind::Lockout:
            if (!timeFits(text, false)) wrong = QStringLiteral("is not a time mm:ss");
            break;
        case Kind::Check:
            if (text != QLatin1String("0") && text != QLatin1String("1"))
                wrong = QStringLiteral("is not 0 or 1");
            break;
        case Kind::Time:
            if (!timeFits(text, true)) wrong = QStringLiteral("is not a time hh:mm:ss");
            break;
        }
        if (!wrong.isEmpty()) {
            // The message names the format it asks for; the caption's own ("[hh:mm]") would
            // contradict it.
            QString label = defaultText(f.caption);
            // Cuts "time reached[hh:mm]" down to "time reached". Other kinds keep their brackets,
            // which hold the unit or the format the row does take.
            if (const qsizetype bracket = label.indexOf(QLatin1Char('['));
                bracket > 0 && f.kind == Kind::Time)
                label = label.left(bracket).trimmed();
            return QStringLiteral("%1 \"%2\" %3").arg(label, text, wrong);
        }
    }
    return QString();
}

QString SettingsRowRule::endless(int32_t testId, const QString& row, const std::vector<int>& bolusDemands) {
    using F = orvex::RowField;
    const std::vector<Field>& fields = fieldsOf(testId);
    const orvex::SettingsRow r(testId, row);
    // A row that cannot be run gets no answer here, as problem() is the one to report it. Past
    // this point each number field is known to parse.
    if (fields.empty() || r.count() != static_cast<qsizetype>(fields.size()) ||
        !problem(testId, row).isEmpty())
        return QString();
    const auto rule = [&](F f) -> const Field& {
        return fields.at(static_cast<size_t>(orvex::SettingsRow::position(testId, f)));
    };
    const auto named = [&](F f) { return QStringLiteral("%1 \"%2\"").arg(labelOf(rule(f)), r.field(f)); };
    // Takes the value out of the optional unchecked; this holds only for number fields of a row
    // that passed problem().
    const auto value = [&](F f) { return *number(r.field(f), rule(f)); };
    const bool hasTimeStop = r.has(F::StopAtTime);
    if (hasTimeStop && r.field(F::StopAtTime) == QLatin1String("1")) {
        // A ticked stop with any later time ends the channel whatever its volumes and rates are,
        // so nothing further is looked at.
        if (r.field(F::StopTime) != QLatin1String("00:00:00")) return QString();
        return QStringLiteral("%1 with %2 stops the channel at once")
            .arg(named(F::StopAtTime), named(F::StopTime));
    }
    // From here on the tick is "0" or the type has none, so only volume or pressure can end the
    // run.
    const QString noTimeStop =
        hasTimeStop ? QStringLiteral(", and %1 (no stop time)").arg(named(F::StopAtTime)) : QString();
    const QString never = QStringLiteral("the channel never stops: ");
    QString why;
    switch (orvex::testtype::indexOf(testId).value_or(orvex::testtype::kIds.size())) {
    case 0: // Flow
        if (value(F::TotalVolume) == 0)
            why = QStringLiteral("%1 (no volume stop)").arg(named(F::TotalVolume));
        else if (value(F::Rate) == 0)
            why = QStringLiteral("%1 never delivers %2").arg(named(F::Rate), named(F::TotalVolume));
        break;
    case 1: // Occlusion: it ends on the pressure the pump builds up against the closed line
        // Returns directly, since an occlusion row has no time stop to mention.
        if (value(F::Rate) == 0)
            return never + QStringLiteral("%1 builds up no pressure").arg(named(F::Rate));
        break;
    case 2: // Dual Flow
        // No volume can be negative, so the sum is 0 only when both are. A side with volume 0
        // needs no rate; one with 50 ml and rate 0 is reported.
        if (value(F::PrimaryVolume) + value(F::SecondaryVolume) == 0)
            why = QStringLiteral("%1 and %2 (no volume stop)")
                      .arg(named(F::PrimaryVolume), named(F::SecondaryVolume));
        else if (value(F::PrimaryVolume) > 0 && value(F::PrimaryRate) == 0)
            why = QStringLiteral("%1 never delivers %2").arg(named(F::PrimaryRate), named(F::PrimaryVolume));
        else if (value(F::SecondaryVolume) > 0 && value(F::SecondaryRate) == 0)
            why = QStringLiteral("%1 never delivers %2")
                      .arg(named(F::SecondaryRate), named(F::SecondaryVolume));
        break;
    case 3: // PCA
        if (value(F::TotalVolume) == 0)
            why = QStringLiteral("%1 (no volume stop)").arg(named(F::TotalVolume));
        else if (value(F::BasalRate) == 0 && value(F::LoadingDose) < value(F::TotalVolume))
            why = pcaShortfall(r, bolusDemands, named);
        break;
    default:
        break;
    }
    return why.isEmpty() ? QString() : never + why + noTimeStop;
}

} // namespace vti
