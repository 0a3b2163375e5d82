#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace OrvexQueloLink {

// How the proxies reach the link server: calls on the session bus. A call that fails (the
// server cannot be started, has gone, or does not know the object) raises the runtime's error
// 462, as a remote call to a vanished server does; the caller's guard traps it.
class LinkConnection {
public:
    static constexpr long kServerUnavailable = 462;

    static QDBusConnection bus();

    // A call to the well-known name (starts the server when none runs). `replier` receives the
    // unique name of the server that answered: the proxies it hands out talk to that one only.
    static QDBusMessage callServer(const char* path, const char* interface, const char* method,
                                   const QVariantList& args, QString* replier = nullptr);

    // A call on one server's object. With `pumping` the caller's event loop keeps running until
    // the reply comes (calls that wait on the analyzer); otherwise the call blocks briefly.
    static QDBusMessage call(const QString& server, const QString& path, const char* interface,
                             const char* method, const QVariantList& args, bool pumping = false,
                             int timeoutMs = -1);
    // The same method called once for each argument list, in one round trip: every call goes out
    // before the first reply is read, so the server takes them together instead of waking twice
    // for each. Blocks like a call without `pumping`. The replies come back in the order of the
    // calls, failed ones included: the caller decides what a failure costs the others.
    static QList<QDBusMessage> callEach(const QString& server, const QString& path, const char* interface,
                                        const char* method, const QList<QVariantList>& argsEach,
                                        int timeoutMs = -1);
    // Raises the error a failed reply stands for (as `call` does).
    [[noreturn]] static void raiseFailure(const QDBusMessage& reply);
    static bool succeeded(const QDBusMessage& reply) { return reply.type() == QDBusMessage::ReplyMessage; }
    // A call whose answer nobody waits for.
    static void post(const QString& server, const QString& path, const char* interface, const char* method,
                     const QVariantList& args);

    static QVariant property(const QString& server, const QString& path, const char* interface,
                             const char* name);
    static void setProperty(const QString& server, const QString& path, const char* interface,
                            const char* name, const QVariant& value);

    // The first argument of a reply.
    static QVariant first(const QDBusMessage& reply);
};

} // namespace OrvexQueloLink
