/*
 * Turns the command line into a SimOptions value, or into an error text that says what the refused
 * option takes. parse() fills a local object through a table that maps each valued option to a
 * reader and a description of its range; options without a value are handled in the loop itself.
 * Checks that involve two options wait until the loop has ended, so options may come in either
 * order. serialOf() and isFunctional() then answer questions about single analyzers and channels
 * from the parsed fields.
 */
#include "sim/SimOptions.h"

#include "common/Clock.h"
#include "platform/automation/Runtime.h"

#include <QHash>
#include <functional>

namespace orvex::sim {

namespace {

// Both bounds are inclusive, and *out is written only once the value has passed, so a refused text
// leaves the field as it was.
bool readNumber(const QString& text, double min, double max, double* out) {
    if (!rt::isNumeric(text)) return false;
    const double v = rt::parseNumber(text);
    if (v < min || v > max) return false;
    *out = v;
    return true;
}

// The range check runs first, which keeps the cast within int. A fraction does not survive the
// cast and is refused: 2.5 becomes 2, and the two differ.
bool readWhole(const QString& text, int min, int max, int* out) {
    double v = 0;
    if (!readNumber(text, min, max, &v) || v != static_cast<int>(v)) return false;
    *out = static_cast<int>(v);
    return true;
}

} // namespace

// This text is written by hand, apart from the table in parse(). A new option, default or range
// has to be changed in both places.
QString SimOptions::usage() {
    return QStringLiteral(
        "usage: quelo4-sim [options]\n"
        "  --analyzers N            simulated analyzers, 1-16 (1)\n"
        "  --first-com N            COM number of the first analyzer (3)\n"
        "  --scale X                simulated seconds per real second (ORVEX_TIME_SCALE, else 1)\n"
        "  --clock-rate R           the analyzers' seconds to one simulated second, 0.5-2 (1):\n"
        "                           at 0.98 each of their seconds lasts 1/0.98 s, a slow clock\n"
        "  --seed N                 seed of the flow noise and the garbage bytes (1)\n"
        "  --serials S1,S2,...      analyzer serial numbers, up to 5 characters (10001, 10002, ...)\n"
        "  --firmware V             firmware version, 4 characters (2.10)\n"
        "  --non-functional C:K,... channels that do not work, by COM number and key (none)\n"
        "  --unit L                 pressure-unit letter (m)\n"
        "  --sn-layout L            layout of the serial-number replies: prefixed\n"
        "                           (\"[SN ,10001 FW:V2.10]\") or fields (\"[SN ,10001 ,FW,2.10]\")\n"
        "  --control NAME           control socket name or path (none)\n"
        "  --no-port-map            do not enter the ports in the COM port map\n"
        "  --no-stop-reply          answer nothing to a stop (\"[END,k]\"); it still stops the channel\n"
        "  --no-bye-reply           answer nothing to \"[BYE]\"; it still ends every channel\n"
        "  --bare-param-lines       parameter reply with bare lines: \"[PARAMS]\", \"P4,m,Quelo-4 Plus]\",\n"
        "                           \"[PARAMEND]\"\n"
        "  --record-delay MS        each second's records leave MS simulated ms after the second\n"
        "                           ends (0)\n"
        "  --answer-first           answer a command before the records due when it came (they\n"
        "                           leave first by default)\n"
        "  --noise PCT              spread of the delivered flow in percent (0)\n"
        "  --occlusion-limit P      over-pressure threshold (600)\n"
        "  --occlusion-rise P       pressure rise per second against a closed line (20)\n"
        "  --dual-secondary-rate R  Dual Flow rate after the primary volume, mL/h (50)\n"
        "  --dual-primary-volume V  Dual Flow primary volume, mL (5)\n"
        "  --pca-basal-rate R       PCA basal rate, mL/h (10)\n"
        "  --pca-bolus-volume V     PCA bolus volume, mL (5)\n"
        "  --pca-bolus-rate R       PCA bolus rate, mL/h (300)\n"
        "  --pca-pause S            seconds without flow after a bolus (3)\n"
        "  --pca-loading-dose V     PCA loading dose, mL, given as a bolus at the start (0)\n"
        "  --configure-time S       seconds a channel reports \"T\" after a configure command (1)\n"
        "  --prime-time S           seconds a configured channel needs to prime (2)\n"
        "  --autostart-delay S      seconds until an auto-start channel sees flow (2)\n");
}

// Reads the arguments from left to right, so a repeated option overrides its earlier value, except
// --non-functional, whose entries add up. On failure it returns nothing and sets *error if given;
// on success *error is left untouched.
std::optional<SimOptions> SimOptions::parse(const QStringList& arguments, QString* error) {
    SimOptions o;
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return std::optional<SimOptions>();
    };
    // Each valued option's reader, and what it takes, named when a value is refused.
    struct Valued {
        // A reader may already have changed the options when it returns false. That does no harm,
        // because parse() then fails and drops the whole object.
        std::function<bool(const QString&)> read;
        QString takes;
    };
    // Twelve significant digits keep the largest seed readable as 4294967295; the default of six
    // would print 4.29497e+09.
    auto range = [](double min, double max) {
        return QStringLiteral("from %1 to %2").arg(min, 0, 'g', 12).arg(max, 0, 'g', 12);
    };
    // The reader copies the field pointer and the bounds, since these parameters are gone once
    // number() returns. The pointer leads into the local options object, so the table must not
    // outlive it.
    auto number = [&](double* field, double min, double max) -> Valued {
        return {[=](const QString& v) { return readNumber(v, min, max, field); },
                QStringLiteral("a number ") + range(min, max)};
    };
    auto whole = [&](int* field, int min, int max) -> Valued {
        return {[=](const QString& v) { return readWhole(v, min, max, field); },
                QStringLiteral("a whole number ") + range(min, max)};
    };
    // Scratch values for the two readers that parse a double first and assign the option after it
    // has passed.
    double scale = 0;
    double seed = 0;
    const QHash<QString, Valued> valued = {
        {"--analyzers", whole(&o.analyzers, 1, 16)},
        {"--first-com", whole(&o.firstCom, 1, 255)},
        {"--scale",
         {[&](const QString& v) {
              if (!readNumber(v, orvex::Clock::kMinScale, orvex::Clock::kMaxScale, &scale)) return false;
              o.scale = scale;
              return true;
          },
          QStringLiteral("a number ") + range(orvex::Clock::kMinScale, orvex::Clock::kMaxScale)}},
        {"--seed",
         {[&](const QString& v) {
              // The upper bound is 2^32 - 1, so the cast below it stays in range. 1.5 casts to 1,
              // differs and is refused.
              if (!readNumber(v, 0, 4294967295.0, &seed) || seed != static_cast<quint32>(seed)) return false;
              o.seed = static_cast<quint32>(seed);
              return true;
          },
          QStringLiteral("a whole number ") + range(0, 4294967295.0)}},
        {"--serials",
         {[&](const QString& v) {
              // Empty parts are kept by this split, so "A,,B" or a trailing comma yields an empty
              // serial and is refused. The number of serials is compared with the analyzers after
              // the loop, because --analyzers may still follow.
              o.serials = v.split(',');
              for (const QString& s : o.serials)
                  if (s.isEmpty() || s.size() > 5 || s.contains(' ') || s.contains(']')) return false;
              return true;
          },
          QStringLiteral("serial numbers of 1 to 5 characters without \" \" or \"]\", joined by \",\"")}},
        {"--firmware",
         {[&](const QString& v) {
              o.firmware = v;
              return v.size() == 4 && !v.contains(']') && !v.contains(',');
          },
          QStringLiteral("4 characters without \"]\" or \",\"")}},
        {"--non-functional",
         {[&](const QString& v) {
              // Empty parts are skipped here, unlike in --serials: "3:1,,4:2" gives two entries.
              for (const QString& entry : v.split(',', Qt::SkipEmptyParts)) {
                  const QStringList parts = entry.split(':');
                  int com = 0, key = 0;
                  if (parts.size() != 2 || !readWhole(parts[0], 1, 255, &com) ||
                      !readWhole(parts[1], 1, 4, &key))
                      return false;
                  // The entry is built again from the parsed numbers so that it has exactly the
                  // form isFunctional() looks up, such as "3:1" for COM 3, key 1.
                  o.nonFunctional.insert(QStringLiteral("%1:%2").arg(com).arg(key));
              }
              return true;
          },
          QStringLiteral("COM:KEY entries joined by \",\", COM from 1 to 255 and KEY from 1 to 4")}},
        {"--unit",
         {[&](const QString& v) {
              // The size test comes first so that v[0] exists. isLetter() also accepts letters
              // beyond ASCII, such as "é" (233), which the limit of 127 keeps out.
              if (v.size() != 1 || !v[0].isLetter() || v[0].unicode() > 127) return false;
              o.unit = v[0];
              return true;
          },
          QStringLiteral("one letter from a to z or A to Z")}},
        {"--sn-layout",
         {[&](const QString& v) {
              if (v == QLatin1String("prefixed"))
                  o.snLayout = SnLayout::Prefixed;
              else if (v == QLatin1String("fields"))
                  o.snLayout = SnLayout::Fields;
              else
                  return false;
              return true;
          },
          QStringLiteral("prefixed or fields")}},
        {"--control",
         {[&](const QString& v) {
              o.control = v;
              return !v.isEmpty();
          },
          QStringLiteral("a socket name or path")}},
        {"--clock-rate", number(&o.clockRate, 0.5, 2)},
        {"--record-delay", whole(&o.recordDelayMs, 0, 60000)},
        {"--noise", number(&o.noisePercent, 0, 50)},
        {"--occlusion-limit", number(&o.occlusionLimit, 1, 32767)},
        {"--occlusion-rise", number(&o.occlusionRise, 0.01, 32767)},
        {"--dual-secondary-rate", number(&o.dualSecondaryRate, 0, 9999)},
        {"--dual-primary-volume", number(&o.dualPrimaryVolume, 0, 9999)},
        {"--pca-basal-rate", number(&o.pcaBasalRate, 0, 9999)},
        {"--pca-bolus-volume", number(&o.pcaBolusVolume, 0.01, 9999)},
        {"--pca-bolus-rate", number(&o.pcaBolusRate, 0.01, 9999)},
        {"--pca-pause", whole(&o.pcaPause, 1, 3600)},
        {"--pca-loading-dose", number(&o.pcaLoadingDose, 0, 50)},
        {"--configure-time", whole(&o.configureSeconds, 0, 3600)},
        {"--prime-time", whole(&o.primeSeconds, 0, 3600)},
        {"--autostart-delay", whole(&o.autostartDelay, 0, 3600)},
    };

    for (int i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        QString value;
        bool hasValue = false;
        // Splits at the first "=", so the value may hold more of them: "--control=a=b" sets the
        // name "a=b".
        const int eq = name.indexOf('=');
        if (name.startsWith("--") && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            hasValue = true;
        }
        // A flag given a value, as in "--no-port-map=1", matches none of these tests, is not in
        // the table either, and ends as an unknown option.
        if (name == "--no-port-map" && !hasValue) {
            o.writePortMap = false;
            continue;
        }
        if (name == "--no-stop-reply" && !hasValue) {
            o.stopReply = false;
            continue;
        }
        if (name == "--no-bye-reply" && !hasValue) {
            o.byeReply = false;
            continue;
        }
        if (name == "--answer-first" && !hasValue) {
            o.recordsBeforeAnswer = false;
            continue;
        }
        if (name == "--bare-param-lines" && !hasValue) {
            o.bareParamLines = true;
            continue;
        }
        const auto it = valued.find(name);
        // Quotes the argument as typed, with any "=value" part. Words that are not options end
        // here too.
        if (it == valued.end()) return fail(QStringLiteral("unknown option: %1").arg(arguments[i]));
        if (!hasValue) {
            // The next argument is taken as the value whatever it looks like, even if it starts
            // with "--". Advancing i keeps the loop from reading it again as an option.
            if (i + 1 >= arguments.size()) return fail(QStringLiteral("option %1 needs a value").arg(name));
            value = arguments[++i];
        }
        if (!it.value().read(value))
            return fail(
                QStringLiteral("bad value for %1: \"%2\": it takes %3").arg(name, value, it.value().takes));
    }
    // serialOf() counts on this: the list is either empty or has an entry for each analyzer.
    if (!o.serials.isEmpty() && o.serials.size() != o.analyzers)
        return fail(QStringLiteral("--serials needs one serial number per analyzer (%1)").arg(o.analyzers));
    // The analyzers take consecutive COM numbers. From 250, six of them end at 255 and pass; a
    // seventh would need 256.
    if (o.firstCom + o.analyzers - 1 > 255) return fail(QStringLiteral("COM numbers above 255"));
    return o;
}

// Without --serials the numbers count up from 10001, so index 2 gets 10003. The index must not be
// negative.
QString SimOptions::serialOf(int analyzerIndex) const {
    if (analyzerIndex < serials.size()) return serials[analyzerIndex];
    return QString::number(10001 + analyzerIndex);
}

// A channel works unless it was listed, so a COM number or key that does not exist also counts as
// functional.
bool SimOptions::isFunctional(int com, int key) const {
    return !nonFunctional.contains(QStringLiteral("%1:%2").arg(com).arg(key));
}

} // namespace orvex::sim
