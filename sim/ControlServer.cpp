/*
 * Feeds each complete line a client sends to the handler and writes the reply back on the same
 * socket. Clients come in through newConnection and may send further commands until they
 * disconnect; a command that sets quit has its reply pushed out before quitRequested is emitted.
 */
#include "sim/ControlServer.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace orvex::sim {

ControlServer::ControlServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_server(new QLocalServer(this)) {
    connect(m_server, &QLocalServer::newConnection, this, &ControlServer::onNewConnection);
}

ControlServer::~ControlServer() = default;

bool ControlServer::listen(const QString& name, QString* error) {
    // Only this user may drive the simulator.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // On Unix a socket file left behind by a crashed run would make listen() fail, so it is
    // cleared first.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        if (error) *error = m_server->errorString();
        return false;
    }
    return true;
}

QString ControlServer::fullServerName() const {
    return m_server->fullServerName();
}

void ControlServer::onNewConnection() {
    // One signal may stand for several waiting clients, so take them until none is left.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void ControlServer::onReadyRead(QLocalSocket* socket) {
    bool quit = false;
    // A partial line stays buffered until a later readyRead completes it.
    while (socket->canReadLine()) {
        const QString line = QString::fromUtf8(socket->readLine()).trimmed();
        if (line.isEmpty()) continue;
        socket->write(m_handler(line, &quit).toUtf8() + '\n');
        // Lines queued behind a quitting command get no answer.
        if (quit) break;
    }
    // A line without its end this long is not a command.
    if (!quit && socket->bytesAvailable() > 4096) socket->readAll();
    if (quit) {
        socket->flush();
        socket->waitForBytesWritten(1000);
        emit quitRequested();
    }
}

} // namespace orvex::sim
