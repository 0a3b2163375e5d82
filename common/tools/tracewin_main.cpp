// tracewin: shows the trace lines that the system's programs send while it runs.
#include "platform/trace/TraceTransport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>
#include <csignal>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QTextStream out(stdout);
    QTextStream err(stderr);
    orvex::TraceListener listener;
    const QString path = orvex::TraceTransport::socketPath();
    if (!listener.listen(path)) {
        err << "tracewin: cannot listen at " << path << "\n";
        return 1;
    }
    err << "tracewin: listening at " << path << " (Ctrl+C ends)\n";
    err.flush();
    while (!stopRequested) {
        QByteArray line;
        if (!listener.receive(line, 200))
            continue;
        QString text = orvex::TraceTransport::fromAnsi(line);
        text.replace(QLatin1String("\r\n"), QLatin1String(" | "));
        out << QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")) << "  " << text << "\n";
        out.flush();
    }
    return 0;
}
