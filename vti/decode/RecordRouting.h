#pragma once

#include <QString>
#include <vector>

namespace vti {

// Which channels of one analyzer take records, from the run's selection tags (four entries per
// analyzer, each followed by ","; the key "1".."4" of a selected channel, else "0").
// The analyzer index is the analyzer's place in the run, the same index that numbers the
// test-wide channels: (analyzer index x 4) + key.
class RecordRouting {
public:
    RecordRouting() = default;
    RecordRouting(const QString& selectedChannelsTag, int analyzerIndex);

    // Keys whose records are gathered, in key order; empty when the analyzer is unknown.
    const std::vector<int>& keys() const { return m_keys; }
    // The test-wide channel number of a key, or -1 when the key takes no records.
    int testWideNumber(int key) const;
    int analyzerIndex() const { return m_analyzerIndex; }

private:
    int m_analyzerIndex = -1;
    std::vector<int> m_keys;
};

} // namespace vti
