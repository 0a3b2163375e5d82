#pragma once

#include <QString>
#include <QStringList>

namespace orvex {

// The other programs that have a port's device open, as the system tells (/proc): a terminal
// program reading the device takes the analyzer's answers before the link server sees them.
// Left out: this process, and one that holds the other side of a pseudo-terminal device (that
// side is the device itself, as a simulated analyzer is). Another user's processes, which the
// system does not show, are not among them.
class PortHolders {
public:
    // "cat (process 4711)" for each program, in the order of their process numbers; programs of
    // a name in `besides` left out.
    static QStringList of(const QString& device, const QStringList& besides = {});
};

} // namespace orvex
