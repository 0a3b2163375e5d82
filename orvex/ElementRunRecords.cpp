/*
 * Keeps, per test element, the analyzer lists of its runs and the notes on its lost channels, in
 * two maps that are moved and forgotten together. startRun puts a fresh list in place for a run to
 * fill, noteRun afterwards stamps the run's times and ports on its records, and analyzersOf
 * answers with the newest list that holds anything. An element's earlier analyzers therefore
 * survive a later run that registers none.
 */
#include "orvex/ElementRunRecords.h"

#include "common/Clock.h"
#include "host/IMti.h"
#include "host/ITestElement.h"
#include "host/MtiList.h"
#include "platform/automation/Runtime.h"

namespace orvex::app {

// A null element still gets a usable list, but nothing here keeps it.
std::shared_ptr<MtiList> ElementRunRecords::startRun(const ITestElement* element) {
    auto records = std::make_shared<MtiList>();
    if (element) {
        RunRecords& kept = m_analyzers[element];
        // Only a filled list becomes the last one: after runs with 2, 0 and 0 analyzers, the list
        // of 2 is still there.
        if (kept.current && kept.current->Count() > 0) kept.last = kept.current;
        kept.current = records;
    }
    return records;
}

std::shared_ptr<MtiList> ElementRunRecords::analyzersOf(const ITestElement* element) const {
    const auto it = m_analyzers.find(element);
    if (it == m_analyzers.end()) return nullptr;
    const RunRecords& kept = it->second;
    return kept.current && kept.current->Count() > 0 ? kept.current : kept.last;
}

void ElementRunRecords::noteRun(const ITestElement* element, const QDateTime& start, const QDateTime& end,
                                const std::map<QString, int>& comOfSerial, const std::set<int>& runPorts) {
    // Call this before the element's next startRun, since only the current list is stamped.
    const auto it = m_analyzers.find(element);
    // A run that registered no analyzers leaves the records (and the times) of the run before.
    if (it == m_analyzers.end() || !it->second.current || it->second.current->Count() == 0) return;
    for (const auto& record : it->second.current->Items()) {
        if (!record) continue;
        // A serial without a known port still gets the times, only no port. With ports A=3 and B=5
        // and runPorts {3}, A is stamped and B skipped; an empty runPorts skips none.
        const auto com = comOfSerial.find(record->SerialNumber().trimmed());
        // Another run's analyzer on the same link server: its record stays as the plug-in made it
        // (its table rows count the analyzers in it), without the notes of this run.
        if (com != comOfSerial.end() && !runPorts.empty() && !runPorts.count(com->second)) continue;
        record->SetProperty(QLatin1String(kRunStart), start.toString(Qt::ISODate));
        record->SetProperty(QLatin1String(kRunEnd), end.toString(Qt::ISODate));
        if (com != comOfSerial.end()) record->SetProperty(QLatin1String(kCom), QString::number(com->second));
        if (Clock::scale() != 1)
            record->SetProperty(QLatin1String(kTimeScale), rt::invariantNumber(Clock::scale()));
    }
}

void ElementRunRecords::noteLostChannel(const std::shared_ptr<ITestElement>& element, int testChannel,
                                        const QString& why) {
    if (element) m_lostNotes[element][testChannel] = why;
}

void ElementRunRecords::forgetLostChannels(const std::shared_ptr<ITestElement>& element) {
    m_lostNotes.erase(element);
}

AnalyzerRecords::LostChannels
ElementRunRecords::lostNotesOf(const std::shared_ptr<ITestElement>& element) const {
    const auto it = m_lostNotes.find(element);
    return it == m_lostNotes.end() ? AnalyzerRecords::LostChannels{} : it->second;
}

void ElementRunRecords::adopt(const std::shared_ptr<ITestElement>& element,
                              const std::shared_ptr<MtiList>& records,
                              const AnalyzerRecords::LostChannels& lost) {
    // Goes in as the last list, so a current list with analyzers in it still takes precedence.
    if (records) m_analyzers[element.get()].last = records;
    if (!lost.empty()) m_lostNotes[element] = lost;
}

void ElementRunRecords::moveTo(const std::shared_ptr<ITestElement>& from,
                               const std::shared_ptr<ITestElement>& to) {
    if (const auto it = m_analyzers.find(from.get()); it != m_analyzers.end()) {
        RunRecords records = it->second;
        // Erasing before the insert keeps the entry when both elements are the same; the copy is
        // needed because erasing invalidates the iterator.
        m_analyzers.erase(it);
        m_analyzers[to.get()] = records;
    }
    if (const auto it = m_lostNotes.find(from); it != m_lostNotes.end()) {
        auto notes = it->second;
        m_lostNotes.erase(it);
        m_lostNotes[to] = notes;
    }
}

void ElementRunRecords::forget(const std::shared_ptr<ITestElement>& element) {
    // The key is a bare address, so an entry left behind could be found by a later element
    // allocated there.
    m_analyzers.erase(element.get());
    m_lostNotes.erase(element);
}

void ElementRunRecords::clear() {
    m_analyzers.clear();
    m_lostNotes.clear();
}

} // namespace orvex::app
