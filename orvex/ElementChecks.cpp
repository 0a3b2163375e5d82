#include "orvex/ElementChecks.h"

#include "host/ELimitValue.h"
#include "host/ICalculatedLimit.h"
#include "host/IChannelRows.h"
#include "host/IConfigData.h"
#include "host/ILimit.h"
#include "host/ILimitData.h"
#include "host/IStandard.h"
#include "host/IStandards.h"
#include "host/ITestElement.h"
#include "host/Limit.h"

namespace orvex::app {

namespace {

// The channel rows of the element's configuration, when it has rows.
std::shared_ptr<IChannelRows> rowsOf(const std::shared_ptr<ITestElement>& element) {
    return element ? std::dynamic_pointer_cast<IChannelRows>(element->Configuration()) : nullptr;
}

// "the limit ... of the standard ... has High ... below Low ...": the line of a limit whose
// high side comes out below its low side.
QString crossedLimit(const IStandard& standard, const ILimit& limit) {
    const auto* own = dynamic_cast<const Limit*>(&limit);
    const QString description = own ? own->description().trimmed() : QString();
    const QString expression = limit.Expression(0).isEmpty() ? QStringLiteral("Y") : limit.Expression(0);
    return QStringLiteral("the limit %1 of the standard \"%2\" has High %3 below Low %4 (Expression "
                          "\"%5\"): every measurement would fail it; give it a High above its Low")
        .arg(description.isEmpty() ? QStringLiteral("\"%1\"").arg(limit.Key())
                                   : QStringLiteral("\"%1\" (%2)").arg(description, limit.Key()),
             standard.CompleteName().isEmpty() ? standard.AlphaName() : standard.CompleteName(),
             QString::number(limit.Value(elvHigh)), QString::number(limit.Value(elvLow)), expression);
}

} // namespace

std::optional<QStringList> ElementChecks::channelRows(const std::shared_ptr<ITestElement>& element) {
    const auto rows = rowsOf(element);
    if (!rows) return std::nullopt;
    return rows->ChannelRows();
}

QStringList ElementChecks::rowProblems(const std::shared_ptr<ITestElement>& element) {
    QStringList problems;
    const auto rows = rowsOf(element);
    if (!rows) return problems;
    const QStringList list = rows->ChannelRows();
    for (int i = 0; i < list.size(); ++i)
        if (const QString problem = rows->RowProblem(list.at(i)); !problem.isEmpty())
            problems << QStringLiteral("channel %1: %2").arg(i + 1).arg(problem);
    return problems;
}

QStringList ElementChecks::limitProblems(const std::shared_ptr<ITestElement>& element) {
    // The sides compared as the judgement computes them, at a preset standing for any: the usual
    // expressions ("Y", "X+Y", "X+(X*Y%)") keep the order of the sides for every positive preset.
    constexpr float kAnyPreset = 100;
    QStringList problems;
    const auto limits = element ? element->Limits() : nullptr;
    const auto standards = limits ? limits->Standards() : nullptr;
    if (!standards) return problems;
    for (const auto& standard : standards->Items()) {
        if (!standard) continue;
        for (const auto& limit : standard->Limits()) {
            const auto calculated = std::dynamic_pointer_cast<ICalculatedLimit>(limit);
            if (!calculated || !limit->HasValue(elvHigh) || !limit->HasValue(elvLow)) continue;
            float high = 0;
            float low = 0;
            try {
                high = calculated->Calculate(kAnyPreset, elvHigh);
                low = calculated->Calculate(kAnyPreset, elvLow);
            } catch (...) {
                continue; // an expression that cannot be read is the loader's to report
            }
            if (high < low) problems << crossedLimit(*standard, *limit);
        }
    }
    return problems;
}

QString ElementChecks::endlessRow(const std::shared_ptr<ITestElement>& element, int testChannel,
                                  const std::vector<int>& bolusDemands) {
    const auto rows = rowsOf(element);
    if (!rows) return QString();
    const QStringList list = rows->ChannelRows();
    if (testChannel < 1 || testChannel > list.size()) return QString();
    return rows->RowEndless(list.at(testChannel - 1), bolusDemands);
}

bool ElementChecks::allowsFewerChannels(const std::shared_ptr<ITestElement>& element) {
    const auto rows = rowsOf(element);
    return rows && rows->AllowsFewerChannels();
}

} // namespace orvex::app
