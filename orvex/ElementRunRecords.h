#pragma once

#include "orvex/AnalyzerRecords.h"

#include <QDateTime>
#include <QString>
#include <map>
#include <memory>
#include <set>

namespace orvex {
class ITestElement;
class MtiList;
} // namespace orvex

namespace orvex::app {

// What the document keeps of each element's runs beside the element's own part: the analyzer
// records of its last run that registered analyzers, those of the run under way (which take
// their place once that run registers its own), and what its run said of each test channel it
// lost. The document stores them after the element (AnalyzerRecords).
class ElementRunRecords {
public:
    // The notes of a run in its analyzer records, for the report's head.
    static constexpr const char* kRunStart = "HostRunStart";
    static constexpr const char* kRunEnd = "HostRunEnd";
    static constexpr const char* kCom = "HostCom";
    static constexpr const char* kTimeScale = "HostTimeScale";

    // The records of a new run of the element, which the run's analyzers are registered in;
    // those of the run before stay the element's until the new run registers some. Without an
    // element, records that nothing keeps.
    std::shared_ptr<MtiList> startRun(const ITestElement* element);
    // The records of the element's last run that registered analyzers; none before.
    std::shared_ptr<MtiList> analyzersOf(const ITestElement* element) const;
    // The run's start, end, clock scale and each analyzer's COM port, noted in the records of
    // the run's own analyzers (TestDocument::noteRun).
    void noteRun(const ITestElement* element, const QDateTime& start, const QDateTime& end,
                 const std::map<QString, int>& comOfSerial, const std::set<int>& runPorts);

    void noteLostChannel(const std::shared_ptr<ITestElement>& element, int testChannel, const QString& why);
    void forgetLostChannels(const std::shared_ptr<ITestElement>& element);
    AnalyzerRecords::LostChannels lostNotesOf(const std::shared_ptr<ITestElement>& element) const;

    // What a stored document holds of the element's last run: its records, when there are any,
    // and its lost channels, when it lost any.
    void adopt(const std::shared_ptr<ITestElement>& element, const std::shared_ptr<MtiList>& records,
               const AnalyzerRecords::LostChannels& lost);
    // The records of `from` become those of `to`, which takes its place in the document.
    void moveTo(const std::shared_ptr<ITestElement>& from, const std::shared_ptr<ITestElement>& to);
    void forget(const std::shared_ptr<ITestElement>& element);
    void clear();

private:
    struct RunRecords {
        std::shared_ptr<MtiList> last;
        std::shared_ptr<MtiList> current;
    };
    std::map<const ITestElement*, RunRecords> m_analyzers;
    // By element, the test channel and what its run said of the loss.
    std::map<std::weak_ptr<ITestElement>, AnalyzerRecords::LostChannels, std::owner_less<>> m_lostNotes;
};

} // namespace orvex::app
