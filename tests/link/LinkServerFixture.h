#pragma once

#include "platform/trace/TraceTransport.h"
#include "tests/support/PrivateLinkServer.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A link server of a test's own: a bus name no other test uses, a service file through which
// the test bus starts the server on first use, and the server's trace lines. The environment of
// this process points its proxies at that name; programs started with env() do the same.
class LinkServerFixture {
public:
    explicit LinkServerFixture(double timeScale = 1.0);
    ~LinkServerFixture();

    QString busName() const { return m_server->busName(); }
    QProcessEnvironment env() const;

    // The trace lines seen so far (without their TAB).
    const QStringList& traces() const { return m_traces; }
    // Collects trace lines until `line` has come (true) or `ms` have passed.
    bool waitForTrace(const QString& line, int ms = 5000);
    // Collects whatever comes within `ms`.
    void collectTraces(int ms);
    int countTrace(const QString& line) const { return static_cast<int>(m_traces.count(line)); }

    // The running server's process id (0: none owns the name).
    qint64 serverPid() const;
    // Waits until no process owns the name; false after `ms`.
    bool waitForServerGone(int ms) const;
    static QString serverProgram();

private:
    QTemporaryDir m_dir;
    double m_scale = 1.0;
    QByteArray m_savedRuntimeDir;
    orvex::TraceListener m_listener;
    // Made once the runtime folder is this test's, so the server traces into it.
    std::unique_ptr<PrivateLinkServer> m_server;
    QStringList m_traces;
};
