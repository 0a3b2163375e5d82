/*
 * Turns the command line into a ProbeOptions value or an error text. parse looks at the first
 * word: ports and identify are settled at once, while run goes through its options in any order
 * and is checked as a whole afterwards. The helpers split comma-separated lists and stop at the
 * first bad part, and the caller then gives up the whole parse, so a half-filled result does not
 * leave it.
 */
#include "vti/probe/ProbeOptions.h"

#include "common/TestTypes.h"

#include <QRegularExpression>

namespace {

// Appends to `out` and leaves what is already there, so a repeated --ports adds to the earlier
// ports. "3, 4" gives 3 and 4; "3,x" and "0" fail.
bool parseNumberList(const QString& text, std::vector<int>& out) {
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        if (!ok || value < 1 || value > 256) return false;
        out.push_back(value);
    }
    // A text of nothing but commas has no parts to reject, so the emptiness is tested here.
    return !out.empty();
}

// Each comma-separated part of `list` that `pattern` matches, handed to `take`; at the first part
// it does not match, false and the error naming what was expected.
template <class Take>
bool takeEachMatch(const QString& list, const QRegularExpression& pattern, const char* what, const char* expected,
                   QString& error, Take take) {
    for (const QString& part : list.split(u',', Qt::SkipEmptyParts)) {
        // The trimmed part is matched, so blanks around a comma do no harm, while the error
        // message quotes the part as typed.
        const auto m = pattern.match(part.trimmed());
        if (!m.hasMatch()) {
            error = QStringLiteral("bad %1 \"%2\" (expected %3)")
                        .arg(QLatin1String(what), part, QLatin1String(expected));
            return false;
        }
        take(m);
    }
    return true;
}

} // namespace

QString ProbeOptions::usage() {
    return QStringLiteral(
        "usage:\n"
        "  quelo4-probe --help | -h | help\n"
        "  quelo4-probe --version | version\n"
        "  quelo4-probe ports\n"
        "  quelo4-probe identify <COM numbers, e.g. 3,4>\n"
        "  quelo4-probe run --type 100|200|300|400 --ports <COM numbers> --channels <COM:key=channel,...>\n"
        "                   [--rows <settings row per test channel, comma separated>] [--autostart]\n"
        "                   [--seconds N] [--trigger <channel>@<second>,...]\n"
        "The live data string of every channel is printed after each collection pass; Ctrl-C stops\n"
        "the run cleanly.\n");
}

// These words must stay the same as the ones parse branches on.
bool ProbeOptions::isCommand(const QString& word) {
    return word == QLatin1String("ports") || word == QLatin1String("identify") ||
           word == QLatin1String("run");
}

QString ProbeOptions::defaultRow(int testType) {
    return orvex::testtype::pick<QString>(testType, {QStringLiteral("500#20#0#00:00:00"), QStringLiteral("100"),
                                                      QStringLiteral("10#50#5#15#0#00:00:00"),
                                                      QStringLiteral("1#10#01:00#10#5#0#0#00:00:00")});
}

std::optional<ProbeOptions> ProbeOptions::parse(const QStringList& arguments, QString& error) {
    ProbeOptions o;
    if (arguments.isEmpty()) {
        error = QStringLiteral("no command given");
        return std::nullopt;
    }
    const QString command = arguments.first();
    if (command == QLatin1String("ports")) {
        o.command = Command::Ports;
        return o;
    }
    if (command == QLatin1String("identify")) {
        o.command = Command::Identify;
        // The remaining words are joined with commas first, so "identify 3 4" and "identify 3,4"
        // mean the same.
        if (arguments.size() < 2 || !parseNumberList(arguments.mid(1).join(u','), o.ports)) {
            error = QStringLiteral("identify needs COM port numbers from 1 to 256");
            return std::nullopt;
        }
        return o;
    }
    if (command != QLatin1String("run")) {
        error = QStringLiteral("unknown command \"%1\"").arg(command);
        return std::nullopt;
    }
    o.command = Command::Run;
    // Anchored at both ends, so the whole part must fit: "3:2=5" is COM3, channel key 2, test
    // channel 5, and a key outside 1 to 4 does not match.
    static const QRegularExpression channelPattern(QStringLiteral("^(\\d+):([1-4])=(\\d+)$"));
    static const QRegularExpression triggerPattern(QStringLiteral("^(\\d+)@(\\d+)$"));
    for (int i = 1; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        // Fetches the word after the option and moves i onto it, so the loop does not read the
        // value as an option of its own. The word is taken as it is, even when it begins with
        // dashes.
        auto value = [&](QString& out) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(arg);
                return false;
            }
            out = arguments.at(++i);
            return true;
        };
        QString v;
        if (arg == QLatin1String("--autostart")) {
            o.autoStart = true;
        } else if (arg == QLatin1String("--type")) {
            if (!value(v)) return std::nullopt;
            // toInt gives 0 for text that is not a number, which the check below turns down with
            // the other unknown types.
            o.testType = v.toInt();
            if (o.testType != 100 && o.testType != 200 && o.testType != 300 && o.testType != 400) {
                error = QStringLiteral("--type must be 100, 200, 300 or 400");
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--ports")) {
            if (!value(v) || !parseNumberList(v, o.ports)) {
                error = QStringLiteral("--ports needs COM port numbers from 1 to 256");
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--channels")) {
            if (!value(v)) return std::nullopt;
            if (!takeEachMatch(v, channelPattern, "channel", "COM:key=test channel", error,
                               [&](const QRegularExpressionMatch& m) {
                                   o.channels.push_back(
                                       {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()});
                               }))
                return std::nullopt;
        } else if (arg == QLatin1String("--rows")) {
            if (!value(v)) return std::nullopt;
            // Empty parts are kept here, unlike in the other lists, because the position of a row
            // is its test channel number: dropping one would shift the rows after it.
            o.rows = v.split(u',');
        } else if (arg == QLatin1String("--seconds")) {
            if (!value(v)) return std::nullopt;
            bool ok = false;
            o.seconds = v.toInt(&ok);
            if (!ok || o.seconds < 1) {
                error = QStringLiteral("--seconds needs a positive number");
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--trigger")) {
            if (!value(v)) return std::nullopt;
            if (!takeEachMatch(v, triggerPattern, "trigger", "channel@second", error,
                               [&](const QRegularExpressionMatch& m) {
                                   o.triggers.push_back({m.captured(1).toInt(), m.captured(2).toInt()});
                               }))
                return std::nullopt;
        } else {
            error = QStringLiteral("unknown option \"%1\"").arg(arg);
            return std::nullopt;
        }
    }
    // testType is still 0 only when --type was not given, since a given one has passed its check.
    // An empty channel list also ends here, as takeEachMatch accepts a list without parts.
    if (o.testType == 0 || o.ports.empty() || o.channels.empty()) {
        error = QStringLiteral("run needs --type, --ports and --channels");
        return std::nullopt;
    }
    // These checks wait until the loop is over because --channels may come before --ports. The
    // highest test channel sets the number of rows: channels 1 and 4 with one row given lead to
    // three default rows, also for the unused numbers 2 and 3.
    int highest = 0;
    for (const auto& c : o.channels) {
        if (std::find(o.ports.begin(), o.ports.end(), c.comPort) == o.ports.end()) {
            error = QStringLiteral("channel on COM%1, which is not among --ports").arg(c.comPort);
            return std::nullopt;
        }
        highest = std::max(highest, c.testChannel);
    }
    // One settings row per test channel number; missing rows take the test type's default.
    while (o.rows.size() < highest)
        o.rows << defaultRow(o.testType);
    return o;
}
