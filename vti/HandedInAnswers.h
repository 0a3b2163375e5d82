#pragma once

#include "vti/IChannelAnswers.h"

#include <QString>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace OrvexQueloLink {
class CChannelInfo;
}

// Answers handed in before a run, for runs without windows (the command-line driver, the host
// program's headless mode, tests): which analyzer channels take part under which test channel
// numbers, what the priming answer is and whether a stop choice is cancelled. Everything the
// channel dialogs write into the access object on OK is written here from the handed-in choice.
class HandedInAnswers : public IChannelAnswers {
public:
    struct Choice {
        int comPort = 0;     // the analyzer's COM port
        int key = 0;         // the channel on the analyzer, 1..4
        int testChannel = 0; // the test channel number the user gives it
    };
    struct Settings {
        // COM ports to identify; empty: every COM port that exists (1 to 256).
        std::vector<int> scanPorts;
        std::vector<Choice> channels;
        // Start, AutoStart (taken as Start unless the run allows auto-start) or Cancel.
        PrimeAnswer primeAnswer = PrimeAnswer::Start;
        // Priming that has not finished within this clock time closes without an answer.
        int primeTimeoutMs = 120000;
        // A stop choice stops every running channel, or is cancelled.
        bool cancelStop = false;
        // The choice is refused when this process's clock runs at another scale than the link
        // server's: for a program of its own, whose whole process runs at ORVEX_TIME_SCALE (a
        // test that sets the clocks of its libraries apart leaves it off).
        bool matchLinkServerScale = false;
    };

    explicit HandedInAnswers(Settings settings);

    bool scanChannels(CQuelo4VTI& vti) override;
    bool chooseChannels(CQuelo4VTI& vti, bool firstShow) override;
    // A refusal of the access object's is kept as the reason the choice failed, naming the test
    // channels concerned and the test's count of channels; the question whether fewer channels
    // will do is answered yes.
    bool selectionMessage(SelectionMessage message, int selected, int rows) override;
    PrimeAnswer primeChannels(CQuelo4VTI& vti, bool enableCancel) override;
    bool chooseChannelsToStop(CQuelo4VTI& vti) override;

    // The run is being given up (the program was interrupted): a priming wait ends at once,
    // without an answer, so the start winds down.
    void interrupt() { m_interrupted = true; }

    // Why the handed-in choice could not be taken; empty when it was.
    const QString& errorText() const { return m_error; }
    // How often priming was asked.
    int primeRequests() const { return m_primeRequests; }
    int stopRequests() const { return m_stopRequests; }
    // The analyzer ports the last scan found, in scan order.
    const std::vector<int>& foundPorts() const { return m_found; }

protected:
    // The analyzer channels and their test channel numbers that the next choice takes: a run of
    // the remaining channels gives the channels of the run before new numbers.
    const std::vector<Choice>& choice() const { return m_settings.channels; }
    void setChoice(std::vector<Choice> channels) { m_settings.channels = std::move(channels); }

private:
    // Why the priming wait ended without every channel primed: the wait, the channels still
    // priming and how long they were seen priming (clock milliseconds).
    QString notPrimedText(const CQuelo4VTI& vti, int64_t seenMs) const;

    // A port the link server cannot open (another run, or another program, has it open) is
    // waited for this long (real time: the other run goes at its own pace), asked this often.
    static constexpr int kInUseWaitRealMs = 20000;
    static constexpr int kInUseLookRealMs = 250;
    // Identifies the analyzer on `port`; true when found. m_lastQueryBusy says whether the port
    // could not be opened.
    bool queryPort(CQuelo4VTI& vti, int port);
    // The record a run that holds `port` on the link server gave it; none while nobody does.
    static std::shared_ptr<OrvexQueloLink::CChannelInfo> runRecordOf(int port);
    // Identifies the analyzer on `port`, waiting while the port is in use, or takes it as
    // another run that holds the port recorded it; true when one was found.
    bool identify(CQuelo4VTI& vti, int port);
    // The programs other than the link server that have the port's device open (PortHolders).
    static QStringList otherProgramsOn(int port);
    bool refuse(CQuelo4VTI& vti, const QString& text);

    Settings m_settings;
    QString m_error;
    // Why the run cannot go on at this process's time scale; empty while it can.
    QString m_scaleRefusal;
    // Why the handed-in channels could not be taken for the run (another run holds one, or the
    // link server could not be asked); empty when they were.
    QString m_claimRefusal;
    std::vector<int> m_found;
    // The ports that stayed in use by another run while this one waited to identify them.
    // The channels that a run of this system which has ended left measuring, by (COM port, key),
    // with who left them: read when the analyzer's status is, before the identification's own
    // close may end them, so that the two tell one moment.
    std::map<std::pair<int, int>, QString> m_leftByEndedRun;
    // Of those, when an end was first asked of the channel since its run took it (its stop that
    // was not answered, a last close's "[BYE]"), read with them: the test measuring there is that
    // run's only if it started before.
    std::map<std::pair<int, int>, qint64> m_endAskedOf;
    void noteLeftChannels(CQuelo4VTI& vti, int port);
    std::set<int> m_inUse;
    // The other programs that had a port's device open as its analyzer was asked: a terminal
    // program reading it may end once the link server has set the port up, with the answers.
    std::map<int, QStringList> m_holders;
    bool m_lastQueryBusy = false;
    int m_primeRequests = 0;
    bool m_interrupted = false;
    int m_stopRequests = 0;
};
