/*
 * Reads the link server's clock scale and words the refusal of a run whose own scale differs. What
 * ofLinkServer returns fits refusal as it is, which compares it through apart; an unknown scale
 * gives no refusal, so a server that cannot answer blocks no run here.
 */
#include "vti/LinkScale.h"

#include "link/client/LinkBus.h"
#include "link/client/LinkConnection.h"

#include <algorithm>
#include <cmath>

std::optional<double> LinkScale::ofLinkServer(int timeoutMs) {
    using OrvexQueloLink::LinkConnection;
    namespace bus = OrvexQueloLink::LinkBus;
    try {
        bool ok = false;
        const double scale =
            LinkConnection::first(LinkConnection::callServer(bus::kFactoryPath, bus::kFactoryInterface,
                                                             "TimeScale", {}, nullptr, timeoutMs))
                .toDouble(&ok);
        if (ok && scale > 0) return scale;
    } catch (...) {
        // No server, or one that does not tell: the run goes on, and meets what there is.
    }
    return std::nullopt;
}

bool LinkScale::apart(double own, double server) {
    // The tolerance is relative to the larger scale: at 20, a difference up to 0.00000002 still
    // counts as one setting.
    return std::abs(server - own) > 1e-9 * std::max(server, own);
}

QString LinkScale::text(double scale) {
    return QString::number(scale, 'g', 10);
}

QString LinkScale::refusal(double own, const QString& ownSetting, std::optional<double> server) {
    if (!server || !apart(own, *server)) return {};
    const QString ours =
        ownSetting.trimmed().isEmpty()
            ? QStringLiteral("real time (1: ORVEX_TIME_SCALE unset)")
            : QStringLiteral("time scale %1 (ORVEX_TIME_SCALE=\"%2\")").arg(text(own), ownSetting);
    // The three texts go in through one arg call, so a percent mark inside the user's setting is
    // not taken for a place to fill.
    return QStringLiteral(
               "This run's clock runs at %1, and the link server's, with the analyzers of its session, at "
               "time scale %2: the run would judge the analyzers' times wrongly. Run at the session's "
               "scale (ORVEX_TIME_SCALE=%2, as the session sets it), or open a session at the scale you "
               "want (ORVEX_TIME_SCALE=%3 ./run shell --sim)")
        .arg(ours, text(*server), text(own));
}
