#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace vti {

// The command texts of one analyzer channel (key "1".."4") and the verdicts on the status
// letters of the "[STAT," reply.
class AnalyzerCommands {
public:
    // The fixed number in the second comma field of every configure command.
    static constexpr const char* kConfigureNumber = "240512";

    // Type letters of a test type: "F", "O", "D", "PCA"; empty for an unknown id.
    static QString typeLetters(int32_t testId);
    // The configure command's parameter from field 0 of a settings row: a plain number within
    // the range the configuration allows for the test type, written in "." notation. Nothing when
    // the field is not such a number, so that no bracket or line end from a settings row can
    // reach the analyzer.
    static std::optional<QString> parameter(int32_t testId, const QString& rowField0);

    static QString configure(const QString& key, int32_t testId, const QString& parameter);
    // "[C", key, type letters, "]"; the configure command's first 4 characters (6 for PCA).
    static QString start(const QString& configureCommand, int32_t testId);
    // Every "]" becomes "A]".
    static QString autoStart(const QString& startLines);
    static QString stop(const QString& key);
    static QString pcaTrigger(int key);

    // The verdict for one status letter.
    static bool CheckCharacter(const QString& letter, bool fPrimeCheck, bool fStartCheck, bool fFlowCheck);
    // The four letters after the first "[STAT," (characters 6 to 9 of a reply without it);
    // empty for an empty reply.
    static QString statusLetters(const QString& reply);
};

} // namespace vti
