/*
 * Takes and lets go of channels through the link server and mirrors in m_held what this object
 * took. A claim goes out with the port, the key and the object's run number, so two objects in one
 * process count as different runs. take adds to m_held once the server has agreed; release, which
 * releaseAll and keepOnly go through, removes from it.
 */
#include "vti/ChannelClaims.h"

#include "common/Trace.h"
#include "link/client/GGlobals.h"
#include "platform/automation/RuntimeError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <atomic>
#include <exception>

using OrvexQueloLink::GGlobals;

namespace vti {

namespace {

// Incremented before use, so the first run is 1; atomic, so objects built on different threads
// still get different numbers.
std::atomic<uint32_t> g_lastRun{0};

QString& namedRun() {
    static QString what;
    return what;
}

} // namespace

ChannelClaims::ChannelClaims() : m_run(++g_lastRun) {}

ChannelClaims::~ChannelClaims() {
    // A process that ends lets its channels go with its bus connection.
    if (QCoreApplication::instance()) releaseAll();
}

void ChannelClaims::nameRun(const QString& what) {
    namedRun() = what;
}

QString ChannelClaims::runName() {
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QString name = QStringLiteral("%1 process %2")
                       .arg(program.isEmpty() ? QStringLiteral("a") : program)
                       .arg(QCoreApplication::applicationPid());
    if (!namedRun().isEmpty()) name += QStringLiteral(" (%1)").arg(namedRun());
    return name;
}

ChannelClaims::Outcome ChannelClaims::take(int32_t comPort, int32_t key) {
    Outcome outcome;
    try {
        outcome.heldBy = GGlobals::ClaimChannel(comPort, key, m_run, runName());
        // An empty holder name means the claim went through; an exception leaves taken false and
        // fills failure instead.
        outcome.taken = outcome.heldBy.isEmpty();
    } catch (const orvex::RuntimeError& e) {
        outcome.failure = QStringLiteral("the link server could not be asked to keep it for this run (") +
                          e.description() + u')';
    } catch (const std::exception& e) {
        outcome.failure = QStringLiteral("the link server could not be asked to keep it for this run (") +
                          QString::fromLocal8Bit(e.what()) + u')';
    }
    if (outcome.taken) m_held.insert({comPort, key});
    if (!outcome.failure.isEmpty())
        mTrace::Trace(QStringLiteral("COM%1 channel %2 could not be taken: %3")
                          .arg(comPort)
                          .arg(key)
                          .arg(outcome.failure));
    return outcome;
}

void ChannelClaims::release(int32_t comPort, int32_t key) {
    // Erased before the server is asked, so a failed call leaves no entry behind; a channel not in
    // the set sends no request.
    if (!m_held.erase({comPort, key})) return;
    try {
        GGlobals::ReleaseChannel(comPort, key, m_run);
    } catch (const std::exception&) {
        // A link server that has gone holds nothing any more.
    }
}

void ChannelClaims::releaseAll() {
    // Loops over a copy because release erases from m_held, which would invalidate the iterator.
    const auto held = m_held;
    for (const auto& [port, key] : held)
        release(port, key);
}

void ChannelClaims::keepOnly(const std::set<std::pair<int32_t, int32_t>>& channels) {
    const auto held = m_held;
    // With (3,1) and (3,2) held and only (3,2) listed, (3,1) is released; a listed channel that is
    // not held is not taken.
    for (const auto& channel : held)
        if (!channels.count(channel)) release(channel.first, channel.second);
}

bool ChannelClaims::holds(int32_t comPort, int32_t key) const {
    return m_held.count({comPort, key}) != 0;
}

QString ChannelClaims::heldByOther(int32_t comPort, int32_t key) const {
    try {
        return GGlobals::ChannelHolder(comPort, key, m_run);
    } catch (const std::exception&) {
        return QString();
    }
}

} // namespace vti
