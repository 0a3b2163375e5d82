/*
 * Keeps a channel's marks as plain text inside its header row's description, with no separate
 * record, so a change reaches the test guide window only when push is called after it.
 */
#include "plugin/result/ChannelMarks.h"

#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/ITestGuide.h"
#include "plugin/foundation/MUtils.h"

namespace OrvexQuelo4 {

std::shared_ptr<CMeasurement> ChannelMarks::header(const CChannelStore& store) {
    static const QString headerCode = QStringLiteral("CHNAME");
    for (const auto& m : store.MeasurementColl())
        if (m->Key().contains(headerCode, Qt::CaseInsensitive)) return m;
    // Null when no key contains the code, so callers check before using the row.
    return nullptr;
}

bool ChannelMarks::has(const CMeasurement& header, const QString& mark) {
    return header.DescriptionText().contains(mark, Qt::CaseInsensitive);
}

bool ChannelMarks::add(CMeasurement& header, const QString& mark) {
    // A repeated alarm adds nothing: " (a)" on "Pump (a)" leaves one mark.
    if (has(header, mark)) return false;
    header.setDescriptionText(header.DescriptionText() + mark);
    return true;
}

bool ChannelMarks::remove(CMeasurement& header, const QStringList& marks) {
    bool marked = false;
    for (const QString& mark : marks)
        marked = marked || has(header, mark);
    if (!marked) return false;
    QString text = header.DescriptionText();
    // Every occurrence goes: "Pump (a) (b)" with both marks given becomes "Pump".
    for (const QString& mark : marks)
        text.remove(mark, Qt::CaseSensitive);
    header.setDescriptionText(text);
    return true;
}

void ChannelMarks::push(const CMeasurement& header) {
    if (ITestGuide* guide = MUtils::GlobalTGObj())
        guide->UpdateResultItem(header.Key(), header.DescriptionText());
}

} // namespace OrvexQuelo4
