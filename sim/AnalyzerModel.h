#pragma once

#include "sim/SimChannel.h"
#include "sim/SimOptions.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>

namespace orvex::sim {

// The analyzer's side of the serial protocol, without any I/O: one command line in, the reply
// out; the records of running channels on request. Every reply is complete in itself and ends
// with CR LF, so that it can go out in one write.
class AnalyzerModel {
public:
    AnalyzerModel(int com, int analyzerIndex, const SimOptions& options);

    int com() const { return m_com; }
    QString serial() const { return m_serial; }
    QString channelSerial(int key) const;

    // `line` is one command without its line end. The reply, with its CR LF; empty for an empty
    // line.
    QByteArray handleCommand(const QByteArray& line, int64_t nowMs);
    // The records due up to `nowMs` of every running channel, oldest first per channel.
    QByteArray records(int64_t nowMs);
    // When the next record of any channel falls due (simulated ms); SimChannel::kNever for none.
    int64_t nextRecordDueMs() const;
    // The four status letters.
    QString statusLetters(int64_t nowMs);

    SimChannel& channel(int key) { return *m_channels.at(key - 1); }
    // Power cycle: every channel idle.
    void reset();

    // The reply to a command the analyzer does not know or refuses.
    static QByteArray badCommand(const QByteArray& line);

private:
    QByteArray configure(const QByteArray& line, int64_t nowMs);
    QByteArray start(const QByteArray& line, int64_t nowMs);

    int m_com;
    QString m_serial;
    const SimOptions& m_options;
    std::array<std::unique_ptr<SimChannel>, 4> m_channels;
};

} // namespace orvex::sim
