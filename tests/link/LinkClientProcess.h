#pragma once

#include "LinkServerFixture.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// A client process (link_test_client) running the given steps against a test's link server.
class LinkClientProcess {
public:
    LinkClientProcess(const LinkServerFixture& server, const QStringList& steps);
    ~LinkClientProcess();

    // Waits for an output line that starts with `prefix` and returns it; empty after `ms`.
    QString waitFor(const QString& prefix, int ms = 20000);
    void kill();
    void finish();
    const QStringList& lines() const { return m_lines; }

private:
    void readLines();
    QProcess m_process;
    QStringList m_lines;
    int m_seen = 0;
};
