#pragma once

#include <QString>
#include <optional>

// The link server's clock scale against this process's. The bus hands the server the environment
// of the session that started the bus, which sets the simulated analyzers' scale too: in a lab
// session the server's scale is theirs. A run at another scale judges the analyzers' times wrongly
// (a Flow channel stopped late, on more than its row's volume), so a headless run's channel choice
// is refused before anything is asked of the analyzers.
class LinkScale {
public:
    // The server's scale (the bus starts the server when none runs); nothing when no server can
    // be reached within `timeoutMs`, nor one that does not tell it.
    static std::optional<double> ofLinkServer(int timeoutMs);
    // Whether two scales are two settings, not one read twice.
    static bool apart(double own, double server);
    // Why a run at this process's scale (`own`, the setting's text `ownSetting`) cannot run with
    // the server's, both named, with how to run at one; empty when they are one, or the server's
    // is not known.
    static QString refusal(double own, const QString& ownSetting, std::optional<double> server);
    // "20", "0.5": a scale as a user writes it.
    static QString text(double scale);
};
