#pragma once

#include "host/ResultStatus.h"
#include "orvex/BolusDemands.h"
#include "orvex/DemandWatch.h"
#include "orvex/GuideDriver.h"
#include "orvex/RunAnswers.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvex {
class ITestElement;
class IResultData;
class TestSetup;
} // namespace orvex

namespace orvex::app {

struct CommandLine;
class HostSetup;
class RunOutputs;
class RunWatch;
class TestDocument;

// One element's run in a headless run: the handed-in answers stand in for the user at the
// channel dialogs, the test guide window is driven through the run (the bolus demands of
// --trigger included) while the watch looks at its channels, and then what became of it is
// taken: the lost channels and the analyzers go to the document, the run's problems to the
// outcome, the runner's note to the result's comment, and the screenshots, when asked for, to
// the output folder.
class ElementRun {
public:
    struct Outcome {
        bool started = false;
        bool ended = false;
        bool kept = false;
        long status = resultstatus::kNotJudged;
        QString problem;
        // Why and when the runner broke the run off ("interrupted by SIGINT at ..."), else empty.
        QString aborted;
    };
    // What the run works with: the runner's, which outlive it.
    struct Parts {
        TestDocument& document;
        const CommandLine& options;
        HostSetup& setup;
        QTextStream& out;
        QTextStream& err;
        RunWatch& watch;
        RunOutputs& outputs;
        // The first termination signal, 0 while none came.
        const int& signal;
    };

    // The element `index` (from 0) of the document.
    ElementRun(const Parts& parts, int index);
    ElementRun(const ElementRun&) = delete;
    ElementRun& operator=(const ElementRun&) = delete;

    Outcome run();

private:
    RunAnswers* current() const;
    // Every access object the element makes for this run gets the handed-in answers; they stay
    // until the next element's run replaces them.
    void installAnswers();
    void hookDriver();
    // A look of the driver at the window: the channels, the notes, the stall and the progress.
    void look();
    // An analyzer taken without its serial or firmware is named once, as the run goes on.
    void showIdentificationNotes(const RunAnswers& answers);
    void perform();
    // After the run: the last look at its channels, the demands no bolus answered, the lost
    // channels and the analyzers noted in the document, the channels of a lost link server.
    void takeTheEnd();
    void noteChannelsInDocument();
    // The demands the run never came to (its end, a channel's, a signal before their seconds):
    // each said, and kept for the result's note with why.
    void noteDemandsLeft();
    // Why a demand was left whose channel had ended by `rule` ("volume reached").
    BolusDemands::Left endedBy(const GuideDriver::Demand& d, const QString& rule) const;
    // Whether the demand, due with its channel's clock at `clockMs`, can no longer reach the
    // channel's run: said and kept with why when so (GuideDriver::setPastTheEnd).
    bool pastTheEnd(const GuideDriver::Demand& d, std::optional<int64_t> clockMs);
    // Whether a press now would bring the demand inside the lockout after a bolus the channel's
    // demand before started late, where it was not asked to come (DemandWatch::insideALateLockout):
    // such a demand is not given, and the run says why.
    bool insideALateLockout(const GuideDriver::Demand& d, std::optional<int64_t> clockMs);
    // Whether the run's access object has stopped the test channel on its own rule (no stop of
    // the run was asked for).
    bool stoppedByTheRun(int testChannel) const;
    // The demands given late since the last look, said with the second they came in.
    void sayLateDemands(bool atTheEnd = false);
    // Why the run could not start or broke off, each reason with what to check after it where
    // its text alone does not say, "; "-joined; empty when it ran to its end.
    QString problemsOf(const Outcome& outcome) const;
    // Why the channels did not start: the access objects' errors, an unanswered priming, the
    // messages the plug-in showed.
    QStringList notStartedProblems() const;
    // What broke a started run off: lost channels, the stall, a window that closed.
    QStringList brokenOffProblems(const Outcome& outcome) const;
    // The runner's note in the result's comment, in place of an earlier run's.
    void noteOnResult(const Outcome& outcome, IResultData& result) const;
    QString brokenOffNote(const Outcome& outcome) const;

    TestDocument& m_document;
    const CommandLine& m_options;
    HostSetup& m_setup;
    QTextStream& m_out;
    QTextStream& m_err;
    RunWatch& m_watch;
    RunOutputs& m_outputs;
    const int& m_signal;

    const int m_index;
    const std::shared_ptr<ITestElement> m_element;
    std::shared_ptr<std::vector<std::shared_ptr<RunAnswers>>> m_made;
    // Tells the demands each pass's records; held here only, so it ends with this run.
    std::shared_ptr<std::function<void()>> m_recordsSeen;
    GuideDriver m_driver;
    std::shared_ptr<TestSetup> m_runSetup;
    QDateTime m_started;
    int m_boxesBefore = 0;
    QString m_thrown;
    QString m_vtiError;
    std::map<QString, int> m_comOfSerial;
    qsizetype m_notesShown = 0;
    // Demands the pump was not given: said as they happen, and kept in the result's note.
    std::vector<std::pair<DemandWatch::Demand, QString>> m_demandsNotGiven; // with the reason
    // The demands the pump was given, and what followed each.
    DemandWatch m_demands;
    // How many demands each test channel was given, and those given late not yet said, each with
    // its number among its channel's and what held it back (empty: the run fell behind).
    std::map<int, size_t> m_givenCount;
    struct LateDemand {
        GuideDriver::Demand demand;
        size_t n = 0;
        QString why;
    };
    std::vector<LateDemand> m_lateDemands;
    // Every demand given, once, with its second and what followed it (the result's row of a
    // demand no bolus answered says why, and is said in its line).
    QStringList m_demandAccounts;
    // By test channel: the second its row's stop time ends its run in, and the time as written.
    std::map<int, std::pair<int, QString>> m_stopTimes;
    // By test channel, the LOCKOUT of its row: seconds and the row's text ("00:02").
    std::map<int, std::pair<int, QString>> m_lockouts;
    // The run has more than one channel: each demand is named with its channel.
    bool m_demandsToSeveral = false;
};

} // namespace orvex::app
