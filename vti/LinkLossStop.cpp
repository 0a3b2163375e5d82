#include "vti/LinkLossStop.h"

#include "common/OwnRunChannels.h"
#include "common/Wait.h"
#include "link/client/CQuelo4Channel.h"
#include "link/client/ECommsStatus.h"
#include "link/client/GGlobals.h"
#include "link/client/LinkConnection.h"
#include "platform/automation/RuntimeError.h"
#include "vti/AccessCommon.h"
#include "vti/decode/AnalyzerReplies.h"
#include "vti/dialogs/ChannelGrid.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace vti {

namespace {
QString failureOf(const std::exception& e) {
    if (const auto* runtime = dynamic_cast<const orvex::RuntimeError*>(&e)) return runtime->description();
    return QString::fromUtf8(e.what());
}
} // namespace

bool LinkLossStop::serverGone() {
    return OrvexQueloLink::GGlobals::serverGone();
}

LinkLossStop::Outcome LinkLossStop::stop(const std::vector<Channel>& channels) {
    Outcome outcome;
    if (!serverGone()) return outcome;
    outcome.serverGone = true;
    // A stop's end of the calls (after a Ctrl-C) was for the server that has gone: the new one is
    // given its own time below.
    OrvexQueloLink::LinkConnection::liftCallsEnd();
    outcome.busGone = !OrvexQueloLink::LinkConnection::bus().isConnected();

    // The channels by analyzer, in the order they come.
    std::vector<std::pair<int32_t, std::vector<Channel>>> ports;
    for (const Channel& c : channels) {
        if (c.stopCommand.isEmpty()) continue;
        auto it = std::find_if(ports.begin(), ports.end(), [&](const auto& p) { return p.first == c.port; });
        if (it == ports.end())
            ports.push_back({c.port, {c}});
        else
            it->second.push_back(c);
    }
    if (ports.empty()) return outcome;
    const auto leave = [&](auto first, auto last, const QString& reason) {
        outcome.notStopped.insert(outcome.notStopped.end(), first, last);
        outcome.reasons.push_back(reason);
    };

    try {
        OrvexQueloLink::GGlobals::renewServer(kServerStartMs);
    } catch (const std::exception& e) {
        for (const auto& [number, list] : ports)
            outcome.notStopped.insert(outcome.notStopped.end(), list.begin(), list.end());
        outcome.reasons.push_back(QStringLiteral("no new link server could be started: ") + failureOf(e));
        return outcome;
    }

    const QDeadlineTimer deadline(kStopsMs);
    for (const auto& [number, list] : ports) {
        if (deadline.hasExpired()) {
            leave(list.begin(), list.end(),
                  QStringLiteral("COM%1: the time for the stops was up").arg(number));
            continue;
        }
        auto next = list.begin();
        std::vector<Channel> unanswered;
        try {
            // A port object of its own, as identification uses: the new server holds nothing yet.
            // Another run that lost the same link server may hold the port a moment to stop its
            // own channels on the same analyzer: the port is asked for again until the stops'
            // time is up.
            auto port = OrvexQueloLink::CQuelo4Channel::create();
            port->OpenPort(static_cast<int16_t>(number), access::kSettings);
            while (port->Port() == 0 && port->Status() == OrvexQueloLink::ecsPortBusy && !deadline.hasExpired()) {
                orvex::waitUntilReal([] { return false; }, kBusyRetryMs);
                port = OrvexQueloLink::CQuelo4Channel::create();
                port->OpenPort(static_cast<int16_t>(number), access::kSettings);
            }
            if (port->Port() == 0) {
                leave(list.begin(), list.end(),
                      port->Status() == OrvexQueloLink::ecsPortBusy
                          ? QStringLiteral("COM%1 stayed in use by another program").arg(number)
                          : QStringLiteral("COM%1 could not be opened").arg(number));
                continue;
            }
            // What the analyzer runs before the stops: a channel that another run's stop or last
            // close (its "[BYE]") has ended already is no channel left running.
            const std::optional<QString> before =
                AnalyzerReplies::channelStatus(port->Transmit(QStringLiteral("[STATUS]"), kReplyMs, false));
            const auto idle = [&](const Channel& c) {
                return before && !ChannelGrid::isRunningLetter(before->mid(c.key - 1, 1).trimmed());
            };
            for (; next != list.end(); ++next) {
                // Marked before the stop goes out: a test that starts on the channel later is
                // not the lost run's, answered or not.
                if (!deadline.hasExpired()) orvex::OwnRunChannels::endAsked(next->port, next->key);
                const QString reply =
                    deadline.hasExpired() ? QString() : port->Transmit(next->stopCommand, kReplyMs, false);
                // A channel found idle or stopped now has ended: the run's record of it goes.
                if (idle(*next)) {
                    outcome.alreadyStopped.push_back(*next);
                    orvex::OwnRunChannels::released(next->port, next->key);
                } else if (!reply.isEmpty() && !AnalyzerReplies::isBadCommand(reply)) {
                    outcome.stopped.push_back(*next);
                    orvex::OwnRunChannels::released(next->port, next->key);
                } else {
                    unanswered.push_back(*next);
                }
            }
            // Its last close says "[BYE]" to the analyzer as well.
            port->ClosePort();
            if (!unanswered.empty())
                leave(unanswered.begin(), unanswered.end(),
                      QStringLiteral("the analyzer on COM%1 did not answer its stop").arg(number));
        } catch (const std::exception& e) {
            unanswered.insert(unanswered.end(), next, list.end());
            leave(unanswered.begin(), unanswered.end(), QStringLiteral("COM%1: ").arg(number) + failureOf(e));
        }
    }
    return outcome;
}

} // namespace vti
