#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace orvex::sim {

// The simulator's control channel: a local socket that takes one command a line and answers
// each with one reply ("OK ..." or "ERR ..."; some replies carry further lines, announced by a
// count on the first).
class ControlServer : public QObject {
    Q_OBJECT
public:
    // Answers one command line; sets `quit` when the simulator is to end after the reply.
    using Handler = std::function<QString(const QString& line, bool* quit)>;

    ControlServer(Handler handler, QObject* parent = nullptr);
    ~ControlServer() override;

    bool listen(const QString& name, QString* error);
    QString fullServerName() const;

signals:
    void quitRequested();

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);

    Handler m_handler;
    QLocalServer* m_server;
};

} // namespace orvex::sim
