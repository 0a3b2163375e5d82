#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>

namespace orvex::test {

// How a run of the host program ended: its exit status (-1 when it crashed or did not end) and
// what it wrote.
struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};

// The host program of this build (bin/orvex) as a process of the test's: offscreen, with
// `environment` added to the test's own and the names of `unset` removed from it (QT_QPA_PLATFORM
// among them: no platform named), its output kept as it comes.
class HostProgram {
public:
    explicit HostProgram(const QStringList& arguments, const QProcessEnvironment& environment = {},
                         const QStringList& unset = {});
    // How it is started: under a launcher (`timeout 3600` runs `timeout 3600 orvex ...`, and the
    // launcher is the process pid() and signal() name), and as the leader of a process group of
    // its own, as a shell starts a job.
    struct Launch {
        QStringList launcher;
        bool ownProcessGroup = false;
    };
    HostProgram(const QStringList& arguments, const QProcessEnvironment& environment, const Launch& launch);

    static QString path();
    qint64 pid() const { return m_process.processId(); }
    // Sends the signal to the program (alone, not its process group).
    void signal(int signalNumber);
    // Waits (blocking: the program is another process) until its output (or its error output)
    // holds the text; false when it ended or the time ran out first.
    bool waitForOutput(const QString& text, int ms);
    bool waitForOutput(const QRegularExpression& pattern, int ms);
    bool waitForErrorOutput(const QString& text, int ms);
    // The output so far.
    const QString& output() const { return m_out; }
    // Waits for the end; a program that does not end within `ms` is killed (status -1).
    ProgramRun finish(int ms = 600000);

private:
    void start(const QStringList& arguments, const QProcessEnvironment& environment, const QStringList& unset,
               const Launch& launch);
    bool waitFor(const std::function<bool()>& found, int ms);

    QProcess m_process;
    QString m_out;
    QString m_err;
};

// Runs the host program to its end; one that does not end within ten minutes is killed.
ProgramRun runHostProgram(const QStringList& arguments, const QProcessEnvironment& environment = {},
                          const QStringList& unset = {});

// A lab session of this build (demo/session.sh BUILD ARGUMENTS..., as `./run shell` opens it
// once built) started as a process of the test's: the user's session without a display or a
// platform named, no COM port map of the user's, the simulator's clock at 60; its output and
// error output merged. `ownProcessGroup`: it leads a process group, as a terminal's foreground
// job does.
void startLabSession(QProcess& session, const QStringList& arguments, bool ownProcessGroup = false);

// The exit status of `orvex run` whose every test ran to its end, by the judgements it printed:
// 1 when one of them is Failed, else 0.
int statusOfAnEndedRun(const QString& output);

// The bytes of a file, none when it cannot be read.
QByteArray fileBytes(const QString& path);
// Writes the bytes to a file anew; false when it cannot be written.
bool writeFileBytes(const QString& path, const QByteArray& bytes);

} // namespace orvex::test
