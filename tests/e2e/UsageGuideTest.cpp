// The lab user's guide (docs/USAGE.md) against the program. Its examples, the ```sh blocks, run
// in order in shells of sessions with two simulated analyzers (demo/session.sh, as
// `./run shell --sim` opens it; an example's own `./run shell` is such a session too) without a
// display, each starting in a fresh folder that is its home folder (the guide's own folder of
// documents is made there): the guide in parts side by side, each part after the examples before
// it that made its documents. Each example ends as the guide says: exit status 0,
// or the status and the text of the comment line "# exit status N: TEXT" after it. A document a
// command of the guide runs, in any of its blocks, is made by an example before it. The help of
// the program and of each command agrees with the guide: its examples are the guide's (so they
// run too), its options and its exit statuses are in the guide.
#include "host/ResultStatus.h"
#include "orvex/ExitStatus.h"
#include "tests/support/CoreAppEnvironment.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HostProgram.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <sched.h>
#include <vector>

namespace {

QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString guideText() {
    return readText(qEnvironmentVariable("ORVEX_SOURCE_DIR") + "/docs/USAGE.md");
}

struct Example {
    QString command;
    int line = 0; // in the guide
    int status = 0;
    QString text; // the command's output holds it
};

// The commands of the guide's ```sh blocks, each with the ending the guide gives it.
QList<Example> examples(const QString& guide) {
    static const QRegularExpression ending("^# exit status (\\d+)(?:: (.*))?$");
    QList<Example> found;
    const QStringList lines = guide.split('\n');
    bool inBlock = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString t = lines.at(i).trimmed();
        if (!inBlock) {
            inBlock = t == QLatin1String("```sh");
            continue;
        }
        if (t == QLatin1String("```")) {
            inBlock = false;
            continue;
        }
        if (const auto m = ending.match(t); m.hasMatch() && !found.isEmpty()) {
            found.last().status = m.captured(1).toInt();
            found.last().text = m.captured(2);
            continue;
        }
        if (t.isEmpty() || t.startsWith('#')) continue;
        Example e{t, i + 1, 0, QString()};
        while (e.command.endsWith('\\') && i + 1 < lines.size())
            e.command = e.command.chopped(1) + ' ' + lines.at(++i).trimmed();
        found << e;
    }
    return found;
}

// The documents an example makes or changes: those it writes with -o, touches or edits with
// `sed -i`, and the document a run saves in its --out folder.
QStringList documentsMadeBy(const Example& e) {
    static const QRegularExpression made(QStringLiteral("(?:-o[ =]|\\btouch |\\bsed -i \\S+ )(\\S+)"));
    static const QRegularExpression saved(QStringLiteral("\\borvex run (?:\\S*/)?(\\S+) .*--out (\\S+)"));
    QStringList documents;
    for (auto it = made.globalMatch(e.command); it.hasNext();)
        documents << it.next().captured(1);
    if (const auto m = saved.match(e.command); m.hasMatch()) documents << m.captured(2) + '/' + m.captured(1);
    return documents;
}

// How much of the guide's time an example takes: a run that reaches the analyzers and ends there,
// passed or failed, about as long as a dozen other commands (such runs took 4 to 24 s, the other
// commands about 1 s each).
int weightOf(const Example& e) {
    const bool wholeRun = e.command.contains(QLatin1String("orvex run ")) && (e.status == 0 || e.status == 1);
    return wholeRun ? 12 : 1;
}

// One session's share of the guide: its own examples, run in order after the examples before them
// that they need (the folder they work in, the commands that made or changed a document they
// name, and so on back), which run as the guide has them too.
struct Part {
    QList<int> setup;    // earlier examples, in the guide's order
    QList<int> examples; // its own
};

QList<int> examplesNeededBefore(const QList<Example>& list, const QList<int>& own) {
    QSet<QString> named;
    const auto name = [&named](const Example& e) {
        for (const QString& word : e.command.split(' ', Qt::SkipEmptyParts))
            named.insert(word);
    };
    for (int i : own)
        name(list.at(i));
    static const QRegularExpression changesFolder(QStringLiteral("\\bcd "));
    QList<int> needed;
    for (int i = own.first() - 1; i >= 0; --i) {
        const QStringList made = documentsMadeBy(list.at(i));
        const bool makesANamedOne =
            std::any_of(made.begin(), made.end(), [&named](const QString& d) { return named.contains(d); });
        if (!makesANamedOne && !list.at(i).command.contains(changesFolder)) continue;
        needed.prepend(i);
        name(list.at(i));
    }
    return needed;
}

// The guide's examples in at most `count` parts of about the same weight, each with the examples
// before it that it needs: the parts run at once, in sessions of their own, so the guide's long
// runs do not add up in one test.
QList<Part> partsOf(const QList<Example>& list, int count) {
    int total = 0;
    for (const Example& e : list)
        total += weightOf(e);
    QList<Part> parts{Part{}};
    int weight = 0;
    for (int i = 0; i < list.size(); ++i) {
        if (parts.size() < count && weight * count >= total) {
            parts.append(Part{});
            weight = 0;
        }
        weight += weightOf(list.at(i));
        parts.last().examples << i;
    }
    for (Part& part : parts)
        part.setup = examplesNeededBefore(list, part.examples);
    return parts;
}

struct Session {
    QList<int> ran; // the examples, in the order the session ran them
    QString work;   // its home folder
    QString logs;
    int status = -1;
    QString output;
};

// Starts a part of the guide's examples in a session of the build: each command's output and
// exit status into the session's `logs` (N and N.status, N the example's place in the guide),
// the commands working in its fresh home folder.
bool startPart(QProcess& p, const QList<Example>& list, const Part& part, Session& s) {
    // A fresh home: the guide's ~ and its folder of documents.
    QString script = QStringLiteral("export HOME=\"$1\"\ncd \"$1\" || exit 1\n");
    // `./run shell` (or the guide's ~/quelo4/run shell) opens a session of the demo's build, which
    // it builds first: here a session of the test's build, as `./run shell` opens it once built.
    static const QRegularExpression shell(QStringLiteral("^(\\./|~/quelo4/)run shell\\b"));
    // The guide's own sessions run at 60 simulated seconds a real second. A run of its own session
    // that gives bolus demands runs at 20: its demands are judged to the second against a bolus's
    // end, and at 60 a second is 17 ms, less than the host program may lag on a loaded machine
    // (a demand 16 s after a bolus's end was refused as given during the bolus).
    static const QRegularExpression demands(QStringLiteral("\\s--trigger\\s"));
    s.ran = part.setup + part.examples;
    for (int i : s.ran) {
        QString command = list.at(i).command;
        const bool ownSession = command.contains(shell);
        command.replace(shell,
                        QStringLiteral("bash \"$ORVEX_SOURCE_DIR/demo/session.sh\" \"$ORVEX_BUILD_DIR\""));
        if (ownSession && command.contains(demands)) command.prepend(QStringLiteral("ORVEX_TIME_SCALE=20 "));
        // Nothing to read: a session without a command (an interactive shell) ends at once.
        script += QStringLiteral("{ %1\n} < /dev/null > \"$2/%2\" 2>&1; echo $? > \"$2/%2.status\"\n")
                      .arg(command)
                      .arg(i);
    }
    QFile file(s.logs + "/examples.sh");
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(script.toUtf8());
    file.close();
    orvex::test::startLabSession(p, {"--sim", "2", "bash", file.fileName(), s.work, s.logs});
    return true;
}

void waitForPart(QProcess& p, Session& s) {
    if (!orvex::test::waitForProcessEnd(p, 800000)) {
        p.kill();
        p.waitForFinished(10000);
        s.output = "the session did not end in time\n";
    } else {
        s.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    s.output += QString::fromUtf8(p.readAll());
}

// What a session and a command must not print: the bus daemon's start-up lines and Qt's notice
// of a missing runtime folder.
const char* const kNoise[] = {"Failed to set fd limit", "Activating service", "Successfully activated service",
                              "XDG_RUNTIME_DIR"};

// The parts the guide's examples run in at once, each in a session of its own: one for every two
// cores this process may use, up to five. Each session is a simulator, a link server and the
// host program; on a machine of few cores sessions side by side would crowd each other and
// shift the guide's runs that are judged by the second (its PCA lockout), so there the guide
// runs in one session, top to bottom.
int partCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(cores / 2, 1, 5);
}

TEST(UsageGuide, EveryExampleRunsAgainstTheSimulatorAndEndsAsTheGuideSays) {
    const QString guide = guideText();
    ASSERT_FALSE(guide.isEmpty()) << "docs/USAGE.md cannot be read";
    const QList<Example> list = examples(guide);
    ASSERT_GE(list.size(), 10) << "the guide has too few examples to be the guide";
    const QList<Part> parts = partsOf(list, partCount());
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    std::vector<std::unique_ptr<QProcess>> processes;
    QList<Session> sessions;
    for (const Part& part : parts) {
        folders.push_back(std::make_unique<QTemporaryDir>());
        const QString work = folders.back()->path();
        folders.push_back(std::make_unique<QTemporaryDir>());
        sessions.append(Session{{}, work, folders.back()->path(), -1, {}});
        processes.push_back(std::make_unique<QProcess>());
        ASSERT_TRUE(startPart(*processes.back(), list, part, sessions.last()));
    }
    for (qsizetype n = 0; n < sessions.size(); ++n)
        waitForPart(*processes.at(n), sessions[n]);
    QSet<int> ran;
    for (const Session& session : sessions) {
        ASSERT_EQ(session.status, 0) << session.output.toStdString();
        for (const char* noise : kNoise)
            EXPECT_FALSE(session.output.contains(noise)) << session.output.toStdString();
        const QDir logs(session.logs);
        for (int i : session.ran) {
            ran.insert(i);
            const Example& e = list.at(i);
            const QString output = readText(logs.filePath(QString::number(i)));
            const QString statusText = readText(logs.filePath(QString::number(i) + ".status")).trimmed();
            const std::string shown = "docs/USAGE.md:" + std::to_string(e.line) + ": " + e.command.toStdString() +
                                      "\n--- output:\n" + output.toStdString();
            ASSERT_FALSE(statusText.isEmpty()) << shown << "\n--- the session:\n" << session.output.toStdString();
            EXPECT_EQ(statusText.toInt(), e.status) << shown;
            if (!e.text.isEmpty()) {
                EXPECT_TRUE(output.contains(e.text)) << shown;
            }
            for (const char* noise : kNoise)
                EXPECT_FALSE(output.contains(noise)) << shown;
        }
    }
    EXPECT_EQ(ran.size(), list.size()) << "an example of the guide ran in no session";
    // What the examples say they wrote is there, in the guide's folder of documents of the session
    // that ran them.
    for (const char* written :
         {"first.xml", "eq.xml", "flow.xml", "results/flow.xml", "results/flow.pdf", "results/occlusion.pdf",
          "results/screenshots/occlusion-1-guide.png", "results/screenshots/occlusion-1-result.png",
          "results/dualflow.pdf", "results/pca.pdf", "results/dualflow-own.pdf", "flow-copy.xml"})
        EXPECT_TRUE(std::any_of(sessions.begin(), sessions.end(), [written](const Session& s) {
            return QFile::exists(s.work + QStringLiteral("/pump-tests/") + written);
        })) << written;
}

// The parts of the guide: every example in exactly one part, in the guide's order, and before a
// part's own examples whatever earlier example made a document they name.
TEST(UsageGuide, EachPartRunsAfterTheExamplesItNeeds) {
    auto example = [](const char* command, int status = 0) { return Example{QString::fromLatin1(command), 0, status, {}}; };
    const QList<Example> list = {
        example("mkdir -p ~/docs && cd ~/docs"),
        example("orvex new --type 100 -o flow.xml"),
        example("orvex new --type 200 -o=other.xml"),
        example("orvex run flow.xml --ports 3 --channels 3:1=1 --out results"),
        example("touch empty.xml"),
        example("orvex run other.xml --ports 3 --channels 3:1=1", 1),
        example("sed -i 's|a|b|' other.xml"),
        example("orvex run empty.xml --ports 3 --channels 3:1=1", 6),
        example("orvex save results/flow.xml -o copy.xml"),
        example("orvex run other.xml --ports 3 --channels 3:1=1"),
    };
    const QList<Part> parts = partsOf(list, 3);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts.at(0).examples, (QList<int>{0, 1, 2, 3}));
    EXPECT_TRUE(parts.at(0).setup.isEmpty());
    EXPECT_EQ(parts.at(1).examples, (QList<int>{4, 5, 6, 7}));
    EXPECT_EQ(parts.at(1).setup, (QList<int>{0, 2}));
    EXPECT_EQ(parts.at(2).examples, (QList<int>{8, 9}));
    EXPECT_EQ(parts.at(2).setup, (QList<int>{0, 1, 2, 3, 6}));
}

// The guide read from top to bottom: a document that a command of it runs, in a block that is
// run or in one only shown, is made (-o, touch) by a command before it, unless the guide shows
// the run failing on a missing document (exit status 6).
TEST(UsageGuide, EveryDocumentACommandRunsIsMadeBeforeIt) {
    const QString guide = guideText();
    ASSERT_FALSE(guide.isEmpty());
    static const QRegularExpression made(QStringLiteral("(?:-o[ =]|\\btouch )(\\S+)"));
    static const QRegularExpression run(QStringLiteral("\\borvex run (\\S+)"));
    static const QRegularExpression missing(QStringLiteral("^# exit status 6\\b"));
    QSet<QString> documents;
    const QStringList lines = guide.split('\n');
    bool inBlock = false;
    bool ofCommands = false; // a block of commands (```sh, or ``` shown only), not of a file's text
    int runs = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString t = lines.at(i).trimmed();
        if (t.startsWith(QLatin1String("```"))) {
            inBlock = !inBlock;
            ofCommands = inBlock && (t == QLatin1String("```") || t == QLatin1String("```sh"));
            continue;
        }
        if (!ofCommands || t.startsWith('#')) continue;
        // A line may make its document before it runs it (`sh -c 'orvex new ... -o d.xml && orvex
        // run d.xml ...'`).
        const auto m = run.match(t);
        for (auto it = made.globalMatch(t); it.hasNext();) {
            const auto d = it.next();
            if (m.hasMatch() && d.capturedStart() < m.capturedStart()) documents.insert(d.captured(1));
        }
        if (m.hasMatch()) {
            ++runs;
            const bool meantMissing =
                i + 1 < lines.size() && missing.match(lines.at(i + 1).trimmed()).hasMatch();
            EXPECT_TRUE(meantMissing || documents.contains(m.captured(1)))
                << "docs/USAGE.md:" << i + 1 << ": " << t.toStdString() << "\nruns "
                << m.captured(1).toStdString() << ", which no command before it makes";
        }
        for (auto it = made.globalMatch(t); it.hasNext();)
            documents.insert(it.next().captured(1));
    }
    EXPECT_GE(runs, 10) << "the guide runs too few documents to be the guide";
}

// The help as the program prints it without a display: the program's (no topic) or a command's.
QString help(const QString& topic) {
    const auto run = orvex::test::runHostProgram(topic.isEmpty() ? QStringList{"help"} : QStringList{"help", topic},
                                                 {}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    return run.status == 0 ? run.out : QString();
}

// The lines of a help's section: from its heading to the next empty line.
QStringList section(const QString& text, const QString& heading) {
    QStringList lines;
    bool in = false;
    for (const QString& line : text.split('\n')) {
        if (!in) {
            in = line.startsWith(heading);
            continue;
        }
        if (line.trimmed().isEmpty()) break;
        lines << line;
    }
    return lines;
}

TEST(UsageGuide, TheHelpOfTheProgramAndOfEachCommandAgreesWithTheGuide) {
    const QString guide = guideText();
    ASSERT_FALSE(guide.isEmpty());
    QStringList commands;
    for (const Example& e : examples(guide))
        commands << e.command;
    static const QRegularExpression option("(?<![\\w-])(--[a-z][a-z-]*)");
    static const QRegularExpression numbered("^ +(\\d+)  (.+)$");
    for (const QString topic : {"", "tests", "new", "save", "run", "print", "window", "help", "version"}) {
        const QString text = help(topic);
        ASSERT_FALSE(text.isEmpty()) << "orvex help " << topic.toStdString();
        const std::string where = "orvex help " + topic.toStdString();
        // Its examples are the guide's, which the other test runs.
        for (const QString& line : section(text, "Examples:"))
            EXPECT_TRUE(commands.contains(line.trimmed()))
                << where << ": the example \"" << line.trimmed().toStdString() << "\" is not in the guide";
        // Its options are explained in the guide.
        for (auto it = option.globalMatch(text); it.hasNext();) {
            const QString name = it.next().captured(1);
            EXPECT_TRUE(guide.contains(QRegularExpression("(?<![\\w-])" + name + "(?![\\w-])")))
                << where << ": the option " << name.toStdString() << " is not in the guide";
        }
        // The one table of exit statuses, row by row the guide's.
        const QStringList statuses = section(text, "Exit status");
        EXPECT_EQ(statuses.size(), static_cast<qsizetype>(std::size(orvex::app::kExitStatuses))) << where;
        for (const QString& line : statuses) {
            const auto m = numbered.match(line);
            ASSERT_TRUE(m.hasMatch()) << where << ": " << line.toStdString();
            EXPECT_TRUE(guide.contains(QStringLiteral("| %1 | %2 |").arg(m.captured(1), m.captured(2))))
                << where << ": the exit status line \"" << line.toStdString() << "\" is not in the guide's table";
        }
    }
    // The type codes and their names.
    for (const QString& line : section(help(""), "Test types")) {
        const auto m = numbered.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        EXPECT_TRUE(guide.contains(QStringLiteral("| %1 | %2 |").arg(m.captured(1), m.captured(2)))) << line.toStdString();
    }
}

// The statuses a result is stored with, as the guide gives them to a script that reads the
// document: each stored code with the word the output and the window show for it, and no other
// code in the sentence.
TEST(UsageGuide, TheStoredStatusesOfAResultAreTheGuides) {
    const QString guide = guideText();
    ASSERT_FALSE(guide.isEmpty());
    static const QRegularExpression sentence(QStringLiteral("The test's `Status` is its judgement: ([^.]*)\\."));
    const auto m = sentence.match(QString(guide).replace('\n', ' '));
    ASSERT_TRUE(m.hasMatch()) << "the guide no longer says what a stored result's Status holds";
    const QString said = m.captured(1);
    namespace rs = orvex::resultstatus;
    const struct {
        long code;
        const char* word;
    } stored[] = {{rs::kNotJudged, "not run"},  {rs::kPassed, "Passed"},          {rs::kFailed, "Failed"},
                  {rs::kAborted, "Aborted"},    {rs::kInconclusive, "Not judged"}};
    QSet<QString> codes;
    for (const auto& s : stored) {
        codes.insert(QString::number(s.code));
        EXPECT_TRUE(said.contains(QStringLiteral("%1 %2").arg(s.code).arg(QLatin1String(s.word))))
            << "the guide does not give status " << s.code << " as \"" << s.word << "\": " << said.toStdString();
    }
    static const QRegularExpression code(QStringLiteral("(?<![\\w.])(\\d+) [A-Za-z]"));
    for (auto it = code.globalMatch(said); it.hasNext();) {
        const QString c = it.next().captured(1);
        EXPECT_TRUE(codes.contains(c)) << "the guide names a status " << c.toStdString() << " no result is stored with";
    }
}

// `orvex help run` names, where it says how a run ends, every status of a run whose tests all ran
// to their end, as its table does.
TEST(UsageGuide, TheRunHelpNamesEveryStatusOfARunThatRanToItsEnd) {
    const QString text = help("run");
    ASSERT_FALSE(text.isEmpty());
    const QString body = text.left(text.indexOf(QLatin1String("\nOptions:"))).replace('\n', ' ');
    for (const auto& s : orvex::app::kExitStatuses) {
        if (!QString::fromLatin1(s.meaning).contains(QLatin1String("ran to its end"))) continue;
        EXPECT_TRUE(body.contains(QRegularExpression(QStringLiteral("\\b%1 when\\b").arg(s.status))))
            << "orvex help run does not say when a run ends with " << s.status << ":\n" << body.toStdString();
    }
}

} // namespace
