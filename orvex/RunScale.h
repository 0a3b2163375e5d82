#pragma once

#include <QString>
#include <optional>

namespace orvex::app {

// The time scales of a run, orvex's own clock (ORVEX_TIME_SCALE) and the link server's, for the
// reasons a run could not start or broke off: a problem that a scale apart would explain names
// the scales only where they are not known to be one. (A run at scales apart is refused at its
// channel choice, both named.)
class RunScale {
public:
    RunScale(double own, const QString& ownSetting, std::optional<double> linkServer);

    // The reason with what to do or to check after it where the text alone does not say: a link
    // server that cannot be reached, an analyzer that did not answer in time, channels that did
    // not report primed in time.
    QString withWhatToCheck(const QString& problem) const;
    // The same for this run: orvex's scale as the environment gives it, and the link server asked
    // for its own only where the problem may concern it.
    static QString withWhatToCheckAfter(const QString& problem);

private:
    // What the scales of the run are, for a problem a scale apart would explain; empty when the
    // scales are known to be one.
    QString scalesToCheck() const;

    double m_own;
    QString m_ownSetting;
    std::optional<double> m_linkServer;
};

} // namespace orvex::app
