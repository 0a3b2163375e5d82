/*
 * Extends the message of a failed run with what the user should check. The static entry point
 * gathers orvex's scale, its environment setting and, for some problems, the link server's scale
 * into a short-lived object, whose const methods then only build text. The advice is chosen by
 * searching the message for fixed phrases, so a message without any of them comes back unchanged.
 */
#include "orvex/RunScale.h"

#include "common/Clock.h"
#include "orvex/InstrumentLink.h"

namespace orvex::app {

namespace {

// Ten significant digits without trailing zeros: 60.0 gives "60", 0.1 gives "0.1".
QString scaleText(double scale) {
    return QString::number(scale, 'g', 10);
}

// Also decides whether the link server is asked at all; rewording either phrase where it is raised
// would silently drop the advice.
bool concernsTheScale(const QString& problem) {
    return problem.contains(InstrumentLink::noAnswerInTimeText()) ||
           problem.contains(QLatin1String("did not report primed in time"));
}

} // namespace

RunScale::RunScale(double own, const QString& ownSetting, std::optional<double> linkServer)
    : m_own(own), m_ownSetting(ownSetting), m_linkServer(linkServer) {}

QString RunScale::withWhatToCheckAfter(const QString& problem) {
    // The server is asked only after a run that reached it: one that did not is not started for it,
    // and one that does not answer at once is not waited for.
    constexpr int kAskMs = 5000;
    const std::optional<double> server =
        concernsTheScale(problem) ? InstrumentLink::linkServerTimeScale(kAskMs) : std::nullopt;
    return RunScale(Clock::scale(), qEnvironmentVariable("ORVEX_TIME_SCALE"), server)
        .withWhatToCheck(problem);
}

QString RunScale::scalesToCheck() const {
    // An unknown server scale is not taken as equal: it falls through to the general advice below.
    if (m_linkServer && !InstrumentLink::timeScalesApart(m_own, *m_linkServer)) return {};
    // Worded as a condition, because the callers put "check that" before it; here the scales are
    // known to differ.
    if (m_linkServer)
        return QStringLiteral("the scales match: orvex runs at time scale %1, the link server at %2")
            .arg(scaleText(m_own), scaleText(*m_linkServer));
    const QString own = m_ownSetting.trimmed().isEmpty()
                            ? QStringLiteral("real time, ORVEX_TIME_SCALE unset")
                            : QStringLiteral("ORVEX_TIME_SCALE=\"%1\"").arg(m_ownSetting);
    return QStringLiteral(
               "the simulator, the link server and orvex run at one time scale (orvex runs at %1; a "
               "session of ./run shell sets one for all three)")
        .arg(own);
}

QString RunScale::withWhatToCheck(const QString& problem) const {
    // Tested first, so a message that also holds a timeout phrase gets this advice alone.
    if (problem.contains(QLatin1String("The link server cannot be reached")))
        return problem +
               QStringLiteral(". orvex run talks to the analyzers through the link server on a session bus: "
                              "run it in a lab session, ./run shell --sim N against simulated analyzers, "
                              "or ./run shell against analyzers on serial ports (its bus starts the link "
                              "server)");
    if (!concernsTheScale(problem)) return problem;
    const QString scales = scalesToCheck();
    if (problem.contains(InstrumentLink::noAnswerInTimeText()))
        return problem +
               QStringLiteral(
                   " The analyzer (MTI) did not answer in time: check that it is switched on and its cable "
                   "in, that the COM port map names its serial device") +
               (scales.isEmpty() ? QStringLiteral(".")
                                 : QStringLiteral(", and, against the simulator, that ") + scales);
    // Only the priming timeout gets here; with equal scales there is nothing to add.
    if (scales.isEmpty()) return problem;
    return problem + QStringLiteral(" (against the simulator, check that ") + scales + u')';
}

} // namespace orvex::app
