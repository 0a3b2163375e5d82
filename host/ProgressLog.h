#pragma once

#include "host/IProgressLog.h"

#include <QString>
#include <vector>

namespace orvex {

// The host's progress log: keeps what the loaders noticed, in order.
class ProgressLog : public IProgressLog {
public:
    struct Entry {
        int severity;
        QString source;
        QString text;
    };

    void Add(int severity, const QString& source, const QString& text) override {
        m_entries.push_back({severity, source, text});
    }
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

} // namespace orvex
