#include "vti/LinkLossStop.h"

#include "link/client/CQuelo4Channel.h"
#include "link/client/GGlobals.h"
#include "link/client/LinkConnection.h"
#include "platform/automation/RuntimeError.h"
#include "vti/AccessCommon.h"
#include "vti/decode/AnalyzerReplies.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <exception>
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
            const auto port = OrvexQueloLink::CQuelo4Channel::create();
            port->OpenPort(static_cast<int16_t>(number), access::kSettings);
            if (port->Port() == 0) {
                leave(list.begin(), list.end(), QStringLiteral("COM%1 could not be opened").arg(number));
                continue;
            }
            for (; next != list.end(); ++next) {
                const QString reply =
                    deadline.hasExpired() ? QString() : port->Transmit(next->stopCommand, kReplyMs, false);
                if (!reply.isEmpty() && !AnalyzerReplies::isBadCommand(reply))
                    outcome.stopped.push_back(*next);
                else
                    unanswered.push_back(*next);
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
