/*
 * Builds the bracketed command texts for an analyzer channel and picks out and judges status
 * letters. A settings field passes through parameter into configure, whose result start shortens
 * and autoStart can then mark. The test id has to stay the same throughout, since it sets both the
 * type letters and the length start keeps.
 */
#include "vti/decode/AnalyzerCommands.h"

#include "common/TestTypes.h"
#include "platform/automation/Runtime.h"
#include "vti/decode/SettingsRowRule.h"

namespace vti {

namespace rt = orvex::rt;

QString AnalyzerCommands::typeLetters(int32_t testId) {
    return orvex::testtype::pick<QString>(
        testId, {QStringLiteral("F"), QStringLiteral("O"), QStringLiteral("D"), QStringLiteral("PCA")});
}

std::optional<QString> AnalyzerCommands::parameter(int32_t testId, const QString& rowField0) {
    // Field 0 of the row as the configuration editors allow it (flow rates below 2001 mL/h,
    // loading doses below 51 mL).
    const auto& fields = SettingsRowRule::fieldsOf(testId);
    if (fields.empty() || fields.front().kind != SettingsRowRule::Kind::Number) return std::nullopt;
    const auto value = SettingsRowRule::number(rowField0, fields.front());
    if (!value) return std::nullopt;
    // The text is rebuilt from the number, so the row's own spelling does not reach the command.
    return rt::doubleText(*value);
}

QString AnalyzerCommands::configure(const QString& key, int32_t testId, const QString& parameter) {
    return QStringLiteral("[C") + key + typeLetters(testId) + u',' + QLatin1String(kConfigureNumber) +
           QStringLiteral(",Brenk,") + parameter + u']';
}

QString AnalyzerCommands::start(const QString& configureCommand, int32_t testId) {
    // With key 1, "[C1F,240512,Brenk,125]" gives "[C1F]"; the three PCA letters need two
    // characters more, as in "[C2PCA]".
    return configureCommand.left(testId == 400 ? 6 : 4) + u']';
}

QString AnalyzerCommands::autoStart(const QString& startLines) {
    QString s = startLines;
    return s.replace(QStringLiteral("]"), QStringLiteral("A]"));
}

QString AnalyzerCommands::stop(const QString& key) {
    return QStringLiteral("[END,") + key + u']';
}

QString AnalyzerCommands::pcaTrigger(int key) {
    return QStringLiteral("[PCATRIG,") + QString::number(key) + u']';
}

bool AnalyzerCommands::CheckCharacter(const QString& letter, bool fPrimeCheck, bool fStartCheck,
                                      bool fFlowCheck) {
    if (letter == QLatin1String(" ") && fPrimeCheck) return true;
    // With fStartCheck set, any letter but a capital T gives true, an empty text included.
    if (letter != QLatin1String("T") && fStartCheck) return true;
    const QString l = letter.toLower();
    return fFlowCheck && (l == QLatin1String("f") || l == QLatin1String("v"));
}

QString AnalyzerCommands::statusLetters(const QString& reply) {
    if (reply.isEmpty()) return QString();
    const int at = rt::inStr(reply, QStringLiteral("[STAT,"));
    // Positions count from 1: a tag found at 1 puts the letters at 7 to 10.
    if (at > 0) return rt::mid(reply, at + 6, 4);
    return rt::mid(reply, 6, 4);
}

} // namespace vti
