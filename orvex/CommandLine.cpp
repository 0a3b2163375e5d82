#include "orvex/CommandLine.h"

#include "orvex/Help.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace orvex::app {

namespace {

bool parseNumbers(const QString& text, std::vector<int>& out, int low, int high) {
    out.clear();
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok || n < low || n > high) return false;
        out.push_back(n);
    }
    return !out.empty();
}

bool isHelpOption(const QString& argument) {
    return argument == QLatin1String("--help") || argument == QLatin1String("-h");
}

const QStringList& commands() {
    static const QStringList c{QStringLiteral("tests"), QStringLiteral("new"), QStringLiteral("save"),
                               QStringLiteral("run")};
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

} // namespace

QString CommandLine::topicOf(const QStringList& arguments) {
    if (arguments.isEmpty()) return QStringLiteral("window");
    const QString& first = arguments.first();
    if (commands().contains(first) || first == QLatin1String("help")) return first;
    // Words the window cannot take are no command this program knows: every usage.
    QStringList rest = arguments;
    if (first == QLatin1String("--gui")) rest.removeFirst();
    if (rest.size() > 1 || (rest.size() == 1 && isUnknownWord(rest.first()))) return QString();
    return QStringLiteral("window");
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
    } else if (first == QLatin1String("save") || first == QLatin1String("run")) {
        c.command = first == QLatin1String("save") ? Command::Save : Command::Run;
        if (arguments.size() < 2 || arguments.at(1).startsWith(QLatin1String("--"))) {
            error = QStringLiteral("%1 needs a document").arg(first);
            return std::nullopt;
        }
        c.document = arguments.at(1);
        i = 2;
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

    static const QRegularExpression channelPattern(QStringLiteral("^(\\d+):(\\d+)=(\\d+)$"));
    for (; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        QString v;
        auto value = [&] {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(arg);
                return false;
            }
            v = arguments.at(++i);
            return true;
        };
        const bool forNew = c.command == Command::New;
        const bool forRun = c.command == Command::Run;
        if (arg == QLatin1String("-o") && (forNew || c.command == Command::Save)) {
            if (!value()) return std::nullopt;
            c.output = v;
        } else if (arg == QLatin1String("--force") && (forNew || forRun || c.command == Command::Save)) {
            c.force = true;
        } else if (arg == QLatin1String("--type") && forNew) {
            if (!value()) return std::nullopt;
            c.testType = v.toLong();
            if (c.testType != 100 && c.testType != 200 && c.testType != 300 && c.testType != 400) {
                error = QStringLiteral("--type must be 100, 200, 300 or 400");
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--channels") && forNew) {
            bool ok = false;
            if (!value()) return std::nullopt;
            c.channels = v.toInt(&ok);
            // Three analyzers of four channels are the most a run takes.
            if (!ok || c.channels < 1 || c.channels > 12) {
                error = QStringLiteral("--channels needs a number from 1 to 12");
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--row") && forNew) {
            if (!value()) return std::nullopt;
            if (v.isEmpty() || v.contains(QLatin1String("XX"))) {
                error = QStringLiteral("--row needs one settings row (fields joined by \"#\")");
                return std::nullopt;
            }
            c.row = v;
        } else if (arg == QLatin1String("--ports") && forRun) {
            if (!value() || !parseNumbers(v, c.ports, 1, 256)) {
                error = QStringLiteral("--ports needs COM port numbers from 1 to 256");
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--channels") && forRun) {
            if (!value()) return std::nullopt;
            c.channelChoice.clear();
            for (const QString& part : v.split(u',', Qt::SkipEmptyParts)) {
                const auto m = channelPattern.match(part.trimmed());
                if (!m.hasMatch()) {
                    error = QStringLiteral("bad channel \"%1\" (expected COM:key=test channel)").arg(part);
                    return std::nullopt;
                }
                if (const int key = m.captured(2).toInt(); key < 1 || key > 4) {
                    error =
                        QStringLiteral("bad channel \"%1\": the key is the channel on the analyzer, 1 to 4")
                            .arg(part.trimmed());
                    return std::nullopt;
                }
                c.channelChoice.push_back(
                    {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()});
            }
        } else if (arg == QLatin1String("--out") && forRun) {
            if (!value()) return std::nullopt;
            c.outDir = v;
        } else if (arg == QLatin1String("--screenshots") && forRun) {
            c.screenshots = true;
        } else if (arg == QLatin1String("--prime") && forRun) {
            if (!value()) return std::nullopt;
            if (v == QLatin1String("start"))
                c.prime = RunAnswers::Prime::Start;
            else if (v == QLatin1String("autostart"))
                c.prime = RunAnswers::Prime::AutoStart;
            else if (v == QLatin1String("cancel"))
                c.prime = RunAnswers::Prime::Cancel;
            else {
                error = QStringLiteral("--prime must be start, autostart or cancel");
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--stop-choice") && forRun) {
            if (!value()) return std::nullopt;
            if (v != QLatin1String("all") && v != QLatin1String("cancel")) {
                error = QStringLiteral("--stop-choice must be all or cancel");
                return std::nullopt;
            }
            c.cancelStop = v == QLatin1String("cancel");
        } else if (arg == QLatin1String("--trigger") && forRun) {
            if (!value() || !parseNumbers(v, c.triggers, 0, 359999)) {
                error = QStringLiteral("--trigger needs clock seconds after the start");
                return std::nullopt;
            }
            std::sort(c.triggers.begin(), c.triggers.end());
        } else {
            error = QStringLiteral("unknown option \"%1\"").arg(arg);
            return std::nullopt;
        }
    }
    if (c.command == Command::New && (c.testType == 0 || c.output.isEmpty())) {
        error = QStringLiteral("new needs --type and -o");
        return std::nullopt;
    }
    if (c.command == Command::Save && c.output.isEmpty()) {
        error = QStringLiteral("save needs -o");
        return std::nullopt;
    }
    if (c.command == Command::Run && c.channelChoice.empty()) {
        error = QStringLiteral("run needs --channels");
        return std::nullopt;
    }
    if (c.command == Command::Run) {
        std::vector<int> numbers;
        for (const auto& ch : c.channelChoice) {
            if (std::find(numbers.begin(), numbers.end(), ch.testChannel) != numbers.end() ||
                ch.testChannel < 1) {
                error = QStringLiteral("test channel %1 is given twice or is not a channel number")
                            .arg(ch.testChannel);
                return std::nullopt;
            }
            numbers.push_back(ch.testChannel);
        }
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
