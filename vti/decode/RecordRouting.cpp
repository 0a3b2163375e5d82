#include "vti/decode/RecordRouting.h"

#include "platform/automation/Runtime.h"

#include <algorithm>

namespace vti {

RecordRouting::RecordRouting(const QString& selectedChannelsTag, int analyzerIndex) {
    if (analyzerIndex < 0) return;
    m_analyzerIndex = analyzerIndex;
    const QStringList entries = selectedChannelsTag.split(u',');
    // The entry after the last "," is never an entry of its own.
    const int usable = static_cast<int>(entries.size()) - 1;
    for (int key = 1; key <= 4; ++key) {
        const int at = analyzerIndex * 4 + key - 1;
        if (at >= usable) break;
        // The tags come back from the link server, which any client may have written: an entry
        // outside the keys' range selects nothing (converting it to an int would overflow).
        const double value = orvex::rt::leadingNumber(entries.at(at));
        if (value >= 1 && value < 5 && static_cast<int>(value) == key) m_keys.push_back(key);
    }
}

int RecordRouting::testWideNumber(int key) const {
    if (std::find(m_keys.begin(), m_keys.end(), key) == m_keys.end()) return -1;
    return m_analyzerIndex * 4 + key;
}

} // namespace vti
