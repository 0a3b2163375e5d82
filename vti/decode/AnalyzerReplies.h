#pragma once

#include <QString>
#include <optional>

namespace vti {

// What identification takes from the analyzer's replies.
class AnalyzerReplies {
public:
    // The character after the first "P4," of a "[GETPARAMS]" reply.
    static std::optional<QString> pressureUnit(const QString& reply);
    static bool confirmsModel(const QString& reply);
    static bool isBadCommand(const QString& reply);
    // Characters 11 to 14 of a "[STATUS]" reply long enough to hold them after "[STAT,"
    // (found without regard to case).
    static std::optional<QString> channelStatus(const QString& reply);
    // The 7 characters that start 10 characters before the end of a "[POLL]" reply.
    static QString pollValues(const QString& reply);
    // Characters 6 to 10 of a "[GETSN,n]" reply.
    static QString channelSerial(const QString& reply);
    // The analyzer serial of a "[GETSN]" reply: from character 6 up to the first blank at or
    // after character 5, trimmed; nothing without such a blank.
    static std::optional<QString> analyzerSerial(const QString& reply);
    // Characters 16 to 19 of a "[GETSN]" reply.
    static QString firmware(const QString& reply);

    struct Identity {
        std::optional<QString> serial;
        QString firmware;
    };
    // The analyzer serial and firmware of a "[GETSN]" reply, read by position alone: whatever
    // stands around them ("FW:V", ",FW,", "VER") is the analyzer's own layout. The line end is
    // no part of the reply's text. No serial when the reply holds no blank after it.
    static Identity analyzerIdentity(const QString& reply);

    // A value as it can stand in one of the comma lists of the identification: without line-end
    // characters, and empty (unknown) when it holds the separator, which would shift every later
    // entry.
    static QString listEntry(const QString& value);
    // The four comma-separated values of a "[POLL]" reply, or four empty ones when the reply
    // does not hold four.
    static QString pollEntries(const QString& reply);
};

} // namespace vti
