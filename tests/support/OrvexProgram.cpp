/*
 * Runs the host program as a child process and gathers what it prints. The constructor starts it,
 * and the waits share one polling loop that moves its output into two growing buffers. The end
 * joins those buffers with whatever is still unread, so text consumed by a wait is not lost from
 * the result. The rest builds port and channel arguments and reads back files and PDFs.
 */
#include "tests/support/OrvexProgram.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/HeadlessRun.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <csignal>

namespace orvex::test {

QString OrvexProgram::path() {
    return qEnvironmentVariable("ORVEX_BUILD_DIR") + "/bin/orvex";
}

OrvexProgram::OrvexProgram(const QStringList& arguments, double scale, const QStringList& environment) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVEX_TIME_SCALE", QString::number(scale));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Inserted last, so a setting here overrides the scale or platform above. Only the first =
    // splits: "A=b=c" sets A to "b=c".
    for (const QString& setting : environment)
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    m_process.setProcessEnvironment(env);
    endWithThisProcess(m_process);
    m_process.start(path(), arguments);
}

void OrvexProgram::signal(int signalNumber) {
    // A pid of 0 would make kill() signal the test's own process group.
    if (const qint64 p = pid(); p > 0) ::kill(static_cast<pid_t>(p), signalNumber);
}

bool OrvexProgram::waitFor(const std::function<bool()>& found, int ms) {
    QDeadlineTimer deadline(ms);
    while (!found() && !deadline.hasExpired()) {
        // A silent 200 ms also returns false, so only a process no longer running ends the loop
        // early. A slice is not cut to the deadline: 500 ms of silence takes about 600.
        if (!m_process.waitForReadyRead(200) && m_process.state() == QProcess::NotRunning) break;
        m_out += QString::fromUtf8(m_process.readAllStandardOutput());
        m_err += QString::fromUtf8(m_process.readAllStandardError());
    }
    return found();
}

bool OrvexProgram::waitForOutput(const QString& text, int ms) {
    return waitFor([&] { return m_out.contains(text); }, ms);
}

bool OrvexProgram::waitForOutput(const QRegularExpression& pattern, int ms) {
    return waitFor([&] { return m_out.contains(pattern); }, ms);
}

bool OrvexProgram::waitForErrorOutput(const QString& text, int ms) {
    return waitFor([&] { return m_err.contains(text); }, ms);
}

OrvexProgram::Finished OrvexProgram::finish(int ms) {
    Finished f;
    if (!m_process.waitForFinished(ms)) {
        m_process.kill();
        m_process.waitForFinished(10000);
        f.err = "the program did not end in time\n";
    } else {
        f.status = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    // The tail goes into the result only; output() does not gain it.
    f.out = m_out + QString::fromUtf8(m_process.readAllStandardOutput());
    f.err += m_err + QString::fromUtf8(m_process.readAllStandardError());
    return f;
}

OrvexProgram::Finished OrvexProgram::run(const QStringList& arguments, double scale,
                                         const QStringList& environment) {
    return OrvexProgram(arguments, scale, environment).finish();
}

QString OrvexProgram::channelList(const QList<int>& ports, int count) {
    QStringList parts;
    // Port 3, key 2 and test channel 1 give "3:2=1".
    for (const auto& c : HeadlessRun::channelsInOrder(ports, count))
        parts << QStringLiteral("%1:%2=%3").arg(c.comPort).arg(c.key).arg(c.testChannel);
    return parts.join(',');
}

QString OrvexProgram::portList(const QList<int>& ports) {
    QStringList parts;
    for (int p : ports)
        parts << QString::number(p);
    return parts.join(',');
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // An unreadable file and an empty one both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString pdfText(const QString& pdf) {
    const QString tool = QStandardPaths::findExecutable("pdftotext");
    if (tool.isEmpty()) return {};
    QProcess p;
    p.start(tool, {"-raw", pdf, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace orvex::test
