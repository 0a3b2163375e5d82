/*
 * Cuts single values out of the analyzer's reply texts, by fixed position or after a marker,
 * counting characters from 1. analyzerIdentity strips the line end before it cuts, and pollEntries
 * checks what pollValues cut.
 */
#include "vti/decode/AnalyzerReplies.h"

#include "platform/automation/Runtime.h"

namespace vti {

namespace rt = orvex::rt;

std::optional<QString> AnalyzerReplies::pressureUnit(const QString& reply) {
    const int at = rt::inStr(reply, QStringLiteral("P4,"));
    if (at == 0) return std::nullopt;
    return rt::mid(reply, at + 3, 1);
}

bool AnalyzerReplies::confirmsModel(const QString& reply) {
    return reply.contains(QStringLiteral(",Quelo-4 Plus]"));
}

bool AnalyzerReplies::isBadCommand(const QString& reply) {
    return reply.startsWith(QStringLiteral("[BADCMD,"));
}

std::optional<QString> AnalyzerReplies::channelStatus(const QString& reply) {
    const int p = rt::inStr(reply.toUpper(), QStringLiteral("[STAT,"));
    if (reply.size() <= 18 || p + 15 >= reply.size()) return std::nullopt;
    return rt::mid(reply, 11, 4);
}

QString AnalyzerReplies::pollValues(const QString& reply) {
    // The last three of the ten characters are dropped: "1,2,3,4]" followed by CR and LF gives
    // "1,2,3,4".
    return rt::left(rt::right(reply, 10), 7);
}

QString AnalyzerReplies::channelSerial(const QString& reply) {
    return rt::mid(reply, 6, 5);
}

std::optional<QString> AnalyzerReplies::analyzerSerial(const QString& reply) {
    const int q = rt::inStr(reply, QStringLiteral(" "), 5);
    if (q == 0) return std::nullopt;
    // The cut takes in the blank itself, which trim drops: a blank at 12 gives characters 6 to 12.
    // A blank at 5 gives an empty serial, not nothing.
    return rt::trim(rt::mid(reply, 6, q - 5));
}

QString AnalyzerReplies::firmware(const QString& reply) {
    return rt::mid(reply, 16, 4);
}

AnalyzerReplies::Identity AnalyzerReplies::analyzerIdentity(const QString& reply) {
    QString line = reply;
    // Left on, the line end of a short reply could fall within characters 16 to 19 and be read as
    // firmware.
    while (line.endsWith(u'\r') || line.endsWith(u'\n'))
        line.chop(1);
    return Identity{analyzerSerial(line), firmware(line)};
}

QString AnalyzerReplies::listEntry(const QString& value) {
    QString entry = value;
    entry.remove(u'\r');
    entry.remove(u'\n');
    return entry.contains(u',') ? QString() : entry;
}

QString AnalyzerReplies::pollEntries(const QString& reply) {
    const QString values = pollValues(reply);
    return values.count(u',') == 3 && !values.contains(u'\r') && !values.contains(u'\n')
               ? values
               : QStringLiteral(",,,");
}

} // namespace vti
