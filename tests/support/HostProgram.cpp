#include "tests/support/HostProgram.h"

#include "tests/support/ChildProcess.h"

#include <QFile>
#include <QProcess>

namespace orvex::test {

ProgramRun runHostProgram(const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert(environment);
    p.setProcessEnvironment(env);
    endWithThisProcess(p);
    p.start(qEnvironmentVariable("ORVEX_BUILD_DIR") + "/bin/orvex", arguments);
    ProgramRun run;
    if (!p.waitForFinished(600000)) {
        p.kill();
        p.waitForFinished(10000);
        run.err = "the program did not end in time\n";
    } else {
        run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err += QString::fromUtf8(p.readAllStandardError());
    return run;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace orvex::test
