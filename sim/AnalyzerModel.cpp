/*
 * Answers the analyzer's serial commands from four simulated channels. handleCommand compares the
 * line with the fixed commands first, then with those that carry one key, and hands the remaining
 * "[C...]" lines to configure or start; what matches nothing, or what a channel refuses, gets the
 * badCommand reply. Measurement data takes a separate path: the caller passes the simulated time
 * to records and can ask nextRecordDueMs when to call again. Time comes in only as nowMs, so the
 * model keeps no clock.
 */
#include "sim/AnalyzerModel.h"

#include "platform/automation/Runtime.h"

#include <QRegularExpression>
#include <algorithm>

namespace orvex::sim {

namespace {

const QByteArray kOk = "[OK]\r\n";

// "[END,k]", "[PCATRIG,k]", "[GETSN,k]": the key, or 0.
int keyArgument(const QByteArray& line, const QByteArray& head) {
    // The line must be the head plus exactly two characters: "[END,3]" is 5 + 2 long and gives 3,
    // while "[END,12]" is one too long and gives 0.
    if (line.size() != head.size() + 2 || !line.startsWith(head) || !line.endsWith(']')) return 0;
    const char k = line.at(head.size());
    return (k >= '1' && k <= '4') ? k - '0' : 0;
}

} // namespace

// The options are held by reference, not copied, so they must outlive the model.
AnalyzerModel::AnalyzerModel(int com, int analyzerIndex, const SimOptions& options)
    : m_com(com), m_serial(options.serialOf(analyzerIndex)), m_options(options) {
    for (int key = 1; key <= 4; ++key) {
        // Index times 4 plus key keeps the seeds of different channels apart: analyzer 0 adds 1 to
        // 4, analyzer 1 adds 5 to 8.
        const quint32 seed = options.seed * 7919u + static_cast<quint32>(analyzerIndex * 4 + key);
        m_channels[key - 1] =
            std::make_unique<SimChannel>(key, options.isFunctional(com, key), options, seed);
    }
}

QString AnalyzerModel::channelSerial(int key) const {
    // The result has five characters, the width of the serial field in the "[GETSN]" reply: a
    // serial "123" gives "0123", and key 2 makes it "01232".
    QString base = m_serial.right(4);
    while (base.size() < 4)
        base.prepend(QLatin1Char('0'));
    return base + QString::number(key);
}

QByteArray AnalyzerModel::badCommand(const QByteArray& line) {
    // Only the head of the command is echoed, so that the reply can never be mistaken for a
    // 23-character data record.
    return "[BADCMD," + line.left(12) + "]\r\n";
}

QString AnalyzerModel::statusLetters(int64_t nowMs) {
    QString letters;
    for (auto& c : m_channels)
        letters += c->statusLetter(nowMs);
    return letters;
}

QByteArray AnalyzerModel::records(int64_t nowMs) {
    QByteArray out;
    // Records are grouped by channel, 1 to 4, not merged by time across channels.
    for (auto& c : m_channels)
        c->appendRecords(nowMs, out);
    return out;
}

int64_t AnalyzerModel::nextRecordDueMs() const {
    int64_t next = SimChannel::kNever;
    for (const auto& c : m_channels)
        next = std::min(next, c->nextRecordDueMs());
    return next;
}

void AnalyzerModel::reset() {
    for (auto& c : m_channels)
        c->stop();
}

QByteArray AnalyzerModel::handleCommand(const QByteArray& line, int64_t nowMs) {
    if (line.isEmpty()) return {};
    if (line == "[GETPARAMS]") {
        // In this variant the P4 line lacks its opening bracket, and the FW and CHANNELS lines are
        // left out.
        if (m_options.bareParamLines)
            return "[PARAMS]\r\nP4," + QByteArray(1, m_options.unit.toLatin1()) + ",Quelo-4 Plus]\r\n[PARAMEND]\r\n";
        return "[PARAMS]\r\n[P4," + QByteArray(1, m_options.unit.toLatin1()) + ",Quelo-4 Plus]\r\n[FW," +
               m_options.firmware.toLatin1() + "]\r\n[CHANNELS,4]\r\n[PARAMEND]\r\n";
    }
    if (line == "[STATUS]") {
        // The letters come twice: the run's polls read the four after the marker, the
        // identification reads characters 11 to 14.
        const QByteArray letters = statusLetters(nowMs).toLatin1();
        // "[STAT," takes characters 1 to 6, so the first copy of the letters fills 7 to 10 and the
        // second 11 to 14.
        return "[STAT," + letters + letters + "," + m_serial.toLatin1() + "]\r\n";
    }
    if (line == "[POLL]") {
        QByteArray values;
        for (int key = 1; key <= 4; ++key)
            values += QByteArray(key > 1 ? "," : "") + (channel(key).functional() ? "1" : "0");
        return "[POLL," + values + "]\r\n";
    }
    const bool fields = m_options.snLayout == SimOptions::SnLayout::Fields;
    if (line == "[GETSN]") {
        // Serial at characters 6-10, a blank after it, firmware at characters 16-19.
        return "[SN ," + m_serial.leftJustified(5, QLatin1Char(' ')).toLatin1() +
               (fields ? " ,FW," : " FW:V") + m_options.firmware.toLatin1() + "]\r\n";
    }
    // A key outside 1 to 4 gives 0 and falls through; "[GETSN,7]" matches nothing further down and
    // ends in badCommand.
    if (const int key = keyArgument(line, "[GETSN,"))
        return "[SN ," + channelSerial(key).toLatin1() + (fields ? " ,CH," : ",") + QByteArray::number(key) +
               "]\r\n";
    if (line == "[LOG]" || line == "[BYE]") {
        if (line == "[BYE]") {
            // The channels stop whether or not a reply is configured; byeReply decides only about
            // the answer, as stopReply does for "[END,k]".
            reset();
            return m_options.byeReply ? kOk : QByteArray();
        }
        return kOk;
    }
    if (const int key = keyArgument(line, "[END,")) {
        channel(key).stop();
        return m_options.stopReply ? kOk : QByteArray();
    }
    if (const int key = keyArgument(line, "[PCATRIG,"))
        return channel(key).triggerBolus(nowMs) ? kOk : badCommand(line);
    if (line.startsWith("[C") && line.endsWith(']')) {
        // The comma alone tells the two forms apart: configure needs its fields, start has none.
        if (line.contains(',')) return configure(line, nowMs);
        return start(line, nowMs);
    }
    return badCommand(line);
}

// "[C" key type "," six digits "," word "," parameter "]"
QByteArray AnalyzerModel::configure(const QByteArray& line, int64_t nowMs) {
    // The six digits and the word after them are checked for their form only; key, type letters
    // and parameter are what reach the channel.
    static const QRegularExpression form(
        QStringLiteral("^\\[C([1-4])([A-Z]+),(\\d{6}),([A-Za-z]+),([^,\\]]+)\\]$"));
    const auto m = form.match(QString::fromLatin1(line));
    if (!m.hasMatch() || !rt::isNumeric(m.captured(5))) return badCommand(line);
    const int key = m.captured(1).toInt();
    const TestType type = typeFromLetters(m.captured(2));
    return channel(key).configure(type, rt::parseNumber(m.captured(5)), nowMs) ? kOk : badCommand(line);
}

// "[C" key type "]" or, for auto-start, "[C" key type "A]"
QByteArray AnalyzerModel::start(const QByteArray& line, int64_t nowMs) {
    static const QRegularExpression form(QStringLiteral("^\\[C([1-4])([A-Z]+)\\]$"));
    const auto m = form.match(QString::fromLatin1(line));
    if (!m.hasMatch()) return badCommand(line);
    const int key = m.captured(1).toInt();
    QString letters = m.captured(2);
    bool autoStart = false;
    // The letters are tried whole first, so a type whose own name ends in A is not taken for an
    // auto-start. Only when they are unknown is a final A cut off and the rest looked up again.
    TestType type = typeFromLetters(letters);
    if (type == TestType::None && letters.endsWith('A')) {
        letters.chop(1);
        type = typeFromLetters(letters);
        autoStart = true;
    }
    return channel(key).start(type, autoStart, nowMs) ? kOk : badCommand(line);
}

} // namespace orvex::sim
