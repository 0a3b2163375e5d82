#pragma once

#include <QString>
#include <memory>
#include <vector>

class CTrumpetCurveSetting;

namespace OrvexQuelo4 {

// The entries of the preferences page's preset list, in the order the list shows them: each
// entry's order text (the name of the registry subkey the preset is saved under) and the preset
// object itself. The page keeps it in step with its list; the preferences object holds it, so a
// save after the page has gone still writes the presets in the order the user left them.
class PresetListItems {
public:
    struct Entry {
        QString order;
        std::shared_ptr<CTrumpetCurveSetting> preset;
    };

    const std::vector<Entry>& entries() const { return m_entries; }
    void setEntries(std::vector<Entry> entries) { m_entries = std::move(entries); }
    int count() const { return static_cast<int>(m_entries.size()); }

private:
    std::vector<Entry> m_entries;
};

} // namespace OrvexQuelo4
