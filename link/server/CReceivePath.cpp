#include "link/server/CReceivePath.h"

#include "common/Clock.h"
#include "link/client/LossLine.h"
#include "common/Trace.h"

#include <algorithm>
#include <utility>

namespace linkserver {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kStatusMarker = QStringLiteral("[STAT,");
const QString kTwentyZeros(20, QLatin1Char('0'));
} // namespace

CReceivePath::CReceivePath() : now([] { return orvex::Clock::elapsedMs(); }) {}

void CReceivePath::openQueue() {
    m_rxBuffer.clear();
    for (auto& q : m_queues)
        q = ChannelQueue{};
    m_count = 0;
    m_hasQueue = true;
}

void CReceivePath::dropQueue() {
    openQueue();
    m_hasQueue = false;
}

bool CReceivePath::isDataLine(const QString& lineText) {
    if (lineText.size() != 23) return false;
    if (lineText.mid(2, 20) == kTwentyZeros) return false;
    return lineText.indexOf(QLatin1Char(':'), 2) < 0;
}

int CReceivePath::alarmLetter(const QString& lineText) {
    if (lineText.size() < 2) return -1;
    switch (lineText.at(1).toLower().unicode()) {
    case u'b':
        return 0;
    case u'a':
        return 1;
    case u'o':
        return 2;
    default:
        return -1;
    }
}

bool CReceivePath::isAlarmLine(const QString& lineText) {
    return alarmLetter(lineText) >= 0;
}

int32_t CReceivePath::channelOf(const QString& lineText) {
    if (lineText.isEmpty()) return 0;
    const char16_t c = lineText.at(0).unicode();
    if (c < u'0' || c > u'9') return 0;
    return c - u'0' + 1;
}

void CReceivePath::receive(const QString& text) {
    m_rxBuffer += text;
    // The lines taken so far stay in the buffer until the end: taking each one off the front
    // moved the rest of a large read once per line, and the status marker was looked for in the
    // whole rest, so a read of many lines cost the square of its length.
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = m_rxBuffer.indexOf(kCrLf, start);
        if (end < 0) break;
        // A marker of this line (it cannot reach across the line's CR LF).
        const qsizetype marker =
            QStringView(m_rxBuffer).sliced(start, end - start).indexOf(kStatusMarker, 0, Qt::CaseInsensitive);
        if (marker >= 0) {
            // The status line runs from its marker through its CR LF; whatever stands before the
            // marker stays and becomes the start of the next line. Every twin of it in the
            // buffer goes too.
            m_rxBuffer.remove(0, start);
            const qsizetype lineEnd = end - start;
            start = 0;
            const QString status = m_rxBuffer.mid(marker, lineEnd + 2 - marker);
            PrimeStatusString = status;
            mTrace::Trace(QStringLiteral("Status Value :: ") + status);
            m_rxBuffer.remove(status, Qt::CaseInsensitive);
            continue;
        }
        QString line = m_rxBuffer.mid(start, end + 2 - start);
        start = end + 2;
        int lead = 0;
        while (lead < line.size() && line.at(lead) == QLatin1Char(' '))
            ++lead;
        line.remove(0, lead);
        line.remove(QLatin1Char('\r'));
        line.remove(QLatin1Char('\n'));
        if (isDataLine(line)) enqueue(line);
    }
    m_rxBuffer.remove(0, start);
}

bool CReceivePath::isClaimed(ChannelQueue& q) {
    if (q.claimed && now() - q.lastRequestMs > kClaimLapseMs) q.claimed = false;
    return q.claimed;
}

void CReceivePath::enqueue(const QString& lineText) {
    if (!m_hasQueue) return;
    ChannelQueue& q = m_queues[static_cast<size_t>(channelOf(lineText))];
    bool timed = false;
    const qint64 ticks = QStringView(lineText).sliced(2, 8).toLongLong(&timed, 16);
    // A time that does not go on is a run started anew: its clock starts again.
    if (timed) q.clock.take(ticks * 1000 / 256, now());
    q.newest = lineText;
    q.lines.push_back(lineText);
    ++m_count;
    // Nobody takes this channel's lines out: keep only the newest few, so that they cannot pile
    // up for the life of the port.
    if (!isClaimed(q) && static_cast<int>(q.lines.size()) > kUnclaimedLimit) {
        // Dropped from the front, so the lines dropped since the last take-out (or the last line
        // kept of them) are one run of the channel's lines: the first and the last of them say
        // which.
        if (q.taken) {
            const QString& front = q.lines.front();
            const int letter = alarmLetter(front);
            if (letter >= 0 && !(q.keptLetters & (1u << letter))) {
                // Kept aside: what was dropped so far goes before it.
                q.keptLetters |= 1u << letter;
                q.kept.push_back({std::exchange(q.dropped, Dropped{}), front});
            } else {
                if (q.dropped.count++ == 0) q.dropped.first = front;
                q.dropped.last = front;
            }
        }
        q.lines.pop_front();
        --m_count;
    }
}

QString CReceivePath::channelsAt(int64_t nowMs) const {
    QStringList lines;
    for (const ChannelQueue& q : m_queues) {
        if (q.newest.isEmpty()) continue;
        lines << q.newest + QLatin1Char('|') + QString::number(q.clock.at(nowMs));
    }
    return lines.join(QLatin1Char(';'));
}

QStringList CReceivePath::RetrieveData(int32_t lChnNumber) {
    QStringList out;
    if (!m_hasQueue || lChnNumber < 0 || lChnNumber >= kChannels) return out;
    ChannelQueue& q = m_queues[static_cast<size_t>(lChnNumber)];
    q.claimed = true;
    q.taken = true;
    q.lastRequestMs = now();
    out.reserve(static_cast<qsizetype>(q.lines.size() + 2 * q.kept.size()) + 1);
    const auto lossLine = [&out](const Dropped& dropped) {
        if (dropped.count < 1) return;
        out.push_back(OrvexQueloLink::LossLine::make(dropped.count, dropped.first, dropped.last));
        mTrace::Trace(QStringLiteral("Lines dropped before a take-out :: ") + out.back());
    };
    for (const ChannelQueue::Kept& kept : q.kept) {
        lossLine(kept.before);
        out.push_back(kept.line);
    }
    lossLine(q.dropped);
    q.kept.clear();
    q.keptLetters = 0;
    q.dropped = Dropped{};
    for (auto& line : q.lines)
        out.push_back(std::move(line));
    m_count -= static_cast<int>(q.lines.size());
    q.lines.clear();
    return out;
}

QStringList CReceivePath::RemoveFIFoData(int32_t lChannelNumber) {
    QStringList out;
    if (!m_hasQueue || lChannelNumber < 0 || lChannelNumber >= kChannels) return out;
    ChannelQueue& q = m_queues[static_cast<size_t>(lChannelNumber)];
    // The channel has stopped: whatever it still sends is nobody's.
    q.claimed = false;
    q.taken = false;
    q.dropped = Dropped{};
    q.kept.clear();
    q.keptLetters = 0;
    for (auto& line : q.lines)
        out.push_back(std::move(line));
    m_count -= static_cast<int>(q.lines.size());
    q.lines.clear();
    return out;
}

} // namespace linkserver
