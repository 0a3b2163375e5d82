// The lab user's guide (docs/USAGE.md) against the program. Its examples, the ```sh blocks, run
// in order in one shell of a session with two simulated analyzers (demo/session.sh, as
// `./run shell --sim` opens it; an example's own `./run shell` is such a session too) without a
// display, starting in a fresh folder that is its home folder (the guide's own folder of
// documents is made there), and each ends as the guide says: exit status 0,
// or the status and the text of the comment line "# exit status N: TEXT" after it. A document a
// command of the guide runs, in any of its blocks, is made by an example before it. The help of
// the program and of each command agrees with the guide: its examples are the guide's (so they
// run too), its options and its exit statuses are in the guide.
#include "orvex/ExitStatus.h"
#include "tests/support/CoreAppEnvironment.h"
#include "tests/support/HostProgram.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

struct Session {
    int status = -1;
    QString output;
};

// Runs the guide's examples in a session of the build: each command's output and exit status
// into `logs` (N and N.status), the commands working in `work`.
Session runExamples(const QList<Example>& list, const QString& work, const QString& logs) {
    // A fresh home: the guide's ~ and its folder of documents.
    QString script = QStringLiteral("export HOME=\"$1\"\ncd \"$1\" || exit 1\n");
    // `./run shell` (or the guide's ~/quelo4/run shell) opens a session of the demo's build, which
    // it builds first: here a session of the test's build, as `./run shell` opens it once built.
    static const QRegularExpression shell(QStringLiteral("^(\\./|~/quelo4/)run shell\\b"));
    for (int i = 0; i < list.size(); ++i) {
        QString command = list.at(i).command;
        command.replace(shell,
                        QStringLiteral("bash \"$ORVEX_SOURCE_DIR/demo/session.sh\" \"$ORVEX_BUILD_DIR\""));
        // Nothing to read: a session without a command (an interactive shell) ends at once.
        script += QStringLiteral("{ %1\n} < /dev/null > \"$2/%2\" 2>&1; echo $? > \"$2/%2.status\"\n")
                      .arg(command)
                      .arg(i);
    }
    QFile file(logs + "/examples.sh");
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(script.toUtf8());
    file.close();

    QProcess p;
    orvex::test::startLabSession(p, {"--sim", "2", "bash", file.fileName(), work, logs});
    Session s;
    if (!p.waitForFinished(800000)) {
        p.kill();
        p.waitForFinished(10000);
        s.output = "the session did not end in time\n";
    } else {
        s.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    s.output += QString::fromUtf8(p.readAll());
    return s;
}

// What a session and a command must not print: the bus daemon's start-up lines and Qt's notice
// of a missing runtime folder.
const char* const kNoise[] = {"Failed to set fd limit", "Activating service", "Successfully activated service",
                              "XDG_RUNTIME_DIR"};

TEST(UsageGuide, EveryExampleRunsAgainstTheSimulatorAndEndsAsTheGuideSays) {
    const QString guide = guideText();
    ASSERT_FALSE(guide.isEmpty()) << "docs/USAGE.md cannot be read";
    const QList<Example> list = examples(guide);
    ASSERT_GE(list.size(), 10) << "the guide has too few examples to be the guide";
    QTemporaryDir work, logs;
    const Session session = runExamples(list, work.path(), logs.path());
    ASSERT_EQ(session.status, 0) << session.output.toStdString();
    for (const char* noise : kNoise)
        EXPECT_FALSE(session.output.contains(noise)) << session.output.toStdString();
    for (int i = 0; i < list.size(); ++i) {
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
    // What the examples say they wrote is there, in the guide's folder of documents.
    for (const char* written :
         {"first.xml", "eq.xml", "flow.xml", "results/flow.xml", "results/flow.pdf", "results/occlusion.pdf",
          "results/screenshots/occlusion-1-guide.png", "results/screenshots/occlusion-1-result.png",
          "results/dualflow.pdf", "results/pca.pdf", "results/dualflow-own.pdf", "flow-copy.xml"})
        EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("pump-tests/") + written))) << written;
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
        if (const auto m = run.match(t); m.hasMatch()) {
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

} // namespace
