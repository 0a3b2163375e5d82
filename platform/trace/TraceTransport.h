#pragma once

#include <QByteArray>
#include <QString>

namespace orvex {

// The channel to the trace viewer: a local datagram socket named
// "vbAcceleratorVBTRACER_TRACEWIN" in the user's runtime folder ($XDG_RUNTIME_DIR, else the
// temporary folder). A viewer binds it; tracing processes send one datagram per line.
class TraceTransport {
public:
    static QString socketPath();

    // Whether a viewer is listening now.
    static bool viewerPresent();
    // Sends one line; waits at most `timeoutMs` for the viewer to take it. Never fails toward
    // the caller: a line the viewer does not take is lost.
    static void send(const QByteArray& line, int timeoutMs = 5000);

    // The Windows-1252 bytes of a text (characters outside it become '?').
    static QByteArray toAnsi(const QString& text);
    static QString fromAnsi(const QByteArray& bytes);
};

// The viewer's side: binds the socket and hands out what arrives.
class TraceListener {
public:
    TraceListener();
    ~TraceListener();
    bool listen(const QString& path = TraceTransport::socketPath());
    // Waits up to timeoutMs for one datagram; empty result and false on time-out.
    bool receive(QByteArray& line, int timeoutMs);
    void close();

private:
    int m_fd = -1;
    QString m_path;
};

} // namespace orvex
