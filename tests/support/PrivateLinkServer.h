#pragma once

#include <QString>

// A link server of this test alone: a bus name of its own (ORVEX_LINK_BUS_NAME) whose
// activation file hands the server this test's registry file, time scale and runtime folder, so
// that it finds the simulator's ports and traces where the test listens. The server is ended
// with the fixture.
class PrivateLinkServer {
public:
    explicit PrivateLinkServer(double timeScale);
    ~PrivateLinkServer();
    PrivateLinkServer(const PrivateLinkServer&) = delete;
    PrivateLinkServer& operator=(const PrivateLinkServer&) = delete;

    const QString& busName() const { return m_busName; }
    // The server's process id; 0 when it does not run.
    qint64 serverPid() const;

private:
    QString m_busName;
    QString m_serviceFile;
    QByteArray m_savedBusName;
};
