#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// The line by which the link server tells a client which lines of one of its channels it dropped:
// once no client has taken a channel's lines out for the claim lapse, the server keeps only the
// newest few, and the lines it let go are seconds the client's run never sees. The line heads
// the lines the next take-out returns: the marker, the number of lines dropped and the first and
// the last of them whole, separated by blanks (a queued line has none). The server keeps a few
// alarm lines among those it drops; each stands where it came, a loss line before and after it
// wherever lines were dropped there, so a reader takes loss lines and records in any order. It is
// never 23 characters long, so a reader that does not know it takes it for no record.
namespace OrvexQueloLink::LossLine {

inline const QString& marker() {
    static const QString text = QStringLiteral("#lost");
    return text;
}

inline QString make(int64_t dropped, const QString& first, const QString& last) {
    return marker() + u' ' + QString::number(dropped) + u' ' + first + u' ' + last;
}

struct Loss {
    int64_t dropped = 0;
    QString first;
    QString last;
};

// The parts of a loss line; false for any other line.
inline bool parse(const QString& line, Loss& loss) {
    // Asked of every line a client takes out: a record never begins so.
    if (line.isEmpty() || line.front() != u'#') return false;
    if (!line.startsWith(marker() + u' ')) return false;
    const QStringList parts = line.split(u' ');
    if (parts.size() != 4) return false;
    bool ok = false;
    loss.dropped = parts[1].toLongLong(&ok);
    if (!ok || loss.dropped < 1) return false;
    loss.first = parts[2];
    loss.last = parts[3];
    return true;
}

} // namespace OrvexQueloLink::LossLine
