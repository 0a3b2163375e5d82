/*
 * Carries the calls of the proxies to the link server and turns their failures into the runtime's
 * error 462. callServer addresses the well-known name and may start a server; the other calls
 * address the unique name it reported and never start one. A call can block, keep the event loop
 * running, be sent now and read later through replyOf, or be posted without a reader. Two pieces
 * of state are shared by the whole process: the moment after which no call waits, applied by
 * boundedTimeout, and the count of calls by member.
 */
#include "link/client/LinkConnection.h"

#include "common/Wait.h"
#include "link/client/LinkBus.h"
#include "platform/automation/RuntimeError.h"

#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <map>
#include <mutex>

namespace OrvexQueloLink {

namespace {
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr int kBusDefaultTimeoutMs = LinkConnection::kBusDefaultTimeoutMs;
constexpr int kBusTimeoutMarginMs = LinkConnection::kBusTimeoutMarginMs;

// The moment after which no call waits (monotonicMs()); none while negative. Lock-free: a signal
// handler sets it.
std::atomic<int64_t> g_callsEndBy{-1};
// A signal handler may use an atomic only when it is lock-free, since a hidden lock could be held
// by the very thread the signal interrupted. The build stops where this does not hold.
static_assert(std::atomic<int64_t>::is_always_lock_free);

// The time-out a call is given: its own (the bus's when it names none), no longer than what is
// left before the calls' end, and a millisecond once that has come.
int boundedTimeout(int timeoutMs) {
    const int64_t endBy = g_callsEndBy.load();
    // Without an end the value passes unchanged, and a negative one still means the bus's default.
    if (endBy < 0) return timeoutMs;
    const int own = timeoutMs < 0 ? kBusDefaultTimeoutMs : timeoutMs;
    // With the end at 100000 and the clock at 97000, a call without its own time-out gets 3000 ms;
    // at 101000 it gets 1. The lower bound matters because a negative number would be read as the
    // default time-out.
    return static_cast<int>(std::clamp<int64_t>(endBy - LinkConnection::monotonicMs(), 1, own));
}

// Each kind of failure raises the same error number, so only the text in brackets tells an error
// sent over the bus from a missing reply.
[[noreturn]] void fail(const QDBusMessage& reply) {
    const QString text = reply.type() == QDBusMessage::ErrorMessage
                             ? reply.errorName() + QStringLiteral(": ") + reply.errorMessage()
                             : QStringLiteral("no reply");
    orvex::raise(LinkConnection::kServerUnavailable,
                 QStringLiteral("The remote server machine does not exist or is unavailable (") + text +
                     QStringLiteral(")"));
}
// The calls sent, by member (see callsSent).
struct SentCalls {
    // Guards both the map and the total, which therefore always agree.
    std::mutex lock;
    std::map<QString, int64_t> byMember;
    int64_t all = 0;
};
SentCalls& sentCalls() {
    static SentCalls calls;
    return calls;
}
void countCall(const char* method, const QVariantList& args) {
    QString member = QString::fromLatin1(method);
    // Property access goes through the general Get and Set, whose second argument is the property
    // name. Adding it keeps properties apart: reading Port counts as "Get Port".
    if ((member == QLatin1String("Get") || member == QLatin1String("Set")) && args.size() >= 2)
        member += QLatin1Char(' ') + args.at(1).toString();
    SentCalls& calls = sentCalls();
    const std::lock_guard<std::mutex> hold(calls.lock);
    ++calls.byMember[member];
    ++calls.all;
}
} // namespace

void LinkConnection::endCallsBy(int64_t monotonicMs) {
    // Negative values mean "no end", so an earlier moment is raised to 0, which is already past.
    monotonicMs = std::max<int64_t>(monotonicMs, 0);
    int64_t endBy = g_callsEndBy.load();
    // Only an earlier end replaces the stored one: with 5000 stored, 8000 changes nothing and 3000
    // is taken. When the exchange fails, endBy is loaded with the current value and the comparison
    // is made again, so the earliest of several concurrent requests wins.
    while ((endBy < 0 || monotonicMs < endBy) && !g_callsEndBy.compare_exchange_weak(endBy, monotonicMs)) {
    }
}

void LinkConnection::liftCallsEnd() {
    g_callsEndBy.store(-1);
}

// This clock does not jump when the system time is set, so an end computed from it stays right. 12
// s and 345678901 ns give 12345.
int64_t LinkConnection::monotonicMs() {
    struct timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int64_t LinkConnection::callsSent() {
    SentCalls& calls = sentCalls();
    const std::lock_guard<std::mutex> hold(calls.lock);
    return calls.all;
}

int64_t LinkConnection::callsSent(const QString& member) {
    SentCalls& calls = sentCalls();
    const std::lock_guard<std::mutex> hold(calls.lock);
    // Uses find, so that asking for a member never called answers 0 without adding an entry.
    const auto it = calls.byMember.find(member);
    return it == calls.byMember.end() ? 0 : it->second;
}

// Qt hands out one shared connection for the process, so calls made through it leave in the order
// they are sent.
QDBusConnection LinkConnection::bus() {
    return QDBusConnection::sessionBus();
}

QDBusMessage LinkConnection::callServer(const char* path, const char* interface, const char* method,
                                        const QVariantList& args, QString* replier, int timeoutMs) {
    QDBusMessage msg =
        QDBusMessage::createMethodCall(LinkBus::serviceName(), QString::fromLatin1(path),
                                       QString::fromLatin1(interface), QString::fromLatin1(method));
    msg.setArguments(args);
    // Counted before sending, so calls that fail are in the count too.
    countCall(method, args);
    // The bus starts the server for this call when none runs; that takes a moment.
    const QDBusMessage reply = bus().call(msg, QDBus::Block, boundedTimeout(timeoutMs));
    if (reply.type() != QDBusMessage::ReplyMessage) fail(reply);
    // The sender of the reply is the server's unique name, not the well-known one that was called.
    // It is written only on success; after a failure `replier` is untouched.
    if (replier) *replier = reply.service();
    return reply;
}

QDBusMessage LinkConnection::call(const QString& server, const QString& path, const char* interface,
                                  const char* method, const QVariantList& args, bool pumping, int timeoutMs) {
    QDBusMessage msg = QDBusMessage::createMethodCall(server, path, QString::fromLatin1(interface),
                                                      QString::fromLatin1(method));
    msg.setArguments(args);
    countCall(method, args);
    // Calls go to one server process only: never start a new one for an object of an old one.
    msg.setAutoStartService(false);
    QDBusMessage reply;
    // May still be negative here when no end is set, which is why the pumping wait below puts in
    // the default itself.
    timeoutMs = boundedTimeout(timeoutMs);
    // While the loop runs, slots may make further calls through this class. Each call has its own
    // message and pending reply, so they do not mix.
    if (pumping) {
        QDBusPendingCall pending = bus().asyncCall(msg, timeoutMs);
        QDBusPendingCallWatcher watcher(pending); // its reply event wakes the loop
        // Bounded (beyond the bus's own time-out, which ends the call with an error first), so
        // that the wait looks only when something came instead of polling the whole time.
        orvex::waitUntilReal([&] { return pending.isFinished(); },
                             (timeoutMs < 0 ? kBusDefaultTimeoutMs : timeoutMs) + kBusTimeoutMarginMs);
        // If the wait ran out before the call finished, this is an invalid message, which the
        // check below reports as "no reply".
        reply = pending.reply();
    } else {
        reply = bus().call(msg, QDBus::Block, timeoutMs);
    }
    if (reply.type() != QDBusMessage::ReplyMessage) fail(reply);
    return reply;
}

// Does not raise: an error shows only in the reply, so whoever takes it has to check with
// succeeded or use propertyOf.
QDBusPendingCall LinkConnection::send(const QString& server, const QString& path, const char* interface,
                                      const char* method, const QVariantList& args, int timeoutMs) {
    QDBusMessage msg = QDBusMessage::createMethodCall(server, path, QString::fromLatin1(interface),
                                                      QString::fromLatin1(method));
    msg.setArguments(args);
    msg.setAutoStartService(false);
    countCall(method, args);
    return bus().asyncCall(msg, boundedTimeout(timeoutMs));
}

QDBusPendingCall LinkConnection::sendPropertyGet(const QString& server, const QString& path,
                                                 const char* interface, const char* name) {
    return send(server, path, kProperties, "Get", {QString::fromLatin1(interface), QString::fromLatin1(name)});
}

QDBusMessage LinkConnection::replyOf(QDBusPendingCall& pending) {
    // Blocks without running the event loop. The time-out has been running since the call was
    // sent, so replies taken one after another do not add up their waits.
    pending.waitForFinished();
    return pending.reply();
}

QVariant LinkConnection::propertyOf(QDBusPendingCall& pending) {
    const QDBusMessage answer = replyOf(pending);
    if (answer.type() != QDBusMessage::ReplyMessage) fail(answer);
    // Get answers with the value wrapped in a D-Bus variant. Without unwrapping it, a conversion
    // such as toInt would act on the wrapper and not on the value.
    return qvariant_cast<QDBusVariant>(first(answer)).variant();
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
    countCall(method, args);
    // Dropping the pending call does not cancel the message. No time-out is bounded here because
    // nothing waits.
    bus().asyncCall(msg);
}

QVariant LinkConnection::property(const QString& server, const QString& path, const char* interface,
                                  const char* name) {
    const QDBusMessage answer =
        call(server, path, kProperties, "Get", {QString::fromLatin1(interface), QString::fromLatin1(name)});
    return qvariant_cast<QDBusVariant>(first(answer)).variant();
}

void LinkConnection::setProperty(const QString& server, const QString& path, const char* interface,
                                 const char* name, const QVariant& value) {
    call(server, path, kProperties, "Set",
         {QString::fromLatin1(interface), QString::fromLatin1(name),
          QVariant::fromValue(QDBusVariant(value))});
}

QVariant LinkConnection::first(const QDBusMessage& reply) {
    const QVariantList args = reply.arguments();
    // A reply without arguments raises 462 like a failed call, so this may be used only for
    // members that return something.
    if (args.isEmpty()) orvex::raise(kServerUnavailable, QStringLiteral("The link server gave no value"));
    return args.first();
}

} // namespace OrvexQueloLink
