// tracewin: shows the trace lines that the system's programs send while it runs.
#include "common/program/StandardOptions.h"
#include "platform/trace/TraceTransport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>
#include <csignal>

namespace {
// volatile sig_atomic_t is a type that a signal handler may write while the main loop reads it, so
// the handler does no more than set it.
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString path = orvex::TraceTransport::socketPath();
    const QString usage = QStringLiteral(
                              "usage: tracewin [--help | --version]\n"
                              "Shows, one a line with the time it came, what the system's programs trace "
                              "while they run\n(the link server, the instrument library, the plug-in, "
                              "orvex), until Ctrl+C. It listens at\n  %1\n")
                              .arg(path);
    // mid(1) drops the program's own name, which would otherwise be refused as an unknown
    // argument.
    if (const auto status = orvex::StandardOptions::answerWithoutArguments(
            QStringLiteral("tracewin"), app.arguments().mid(1), usage, out, err))
        return *status;
    orvex::TraceListener listener;
    if (!listener.listen(path)) {
        err << "tracewin: cannot listen at " << path << "\n";
        return 1;
    }
    // Notices go to the error output, so that from here on the standard output carries trace lines
    // alone and can be piped or saved.
    err << "tracewin: listening at " << path << " (Ctrl+C ends)\n";
    err.flush();
    while (!stopRequested) {
        QByteArray line;
        // A call that brings no line goes back to the loop's condition, where a stop request is
        // seen.
        if (!listener.receive(line, 200))
            continue;
        QString text = orvex::TraceTransport::fromAnsi(line);
        // Keeps one entry to a line: "a\r\nb" is shown as "a | b".
        text.replace(QLatin1String("\r\n"), QLatin1String(" | "));
        out << QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")) << "  " << text << "\n";
        // Flushed after each entry, so that a pipe or file gets it at once and not when the buffer
        // fills.
        out.flush();
    }
    return 0;
}
