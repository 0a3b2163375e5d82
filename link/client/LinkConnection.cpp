#include "link/client/LinkConnection.h"

#include "common/Wait.h"
#include "link/client/LinkBus.h"
#include "platform/automation/RuntimeError.h"

#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace OrvexQueloLink {

namespace {
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

[[noreturn]] void fail(const QDBusMessage& reply) {
    const QString text = reply.type() == QDBusMessage::ErrorMessage
                             ? reply.errorName() + QStringLiteral(": ") + reply.errorMessage()
                             : QStringLiteral("no reply");
    orvex::raise(LinkConnection::kServerUnavailable,
                 QStringLiteral("The remote server machine does not exist or is unavailable (") + text +
                     QStringLiteral(")"));
}
} // namespace

QDBusConnection LinkConnection::bus() {
    return QDBusConnection::sessionBus();
}

QDBusMessage LinkConnection::callServer(const char* path, const char* interface, const char* method,
                                        const QVariantList& args, QString* replier) {
    QDBusMessage msg =
        QDBusMessage::createMethodCall(LinkBus::serviceName(), QString::fromLatin1(path),
                                       QString::fromLatin1(interface), QString::fromLatin1(method));
    msg.setArguments(args);
    // The bus starts the server for this call when none runs; that takes a moment.
    const QDBusMessage reply = bus().call(msg, QDBus::Block, 60000);
    if (reply.type() != QDBusMessage::ReplyMessage) fail(reply);
    if (replier) *replier = reply.service();
    return reply;
}

QDBusMessage LinkConnection::call(const QString& server, const QString& path, const char* interface,
                                  const char* method, const QVariantList& args, bool pumping, int timeoutMs) {
    QDBusMessage msg = QDBusMessage::createMethodCall(server, path, QString::fromLatin1(interface),
                                                      QString::fromLatin1(method));
    msg.setArguments(args);
    // Calls go to one server process only: never start a new one for an object of an old one.
    msg.setAutoStartService(false);
    QDBusMessage reply;
    if (pumping) {
        QDBusPendingCall pending = bus().asyncCall(msg, timeoutMs);
        QDBusPendingCallWatcher watcher(pending); // its reply event wakes the loop
        orvex::waitUntil([&] { return pending.isFinished(); }, -1);
        reply = pending.reply();
    } else {
        reply = bus().call(msg, QDBus::Block, timeoutMs);
    }
    if (reply.type() != QDBusMessage::ReplyMessage) fail(reply);
    return reply;
}

QList<QDBusMessage> LinkConnection::callEach(const QString& server, const QString& path, const char* interface,
                                             const char* method, const QList<QVariantList>& argsEach,
                                             int timeoutMs) {
    QList<QDBusPendingCall> pending;
    pending.reserve(argsEach.size());
    for (const QVariantList& args : argsEach) {
        QDBusMessage msg = QDBusMessage::createMethodCall(server, path, QString::fromLatin1(interface),
                                                          QString::fromLatin1(method));
        msg.setArguments(args);
        msg.setAutoStartService(false);
        pending.append(bus().asyncCall(msg, timeoutMs));
    }
    QList<QDBusMessage> replies;
    replies.reserve(pending.size());
    for (QDBusPendingCall& call : pending) {
        call.waitForFinished();
        replies.append(call.reply());
    }
    return replies;
}

void LinkConnection::raiseFailure(const QDBusMessage& reply) {
    fail(reply);
}

void LinkConnection::post(const QString& server, const QString& path, const char* interface,
                          const char* method, const QVariantList& args) {
    QDBusMessage msg = QDBusMessage::createMethodCall(server, path, QString::fromLatin1(interface),
                                                      QString::fromLatin1(method));
    msg.setArguments(args);
    msg.setAutoStartService(false);
    msg.setDelayedReply(false);
    bus().asyncCall(msg);
}

QVariant LinkConnection::property(const QString& server, const QString& path, const char* interface,
                                  const char* name) {
    const QDBusMessage reply =
        call(server, path, kProperties, "Get", {QString::fromLatin1(interface), QString::fromLatin1(name)});
    return qvariant_cast<QDBusVariant>(first(reply)).variant();
}

void LinkConnection::setProperty(const QString& server, const QString& path, const char* interface,
                                 const char* name, const QVariant& value) {
    call(server, path, kProperties, "Set",
         {QString::fromLatin1(interface), QString::fromLatin1(name),
          QVariant::fromValue(QDBusVariant(value))});
}

QVariant LinkConnection::first(const QDBusMessage& reply) {
    const QVariantList args = reply.arguments();
    if (args.isEmpty()) orvex::raise(kServerUnavailable, QStringLiteral("The link server gave no value"));
    return args.first();
}

} // namespace OrvexQueloLink
