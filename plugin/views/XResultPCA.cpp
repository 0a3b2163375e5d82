/*
 * Fills the PCA grid and places a late measurement below its predecessor instead of at the end.
 * m_insertAt carries the position from one ShowMeasurementRow call to the next: a row that is
 * found moves it, a missing one is inserted right after it. ShowChangedRow handles one measurement
 * outside a walk, so it has to work out that position itself first.
 */
#include "plugin/views/XResultPCA.h"

#include "common/Guard.h"
#include "host/IMeasurement.h"
#include "host/IResultData.h"
#include "platform/listview/ListView.h"

#include <algorithm>

namespace OrvexQuelo4 {

XResultPCA::XResultPCA(QWidget* parent) : XResultFlow(parent, "XResultPCA") {}

int XResultPCA::positionOf(orvex::ListRow* row) const {
    const int count = m_list->rowCount();
    for (int guess = std::max(1, m_insertAt); guess <= std::min(m_insertAt + 2, count); ++guess)
        if (m_list->rowAt(guess) == row) return guess;
    return row->index();
}

void XResultPCA::ShowMeasurementRow(const std::shared_ptr<orvex::IMeasurement>& measurement) {
    // No trace here: a key without a row is the normal way a new measurement shows itself.
    orvex::ListRow* row = nullptr;
    try {
        row = m_list->findRow(measurement->Key());
        if (row) m_insertAt = positionOf(row);
    } catch (...) {
        row = nullptr;
    }
    if (!row) {
        if (m_insertAt != 0) {
            // AddRow can put a spacer in as well, so the row may not land at the position asked
            // for; positionOf reads back where it stands.
            ++m_insertAt;
            row = AddRow(measurement, m_insertAt);
            if (row) m_insertAt = positionOf(row);
        } else {
            // m_insertAt stays 0 here, so on a first fill each new row is appended in turn.
            row = AddRow(measurement, 0);
        }
    }
    if (!row) return;
    writeValueAndColour(row, measurement);
}

void XResultPCA::ShowChangedRow(long index, const std::shared_ptr<orvex::IMeasurement>& measurement,
                                orvex::IResultData& result) {
    if (orvex::ListRow* row = m_list->findRow(measurement->Key())) {
        writeValueAndColour(row, measurement);
        return;
    }
    m_insertAt = 0;
    // For index 5, if measurement 4 has no row and 3 stands at position 6, the new row is asked
    // for at 7. With no predecessor shown, m_insertAt stays 0 and the row is appended.
    for (long before = index - 1; before >= 1 && m_insertAt == 0; --before) {
        const auto previous = result.Measurement(orvex::Variant(static_cast<int>(before)));
        if (!previous) continue;
        if (orvex::ListRow* row = m_list->findRow(previous->Key())) m_insertAt = positionOf(row);
    }
    ShowMeasurementRow(measurement);
}

void XResultPCA::RemoveItems(const QString& sKey) {
    // A walk gives a measurement whose row went a row again; going on from changes would not.
    stopFollowing();
    orvex::guarded(where("RemoveItems").constData(), [&] { m_list->removeRow(sKey); });
}

} // namespace OrvexQuelo4
