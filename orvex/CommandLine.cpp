#include "orvex/CommandLine.h"

#include "common/TimeTexts.h"
#include "orvex/Help.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <map>

namespace orvex::app {

namespace {

// A list of whole numbers from `low` to `high`, "3,4": nothing, with `why` naming the first word
// that is none, when one is not.
std::optional<std::vector<int>> numberList(const QString& text, int low, int high, const QString& what,
                                           QString& why) {
    std::vector<int> out;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok || n < low || n > high) {
            why = QStringLiteral("\"%1\" is no %2 (%3 to %4)").arg(part.trimmed(), what).arg(low).arg(high);
            return std::nullopt;
        }
        out.push_back(n);
    }
    if (out.empty()) {
        why = QStringLiteral("it holds no %1 (%2 to %3, joined by \",\")").arg(what).arg(low).arg(high);
        return std::nullopt;
    }
    return out;
}

// One option as it was typed: "--name value" or "--name=value" (the value then comes with it).
struct TypedOption {
    QString name;
    std::optional<QString> value;
};

TypedOption typedOption(const QString& argument) {
    if (argument.startsWith(QLatin1String("--"))) {
        const qsizetype equals = argument.indexOf(u'=');
        if (equals > 2) return {argument.left(equals), argument.mid(equals + 1)};
    }
    // The one short option with a value takes it joined by "=" as the long ones do.
    if (argument.startsWith(QLatin1String("-o="))) return {QStringLiteral("-o"), argument.mid(3)};
    return {argument, std::nullopt};
}

// The channels of `orvex run`, "COM:KEY=CHANNEL,...": nothing, with `error`, for the first that
// is none, naming it and the one thing wrong with it.
std::optional<std::vector<RunAnswers::Choice>> runChannels(const QString& text, QString& error) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d+):(\\d+)=(\\d+)$"));
    std::vector<RunAnswers::Choice> choice;
    for (const QString& typed : text.split(u',', Qt::SkipEmptyParts)) {
        const QString part = typed.trimmed();
        const auto m = pattern.match(part);
        if (!m.hasMatch()) {
            error = QStringLiteral("bad channel \"%1\" (expected COM:key=test channel)").arg(part);
            return std::nullopt;
        }
        const int com = m.captured(1).toInt();
        const int key = m.captured(2).toInt();
        const int testChannel = m.captured(3).toInt();
        if (com < 1 || com > 256) {
            error = QStringLiteral("bad channel \"%1\": the COM port number is 1 to 256").arg(part);
            return std::nullopt;
        }
        if (key < 1 || key > 4) {
            error = QStringLiteral("bad channel \"%1\": the key is the channel on the analyzer, 1 to 4")
                        .arg(part);
            return std::nullopt;
        }
        if (testChannel < 1) {
            error =
                QStringLiteral("bad channel \"%1\": the test channel is the number of a channel row of the "
                               "document, 1 or more")
                    .arg(part);
            return std::nullopt;
        }
        for (const auto& earlier : choice) {
            if (earlier.testChannel != testChannel) continue;
            error = QStringLiteral("test channel %1 is given twice (%2:%3=%1 and %4): a test channel runs on "
                                   "one analyzer channel")
                        .arg(testChannel)
                        .arg(earlier.comPort)
                        .arg(earlier.key)
                        .arg(part);
            return std::nullopt;
        }
        choice.push_back({com, key, testChannel});
    }
    if (choice.empty()) {
        error = QStringLiteral("--channels needs at least one COM:key=test channel");
        return std::nullopt;
    }
    return choice;
}

bool isHelpOption(const QString& argument) {
    return argument == QLatin1String("--help") || argument == QLatin1String("-h");
}

const QStringList& commands() {
    static const QStringList c{QStringLiteral("tests"), QStringLiteral("new"), QStringLiteral("save"),
                               QStringLiteral("run"), QStringLiteral("print")};
    return c;
}

// A word where the window's document would stand that is no file: a command mistyped ("tset",
// "helpp") rather than a document, since the window could open only a document that exists.
bool isUnknownWord(const QString& word) {
    return !word.startsWith(u'-') && !QFileInfo::exists(word);
}

QString listText(const std::vector<int>& numbers) {
    QStringList parts;
    for (int n : numbers)
        parts << QString::number(n);
    return parts.join(u',');
}

// `new`: the rows of --row fit the channel rows of --channels: one --row for them all, or one for
// each; with several and no --channels, as many channel rows as rows.
bool newRowsFit(CommandLine& c, QString& error) {
    const int rows = static_cast<int>(c.rows.size());
    if (rows <= 1) return true;
    if (rows > 12) {
        error = QStringLiteral("%1 --row options: a test has 1 to 12 channel rows").arg(rows);
        return false;
    }
    if (c.channels == 0) {
        c.channels = rows;
        return true;
    }
    if (c.channels == rows) return true;
    error = QStringLiteral("--channels %1 and %2 --row options: give one --row for each of the %1 channel "
                           "rows, or one --row for them all")
                .arg(c.channels)
                .arg(rows);
    return false;
}

// What follows the document in the usage of save, run and print.
QString usageAfterDocument(CommandLine::Command command) {
    switch (command) {
    case CommandLine::Command::Save: return QStringLiteral("-o DOCUMENT");
    case CommandLine::Command::Run: return QStringLiteral("--channels COM:key=test channel,... [options]");
    default: return QStringLiteral("[-o PDF]");
    }
}

// A word that is no option and no option's value: the document of save, run and print; `new`
// writes the document -o names, and `tests` takes none.
bool takeDocument(CommandLine& c, const QString& command, const QString& word, QString& error) {
    if (c.command == CommandLine::Command::New) {
        error = QStringLiteral("new takes no document but the one it writes, given with -o: -o \"%1\"").arg(word);
        return false;
    }
    if (c.command == CommandLine::Command::Tests) {
        error = QStringLiteral("tests takes nothing (\"%1\")").arg(word);
        return false;
    }
    if (!c.document.isEmpty()) {
        error = QStringLiteral("%1 takes one document, and \"%2\" and \"%3\" are two%4")
                    .arg(command, c.document, word,
                         c.command == CommandLine::Command::Run
                             ? QString()
                             : QStringLiteral(": the file to write is given with -o"));
        return false;
    }
    c.document = word;
    return true;
}

// A test channel as `--trigger CHANNEL:...` takes it: 1 to 12, written without a leading zero.
std::optional<int> triggerChannel(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[1-9][0-9]?$"));
    const QString t = text.trimmed();
    if (!pattern.match(t).hasMatch() || t.toInt() > 12) return std::nullopt;
    return t.toInt();
}

// Seconds as `--trigger` takes them, "30,90": nothing when one is none or a place is empty.
std::optional<QStringList> triggerSeconds(const QString& text) {
    QStringList seconds;
    for (const QString& part : text.split(u',')) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok || n < 1 || n > 359999) return std::nullopt;
        seconds << QString::number(n);
    }
    return seconds;
}

// "1:30,2:60": the demands of several test channels in one --trigger, as one --trigger for each
// ("--trigger 1:30 --trigger 2:60"); the seconds before the first channel are every channel's.
// Nothing when a channel or a second in it is none that --trigger takes.
std::optional<QString> triggersForEachChannel(const QString& text) {
    std::vector<std::pair<QString, QStringList>> groups; // channel ("" for every one), seconds
    QString channel;
    for (const QString& typed : text.split(u',')) {
        QString part = typed.trimmed();
        if (part.contains(u':')) {
            const auto number = triggerChannel(part.section(u':', 0, 0));
            if (!number) return std::nullopt;
            channel = QString::number(*number);
            part = part.section(u':', 1).trimmed();
        }
        const auto seconds = triggerSeconds(part);
        if (!seconds) return std::nullopt;
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == channel; });
        if (group == groups.end()) group = groups.insert(groups.end(), {channel, {}});
        group->second << *seconds;
    }
    QStringList options;
    for (const auto& [channelText, seconds] : groups)
        options << QStringLiteral("--trigger ") + (channelText.isEmpty() ? QString() : channelText + u':') +
                       seconds.join(u',');
    return options.join(u' ');
}

// `--trigger` with a leading zero before ":" ("01:13", "00:01:13"): no test channel. What it may
// have meant, each as --trigger takes it: a time of the channel's run in seconds, or the channel
// without its zero when the run has that channel.
QString leadingZeroText(const QString& v, const std::vector<RunAnswers::Choice>& channels) {
    const QString before = v.section(u':', 0, 0).trimmed();
    const auto asTime =
        TimeTextSeconds(v.count(u':') == 1 ? QStringLiteral("00:") + v.trimmed() : v.trimmed());
    QString meant;
    if (asTime && *asTime >= 1 && *asTime <= 359999)
        meant = QStringLiteral(
                    ", and a demand's time is given in seconds after the channel's start (--trigger %1 "
                    "for %2)")
                    .arg(*asTime)
                    .arg(v.trimmed());
    const auto channel = triggerChannel(QString::number(before.toInt()));
    const auto seconds = triggerSeconds(v.section(u':', 1));
    const bool runHasIt =
        channel && std::any_of(channels.begin(), channels.end(),
                               [&](const RunAnswers::Choice& ch) { return ch.testChannel == *channel; });
    const QString own = channel && seconds && runHasIt
                            ? QStringLiteral(" (--trigger %1:%2)").arg(*channel).arg(seconds->join(u','))
                            : QString();
    return QStringLiteral(
               "--trigger \"%1\": \"%2\" before \":\" is no test channel (1 to 12, written without a "
               "leading zero)%3; a test channel's own demands are --trigger CHANNEL:SECONDS%4")
        .arg(v, before, meant, own);
}

// "--trigger" given twice for the same channels: its seconds go into one (each second once: two
// demands at one second are refused), and another --trigger is for another test channel.
QString triggerTwice(const QString& earlier, const QString& later) {
    const bool own = earlier.contains(u':');
    const QString channel = own ? earlier.section(u':', 0, 0).trimmed() : QString();
    std::vector<int> seconds;
    QStringList texts;
    for (const QString& list :
         {own ? earlier.section(u':', 1) : earlier, own ? later.section(u':', 1) : later})
        for (const QString& part : list.split(u',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const int n = part.trimmed().toInt(&ok);
            if (!ok) {
                texts << part.trimmed();
            } else if (std::find(seconds.begin(), seconds.end(), n) == seconds.end()) {
                seconds.push_back(n);
            }
        }
    std::sort(seconds.begin(), seconds.end());
    for (int n : seconds)
        texts << QString::number(n);
    const QString joined = texts.join(u',');
    QString first = own ? earlier.section(u':', 1) : earlier;
    QString second = own ? later.section(u':', 1) : later;
    const bool same = first.remove(u' ') == second.remove(u' ');
    const QString advice = same ? QStringLiteral("give it once") : QStringLiteral("join the seconds in one");
    if (own)
        return QStringLiteral(
                   "--trigger is given twice for test channel %1 (\"%2\", then \"%3\"): %4, --trigger "
                   "%1:%5; another --trigger is for another test channel")
            .arg(channel, earlier, later, advice, joined);
    return QStringLiteral(
               "--trigger is given twice (\"%1\", then \"%2\"): %3, --trigger %4; another --trigger "
               "is for one test channel, --trigger CHANNEL:SECONDS,...")
        .arg(earlier, later, advice, joined);
}

} // namespace

QString CommandLine::topicOf(const QStringList& arguments) {
    if (arguments.isEmpty()) return QStringLiteral("window");
    const QString& first = arguments.first();
    if (commands().contains(first) || first == QLatin1String("help") || first == QLatin1String("version"))
        return first;
    // Words the window cannot take are no command this program knows: every usage.
    QStringList rest = arguments;
    if (first == QLatin1String("--gui")) rest.removeFirst();
    if (rest.size() > 1 || (rest.size() == 1 && isUnknownWord(rest.first()))) return QString();
    return QStringLiteral("window");
}

std::vector<int> CommandLine::triggersOf(int testChannel) const {
    const auto own = channelTriggers.find(testChannel);
    return own != channelTriggers.end() ? own->second : triggers;
}

std::optional<CommandLine> CommandLine::parse(const QStringList& arguments, QString& error) {
    CommandLine c;
    if (arguments.isEmpty()) return c;
    const QString first = arguments.first();
    if (first == QLatin1String("help") || isHelpOption(first)) {
        c.command = Command::Help;
        if (arguments.size() > 2) {
            error = QStringLiteral("help takes one command: orvex help COMMAND");
            return std::nullopt;
        }
        if (arguments.size() == 2) {
            c.helpTopic = arguments.at(1);
            if (!Help::topics().contains(c.helpTopic)) {
                error = QStringLiteral("there is no command \"%1\"; the commands are %2 and help, and "
                                       "window is the program without a command")
                            .arg(c.helpTopic, commands().join(QStringLiteral(", ")));
                return std::nullopt;
            }
        }
        return c;
    }
    if (first == QLatin1String("version") || first == QLatin1String("--version")) {
        c.command = Command::Version;
        if (arguments.size() == 2 && isHelpOption(arguments.at(1))) {
            c.command = Command::Help;
            c.helpTopic = QStringLiteral("version");
            return c;
        }
        if (arguments.size() > 1) {
            error = QStringLiteral("%1 takes nothing after it (\"%2\")").arg(first, arguments.at(1));
            return std::nullopt;
        }
        return c;
    }
    // A command's help, wherever its --help stands.
    if (std::any_of(arguments.begin(), arguments.end(), isHelpOption)) {
        c.command = Command::Help;
        QStringList rest = arguments;
        rest.removeIf(isHelpOption);
        c.helpTopic = topicOf(rest);
        return c;
    }
    int i = 1;
    if (first == QLatin1String("tests")) {
        c.command = Command::Tests;
    } else if (first == QLatin1String("new")) {
        c.command = Command::New;
    } else if (first == QLatin1String("save") || first == QLatin1String("run") || first == QLatin1String("print")) {
        // The document may stand anywhere among the options: it is the one word that is neither
        // an option nor an option's value.
        c.command = first == QLatin1String("save")  ? Command::Save
                    : first == QLatin1String("run") ? Command::Run
                                                    : Command::Print;
    } else {
        // The window, on no document or one.
        QStringList rest = arguments;
        if (rest.first() == QLatin1String("--gui")) rest.removeFirst();
        if (!rest.isEmpty() && rest.first().startsWith(QLatin1String("-"))) {
            error = QStringLiteral("unknown option \"%1\"").arg(rest.first());
            return std::nullopt;
        }
        if (rest.size() == 1 && isUnknownWord(rest.first())) {
            error =
                QStringLiteral("unknown command \"%1\", and no file of that name: the commands are %2 and "
                               "help, and the window opens a document that exists")
                    .arg(rest.first(), commands().join(QStringLiteral(", ")));
            return std::nullopt;
        }
        if (rest.size() > 1) {
            error = QStringLiteral("unknown command \"%1\"; the commands are %2 and help, and the window "
                                   "takes one document")
                        .arg(rest.first(), commands().join(QStringLiteral(", ")));
            return std::nullopt;
        }
        if (!rest.isEmpty()) c.document = rest.first();
        return c;
    }

    // What each option was given as, to name both values when one is given twice.
    std::map<QString, QString> given;
    // The first --trigger whose channel has a leading zero ("01:13"): refused once the run's
    // channels are known, with what it may have meant.
    QString leadingZeroTrigger;
    for (; i < arguments.size(); ++i) {
        const QString& word = arguments.at(i);
        if (!word.startsWith(u'-')) {
            // "orvex run help": the command's help, as its --help gives it, unless a document of
            // that name is there to be taken.
            if (word == QLatin1String("help") && !QFileInfo::exists(word)) {
                c = CommandLine{};
                c.command = Command::Help;
                c.helpTopic = first;
                return c;
            }
            if (!takeDocument(c, first, word, error)) return std::nullopt;
            continue;
        }
        const TypedOption typed = typedOption(word);
        const QString& arg = typed.name;
        QString v;
        auto value = [&] {
            if (typed.value) {
                v = *typed.value;
            } else if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(arg);
                return false;
            } else if (arguments.at(i + 1).startsWith(QLatin1String("--"))) {
                // "--out --screenshots": the value was left out, and the next option is no folder.
                error = QStringLiteral("%1 needs a value, and \"%2\" that follows it is an option")
                            .arg(arg, arguments.at(i + 1));
                return false;
            } else {
                v = arguments.at(++i);
            }
            if (v.isEmpty()) {
                error = QStringLiteral("%1 needs a value, and it is empty").arg(arg);
                return false;
            }
            return true;
        };
        auto flag = [&] {
            if (!typed.value) return true;
            error = QStringLiteral("%1 takes no value (\"%2\")").arg(arg, *typed.value);
            return false;
        };
        // The value typed, and the first one when the option was given before: the last of two
        // would otherwise win without a word.
        auto once = [&](const QString& typedValue, const QString& key) {
            const auto [earlier, isFirst] = given.emplace(key, typedValue);
            if (isFirst || arg == QLatin1String("--row")) return true;
            if (arg == QLatin1String("--trigger")) {
                error = triggerTwice(earlier->second, typedValue);
                return false;
            }
            error = earlier->second.isEmpty() && typedValue.isEmpty()
                        ? QStringLiteral("%1 is given twice: give it once").arg(arg)
                        : QStringLiteral("%1 is given twice (\"%2\", then \"%3\"): give it once")
                              .arg(arg, earlier->second, typedValue);
            return false;
        };
        const bool forNew = c.command == Command::New;
        const bool forRun = c.command == Command::Run;
        const bool forNewOrSave = forNew || c.command == Command::Save;
        const bool known =
            ((forNewOrSave || c.command == Command::Print) && arg == QLatin1String("-o")) ||
            ((forNewOrSave || forRun || c.command == Command::Print) && arg == QLatin1String("--force")) ||
            (forNew && (arg == QLatin1String("--type") || arg == QLatin1String("--channels") ||
                        arg == QLatin1String("--row"))) ||
            (forRun && (arg == QLatin1String("--ports") || arg == QLatin1String("--channels") ||
                        arg == QLatin1String("--out") || arg == QLatin1String("--screenshots") ||
                        arg == QLatin1String("--prime") || arg == QLatin1String("--stop-choice") ||
                        arg == QLatin1String("--trigger")));
        if (!known) {
            error = QStringLiteral("unknown option \"%1\"").arg(arg);
            return std::nullopt;
        }
        const bool isFlag = arg == QLatin1String("--force") || arg == QLatin1String("--screenshots");
        if (isFlag ? !flag() : !value()) return std::nullopt;
        // A test channel's own demands may be given for each channel: each is an option of its own.
        if (!once(v, arg == QLatin1String("--trigger") && v.contains(u':')
                         ? arg + u' ' + v.section(u':', 0, 0).trimmed()
                         : arg))
            return std::nullopt;

        if (arg == QLatin1String("-o")) {
            c.output = v;
        } else if (arg == QLatin1String("--force")) {
            c.force = true;
        } else if (arg == QLatin1String("--type")) {
            bool ok = false;
            c.testType = v.trimmed().toLong(&ok);
            if (!ok || (c.testType != 100 && c.testType != 200 && c.testType != 300 && c.testType != 400)) {
                error = QStringLiteral("--type \"%1\" is no test type: the types are 100, 200, 300 and 400 "
                                       "(orvex tests)")
                            .arg(v);
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--channels") && forNew) {
            bool ok = false;
            c.channels = v.trimmed().toInt(&ok);
            // Three analyzers of four channels are the most a run takes.
            if (!ok || c.channels < 1 || c.channels > 12) {
                error = QStringLiteral("--channels \"%1\": a test has 1 to 12 channel rows").arg(v);
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--row")) {
            if (v.contains(QLatin1String("XX"))) {
                error = QStringLiteral("--row \"%1\": --row needs one settings row (fields joined by \"#\"); "
                                       "give --row once for each channel row")
                            .arg(v);
                return std::nullopt;
            }
            c.rows << v;
        } else if (arg == QLatin1String("--ports")) {
            QString why;
            const auto ports = numberList(v, 1, 256, QStringLiteral("COM port number"), why);
            if (!ports) {
                error = QStringLiteral("--ports \"%1\": %2").arg(v, why);
                return std::nullopt;
            }
            c.ports = *ports;
        } else if (arg == QLatin1String("--channels")) {
            const auto choice = runChannels(v, error);
            if (!choice) return std::nullopt;
            c.channelChoice = *choice;
        } else if (arg == QLatin1String("--out")) {
            c.outDir = v;
        } else if (arg == QLatin1String("--screenshots")) {
            c.screenshots = true;
        } else if (arg == QLatin1String("--prime")) {
            if (v == QLatin1String("start"))
                c.prime = RunAnswers::Prime::Start;
            else if (v == QLatin1String("autostart"))
                c.prime = RunAnswers::Prime::AutoStart;
            else if (v == QLatin1String("cancel"))
                c.prime = RunAnswers::Prime::Cancel;
            else {
                error = QStringLiteral("--prime \"%1\": the answers are start, autostart and cancel").arg(v);
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--stop-choice")) {
            if (v != QLatin1String("all") && v != QLatin1String("cancel")) {
                error = QStringLiteral("--stop-choice \"%1\": the answers are all and cancel").arg(v);
                return std::nullopt;
            }
            c.cancelStop = v == QLatin1String("cancel");
        } else if (arg == QLatin1String("--trigger")) {
            QString why;
            QString list = v;
            QString channelPrefix;
            std::vector<int>* into = &c.triggers;
            // "1:30,2:60" or "30,2:60": several channels' demands in one --trigger, where each
            // has its own.
            if (v.contains(u':') && v.contains(u',') &&
                (v.section(u':', 0, 0).contains(u',') || v.section(u':', 1).contains(u':'))) {
                const QString before = v.section(u':', 0, 0).trimmed();
                if (!(before.size() > 1 && before.startsWith(u'0'))) {
                    const auto each = triggersForEachChannel(v);
                    error = QStringLiteral(
                                "--trigger \"%1\" holds the demands of more than one test channel: give "
                                "one --trigger for each, %2")
                                .arg(v, each ? *each : QStringLiteral("--trigger CHANNEL:SECONDS,..."));
                    return std::nullopt;
                }
            }
            if (v.contains(u':')) {
                // "01:13" reads as a time (a minute and 13 s), not as test channel 1 at 13 s: a
                // channel is written without a leading zero, and a demand's second as seconds.
                // Which of the two it was is told once the run's channels are known.
                const QString before = v.section(u':', 0, 0).trimmed();
                if (before.size() > 1 && before.startsWith(u'0')) {
                    if (leadingZeroTrigger.isEmpty()) leadingZeroTrigger = v;
                    continue;
                }
                bool ok = false;
                const int channel = before.toInt(&ok);
                if (!ok || channel < 1 || channel > 12) {
                    error = QStringLiteral("--trigger \"%1\": \"%2\" is no test channel (1 to 12) before \":\"")
                                .arg(v, v.section(u':', 0, 0).trimmed());
                    return std::nullopt;
                }
                list = v.section(u':', 1);
                channelPrefix = QString::number(channel) + u':';
                into = &c.channelTriggers[channel];
            }
            // The seconds of a channel's run start at 1: its first second ends 1 s after its start.
            const auto seconds =
                numberList(list, 1, 359999, QStringLiteral("second of the channel's run"), why);
            if (!seconds) {
                error = QStringLiteral("--trigger \"%1\": %2").arg(v, why);
                return std::nullopt;
            }
            // "30,": a second left out, or a "," too many; either way not to be taken without a word.
            const QStringList places = list.split(u',');
            if (std::any_of(places.begin(), places.end(),
                            [](const QString& p) { return p.trimmed().isEmpty(); })) {
                const QString where =
                    places.first().trimmed().isEmpty()  ? QStringLiteral("a \",\" at its start")
                    : places.last().trimmed().isEmpty() ? QStringLiteral("a \",\" at its end")
                                                        : QStringLiteral("two \",\" in a row");
                error =
                    QStringLiteral("--trigger \"%1\": a second is left out (%2): give the seconds joined by "
                                   "\",\", --trigger %3%4")
                        .arg(v, where, channelPrefix, listText(*seconds));
                return std::nullopt;
            }
            *into = *seconds;
            std::sort(into->begin(), into->end());
            // Two demands at one second are one press: the second would be taken without a word.
            if (const auto twice = std::adjacent_find(into->begin(), into->end()); twice != into->end()) {
                error = QStringLiteral(
                            "--trigger \"%1\": the demand at %2 s is given twice: give each second once")
                            .arg(v)
                            .arg(*twice);
                return std::nullopt;
            }
        }
    }
    if (!leadingZeroTrigger.isEmpty()) {
        error = leadingZeroText(leadingZeroTrigger, c.channelChoice);
        return std::nullopt;
    }
    if (c.command == Command::New && !newRowsFit(c, error)) return std::nullopt;
    // What is missing, by name, with how it is written.
    if (c.command == Command::New && (c.testType == 0 || c.output.isEmpty())) {
        QStringList missing;
        if (c.testType == 0) missing << QStringLiteral("--type (100, 200, 300 or 400)");
        if (c.output.isEmpty()) missing << QStringLiteral("-o DOCUMENT, the document to write");
        error = QStringLiteral("new needs ") + missing.join(QStringLiteral(" and "));
        return std::nullopt;
    }
    if ((c.command == Command::Save || c.command == Command::Run || c.command == Command::Print) &&
        c.document.isEmpty()) {
        error = QStringLiteral("%1 needs a document: orvex %1 DOCUMENT %2").arg(first, usageAfterDocument(c.command));
        return std::nullopt;
    }
    if (c.command == Command::Save && c.output.isEmpty()) {
        error = QStringLiteral("save needs -o DOCUMENT, the document to write: orvex save %1 -o DOCUMENT")
                    .arg(c.document);
        return std::nullopt;
    }
    if (c.command == Command::Run && c.channelChoice.empty()) {
        error = QStringLiteral("run needs --channels COM:key=test channel,... (the analyzer channel of each test "
                               "channel, --channels 3:1=1,3:2=2)");
        return std::nullopt;
    }
    if (c.command == Command::Run) {
        // One analyzer channel measures one pump: given for two test channels, the run could only
        // be refused by the channel choice once it had begun.
        for (size_t a = 0; a < c.channelChoice.size(); ++a)
            for (size_t b = a + 1; b < c.channelChoice.size(); ++b) {
                const auto& x = c.channelChoice[a];
                const auto& y = c.channelChoice[b];
                if (x.comPort != y.comPort || x.key != y.key) continue;
                error = QStringLiteral("--channels gives COM%1 channel %2 for test channels %3 and %4: an "
                                       "analyzer channel runs one test channel")
                            .arg(x.comPort)
                            .arg(x.key)
                            .arg(x.testChannel)
                            .arg(y.testChannel);
                return std::nullopt;
            }
        // A test channel's own demands for a channel the run does not take would reach no pump.
        for (const auto& [channel, seconds] : c.channelTriggers) {
            if (std::any_of(c.channelChoice.begin(), c.channelChoice.end(),
                            [&](const RunAnswers::Choice& ch) { return ch.testChannel == channel; }))
                continue;
            error = QStringLiteral("--trigger %1:...: --channels gives no test channel %1").arg(channel);
            return std::nullopt;
        }
        // A channel on a port the search leaves out could only fail later, as "no analyzer".
        for (const auto& ch : c.channelChoice) {
            if (c.ports.empty() || std::find(c.ports.begin(), c.ports.end(), ch.comPort) != c.ports.end())
                continue;
            error = QStringLiteral("--channels names COM%1 (%1:%2=%3), which --ports does not list (%4): "
                                   "add %1 to --ports, or leave --ports out to look on every COM port")
                        .arg(ch.comPort)
                        .arg(ch.key)
                        .arg(ch.testChannel)
                        .arg(listText(c.ports));
            return std::nullopt;
        }
    }
    return c;
}

} // namespace orvex::app
