#include "plugin/element/RunStandstill.h"

#include "common/TimeTexts.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>

namespace OrvexQuelo4 {

namespace {

using Spans = std::vector<std::pair<int32_t, int32_t>>;

// "from 00:00:45 to 00:02:39", a span of one second "of 00:00:45", each further span " and
// from ... to ...".
QString spansText(const Spans& spans) {
    QStringList texts;
    for (const auto& [from, to] : spans)
        texts << (from == to ? QStringLiteral("of %1").arg(SecondsToTimeString(from))
                             : QStringLiteral("from %1 to %2")
                                   .arg(SecondsToTimeString(from), SecondsToTimeString(to)));
    return texts.join(QStringLiteral(" and "));
}

// Whether the spans hold more than one second.
bool severalSeconds(const Spans& spans) {
    return spans.size() > 1 || (spans.size() == 1 && spans.front().second > spans.front().first);
}

// The seconds a channel sent while the program stood still, the lost spans clipped to them.
Spans lostWithin(const RunStandstill::Channel& c) {
    Spans lost;
    for (const auto& [from, to] : c.lost) {
        const int32_t a = std::max(from, c.before + 1);
        const int32_t b = std::min(to, c.after);
        if (a <= b) lost.emplace_back(a, b);
    }
    std::sort(lost.begin(), lost.end());
    return lost;
}

// The seconds taken in: those sent meanwhile that were not lost.
Spans takenIn(const RunStandstill::Channel& c, const Spans& lost) {
    Spans taken;
    int32_t next = c.before + 1;
    for (const auto& [from, to] : lost) {
        if (from > next) taken.emplace_back(next, from - 1);
        next = std::max(next, to + 1);
    }
    if (next <= c.after) taken.emplace_back(next, c.after);
    return taken;
}

// What came of a channel's seconds meanwhile: "records from ... were lost at the link, and those
// from ... were taken in", "every record of them was taken in", "no record came".
QString whatCame(const RunStandstill::Channel& c) {
    if (c.after <= c.before) return QStringLiteral("no record came meanwhile");
    // A stop met meanwhile, with seconds after it: what came up to it, and those after it apart.
    if (c.stoppedAt && *c.stoppedAt > c.before && *c.stoppedAt < c.after) {
        RunStandstill::Channel upToTheStop = c;
        upToTheStop.after = *c.stoppedAt;
        upToTheStop.stoppedAt.reset();
        const Spans upToIt{{c.before + 1, *c.stoppedAt}};
        const QString upTo = lostWithin(upToTheStop).empty()
                                 ? (severalSeconds(upToIt) ? QStringLiteral("records %1 were taken in")
                                                           : QStringLiteral("the record %1 was taken in"))
                                       .arg(spansText(upToIt))
                                 : whatCame(upToTheStop);
        // A rule's stop met by the first record after lost seconds was met in one of them or in
        // its own: by that second, not in it. An alarm is reported in its own record's second.
        const bool metInLost =
            !c.stopByAlarm && std::any_of(c.lost.begin(), c.lost.end(), [&](const auto& span) {
                return static_cast<int64_t>(span.second) + 1 == *c.stoppedAt;
            });
        const Spans after{{*c.stoppedAt + 1, c.after}};
        return upTo +
               (severalSeconds(after)
                    ? QStringLiteral(
                          ", and those %1 came after the channel's stop %2 second %3 and are not judged")
                    : QStringLiteral(
                          ", and that %1 came after the channel's stop %2 second %3 and is not judged"))
                   .arg(spansText(after), metInLost ? QStringLiteral("by") : QStringLiteral("in"))
                   .arg(*c.stoppedAt);
    }
    const Spans lost = lostWithin(c);
    if (lost.empty()) return QStringLiteral("every record of them was taken in");
    const Spans taken = takenIn(c, lost);
    const QString lostText = (severalSeconds(lost) ? QStringLiteral("records %1 were lost at the link")
                                                   : QStringLiteral("the record %1 was lost at the link"))
                                 .arg(spansText(lost));
    if (taken.empty()) return lostText;
    return lostText + (severalSeconds(taken) ? QStringLiteral(", and those %1 were taken in")
                                             : QStringLiteral(", and that %1 was taken in"))
                          .arg(spansText(taken));
}

// "channel 2", "channels 1 and 3", "channels 1, 2 and 4".
QString channelsText(const QList<int>& numbers) {
    QStringList texts;
    for (int n : numbers)
        texts << QString::number(n);
    const QString last = texts.takeLast();
    const QString list =
        texts.isEmpty() ? last : QStringLiteral("%1 and %2").arg(texts.join(QStringLiteral(", ")), last);
    return (numbers.size() == 1 ? QStringLiteral("channel ") : QStringLiteral("channels ")) + list;
}

} // namespace

QString RunStandstill::programName() {
    const QString name = QCoreApplication::applicationName().toLower();
    return name.isEmpty() ? QStringLiteral("the program") : name;
}

QString RunStandstill::line(const QString& program, qint64 realMs, const std::vector<Channel>& channels) {
    QString text =
        QStringLiteral("%1 stood still for %2 s of real time").arg(program).arg((realMs + 500) / 1000);
    // Channels that started together measured the same seconds, and say them once.
    struct Group {
        QList<int> numbers;
        int from = 0;
        int to = 0;
        QString what;
    };
    std::vector<Group> groups;
    for (const Channel& c : channels) {
        Group g{{c.channel}, c.before + 1, c.after, whatCame(c)};
        const auto same = std::find_if(groups.begin(), groups.end(), [&](const Group& x) {
            return x.from == g.from && x.to == g.to && x.what == g.what;
        });
        if (same == groups.end())
            groups.push_back(g);
        else
            same->numbers << c.channel;
    }
    if (groups.empty()) return text;
    auto seconds = [](const Group& g) {
        if (g.to < g.from) return QStringLiteral("after %1").arg(SecondsToTimeString(g.from - 1));
        if (g.to == g.from) return QStringLiteral("in %1").arg(SecondsToTimeString(g.from));
        return QStringLiteral("from %1 to %2").arg(SecondsToTimeString(g.from), SecondsToTimeString(g.to));
    };
    if (groups.size() == 1)
        return text + QStringLiteral(", while the analyzers measured %1 of their clock: %2")
                          .arg(seconds(groups.front()), groups.front().what);
    QStringList parts;
    for (const Group& g : groups)
        parts << QStringLiteral("%1 %2 of %3 clock (%4)")
                     .arg(channelsText(g.numbers), seconds(g),
                          g.numbers.size() == 1 ? QStringLiteral("its analyzer's")
                                                : QStringLiteral("their analyzers'"),
                          g.what);
    return text + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

void RunStandstill::begin() {
    if (!m_heartbeat) m_heartbeat = std::make_unique<orvex::Heartbeat>();
    m_seenUpToMs = orvex::Heartbeat::nowMs();
    m_looks.clear();
    m_pending.reset();
}

void RunStandstill::channelsStarted() {
    m_seenUpToMs = orvex::Heartbeat::nowMs();
    m_looks.clear();
    m_pending.reset();
}

void RunStandstill::end() {
    m_heartbeat.reset();
    m_pending.reset();
}

std::optional<QString> RunStandstill::said(const std::vector<Look>& channels) {
    if (!m_pending) return std::nullopt;
    std::vector<Channel> came;
    for (const Look& l : channels) {
        const auto before = m_pending->before.find(l.channel);
        if (before == m_pending->before.end() || !l.second) continue;
        Channel c{l.channel, before->second, *l.second, l.lost};
        // A stop read late: the analyzer measured on to the second the run read it in.
        if (l.stop && l.stop->first > before->second && l.stop->second > *l.second) {
            c.after = l.stop->second;
            c.stoppedAt = l.stop->first;
            c.stopByAlarm = l.stopByAlarm;
        }
        came.push_back(std::move(c));
    }
    const qint64 realMs = m_pending->realMs;
    m_pending.reset();
    return line(programName(), realMs, came);
}

std::optional<QString> RunStandstill::finish(const std::vector<Look>& channels) {
    return said(channels);
}

std::optional<QString> RunStandstill::look(const std::vector<Look>& channels) {
    if (!m_heartbeat) return std::nullopt;
    std::optional<QString> text;
    if (m_pending && ++m_pending->ticks >= kTicksToTakeIn) text = said(channels);
    // The beat after a standstill may come after the first look: the spans are asked from the
    // end of the last one seen, and the looks since it count as the ticks that took in.
    const qint64 now = orvex::Heartbeat::nowMs();
    Seen seen{now, {}};
    for (const Look& l : channels)
        if (l.measuring && l.second) seen.seconds[l.channel] = *l.second;
    const auto [from, to] = m_heartbeat->longestStandstill(m_seenUpToMs, now);
    if (to - from >= kStoodStillRealMs && !m_pending) {
        m_seenUpToMs = to;
        Pending pending{to - from, {}, 1};
        // Each channel's newest second at the last look before the program stopped: the last
        // beat before the gap came up to one beat before the stop.
        for (const Seen& s : m_looks) {
            if (s.atMs <= from + orvex::Heartbeat::kBeatMs)
                pending.before = s.seconds;
            else
                ++pending.ticks;
        }
        m_pending = pending;
    }
    m_looks.push_back(std::move(seen));
    if (m_looks.size() > 4) m_looks.erase(m_looks.begin());
    return text;
}

} // namespace OrvexQuelo4
