#include "sim/SimulatedAnalyzer.h"

#include <algorithm>

namespace orvex::sim {

namespace {
// A command longer than this without a line end is noise; it is dropped.
constexpr int kMaxLine = 512;
} // namespace

SimulatedAnalyzer::SimulatedAnalyzer(int com, int analyzerIndex, const SimOptions& options, ClockFn clock,
                                     QObject* parent)
    : QObject(parent), m_model(com, analyzerIndex, options), m_options(options),
      m_random(options.seed * 104729u + com),
      m_clock(std::move(clock)) {
    connect(&m_pty, &PtyDevice::received, this, &SimulatedAnalyzer::onBytes);
}

bool SimulatedAnalyzer::open(QString* error) {
    m_lineBuffer.clear();
    m_heldReplies.clear();
    return m_pty.open(error);
}

void SimulatedAnalyzer::send(const QByteArray& bytes) {
    if (!m_silent) m_pty.write(bytes);
}

void SimulatedAnalyzer::onBytes(const QByteArray& bytes) {
    const int64_t now = m_clock();
    // What is due (the records of the seconds that have ended) leaves before anything answered
    // now, as an analyzer sends each second's records as the second ends: a simulator that fell
    // behind under load would otherwise answer a command before the records it owes. The
    // protocol does not promise it: --answer-first answers first.
    if (m_options.recordsBeforeAnswer) tick(now);
    m_lineBuffer += bytes;
    for (;;) {
        const qsizetype end = m_lineBuffer.indexOf('\n');
        const qsizetype cr = m_lineBuffer.indexOf('\r');
        qsizetype cut = end;
        if (cut < 0 || (cr >= 0 && cr < cut)) cut = cr;
        if (cut < 0) break;
        QByteArray line = m_lineBuffer.left(cut).trimmed();
        m_lineBuffer.remove(0, cut + 1);
        if (line.isEmpty()) continue; // the LF of a CR LF, or a bare line end
        if (m_received.size() >= kMaxReceived) m_received.removeFirst();
        m_received.append({now, line});
        emit commandReceived(com(), line);
        if (m_silent) continue;
        const QByteArray reply = m_model.handleCommand(line, now);
        if (reply.isEmpty()) continue;
        const int late = m_lateMs + m_lateOnce.take(line);
        if (late > 0 || !m_heldReplies.isEmpty())
            m_heldReplies.append({now + late, reply});
        else
            send(reply);
    }
    if (m_lineBuffer.size() > kMaxLine) m_lineBuffer.clear();
    emit dueChanged();
}

int64_t SimulatedAnalyzer::nextDueMs() const {
    if (!m_pty.isOpen()) return SimChannel::kNever;
    int64_t next = m_model.nextRecordDueMs();
    if (next != SimChannel::kNever) next += m_options.recordDelayMs;
    if (!m_heldReplies.isEmpty()) next = std::min(next, m_heldReplies.first().first);
    return next;
}

void SimulatedAnalyzer::tick(int64_t nowMs) {
    if (!m_pty.isOpen()) return;
    while (!m_heldReplies.isEmpty() && m_heldReplies.first().first <= nowMs)
        send(m_heldReplies.takeFirst().second);
    // Records are produced whether or not anyone listens: a silent analyzer loses them.
    // Records trail their second's end by the delay asked for; what a record holds is still
    // what happened in its second.
    const QByteArray records = m_model.records(nowMs - m_options.recordDelayMs);
    if (!records.isEmpty()) send(records);
}

void SimulatedAnalyzer::sendGarbage(int count) {
    // Bytes above 127 only, ended by CR LF: no digit, hex letter, marker or line end among them,
    // so the garbage is one line of its own that no reader can take for a reply or a record.
    std::uniform_int_distribution<int> byte(0x80, 0xFF);
    QByteArray bytes;
    bytes.reserve(count + 2);
    for (int i = 0; i < count; ++i)
        bytes.append(static_cast<char>(byte(m_random)));
    m_pty.write(bytes + "\r\n");
}

void SimulatedAnalyzer::vanish() {
    m_pty.close();
    m_model.reset();
    m_heldReplies.clear();
    m_lineBuffer.clear();
}

bool SimulatedAnalyzer::reappear(QString* error) {
    m_model.reset();
    return open(error);
}

} // namespace orvex::sim
