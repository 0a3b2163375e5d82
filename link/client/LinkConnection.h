#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <cstdint>

namespace OrvexQueloLink {

// How the proxies reach the link server: calls on the session bus. A call that fails (the
// server cannot be started, has gone, or does not know the object) raises the runtime's error
// 462, as a remote call to a vanished server does; the caller's guard traps it.
class LinkConnection {
public:
    static constexpr long kServerUnavailable = 462;
    // How long a call to the well-known name may take when the bus has to start the server.
    static constexpr int kStartTimeoutMs = 60000;
    // The bus's time-out of a call that names none, and how much longer a pumping call waits.
    static constexpr int kBusDefaultTimeoutMs = 25000;
    static constexpr int kBusTimeoutMarginMs = 5000;
    // The longest a call of a running test waits for its reply: a server that does not answer
    // (held still) keeps it waiting that long.
    static constexpr int kLongestCallMs = kBusDefaultTimeoutMs + kBusTimeoutMarginMs;

    // No call waits for its reply past `monotonicMs` (on monotonicMs()'s clock): one sent before
    // it is given the time left, and one due after it a millisecond, after which it fails as a
    // call without reply does. A stop the user asked for then ends in the time it said even when
    // the link server does not answer, where every call would wait out the bus's whole time-out.
    // An end set before that comes sooner stays. Safe to call from a signal handler.
    static void endCallsBy(int64_t monotonicMs);
    // Calls wait as long as they ask again (a new server is asked in place of one that has gone).
    static void liftCallsEnd();
    // The monotonic clock in milliseconds (safe in a signal handler).
    static int64_t monotonicMs();

    static QDBusConnection bus();

    // A call to the well-known name (starts the server when none runs). `replier` receives the
    // unique name of the server that answered: the proxies it hands out talk to that one only.
    // The bus may take `timeoutMs` to start a server and bring its answer.
    static QDBusMessage callServer(const char* path, const char* interface, const char* method,
                                   const QVariantList& args, QString* replier = nullptr,
                                   int timeoutMs = kStartTimeoutMs);

    // A call on one server's object. With `pumping` the caller's event loop keeps running until
    // the reply comes (calls that wait on the analyzer); otherwise the call blocks briefly.
    static QDBusMessage call(const QString& server, const QString& path, const char* interface,
                             const char* method, const QVariantList& args, bool pumping = false,
                             int timeoutMs = -1);
    // A call sent without waiting for its reply. Calls sent one after the other leave together
    // and the server takes them together: one round trip for all of them, whatever objects they
    // go to, as long as the replies are waited for only once every call has been sent (replyOf()).
    static QDBusPendingCall send(const QString& server, const QString& path, const char* interface,
                                 const char* method, const QVariantList& args, int timeoutMs = -1);
    static QDBusPendingCall sendPropertyGet(const QString& server, const QString& path, const char* interface,
                                            const char* name);
    // The reply of a sent call, once it has come (blocks like a call without `pumping`).
    static QDBusMessage replyOf(QDBusPendingCall& pending);
    // The value of a property read sent with sendPropertyGet; raises as `property` does.
    static QVariant propertyOf(QDBusPendingCall& pending);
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

    // The calls this process has sent to the link server, in all or of one member (a property's
    // read as "Get Port", its write as "Set Port"): what a change costs in round trips, and the
    // tests that hold a run to the calls it needs, read them here.
    static int64_t callsSent();
    static int64_t callsSent(const QString& member);
};

} // namespace OrvexQueloLink
