#pragma once

#include <functional>
#include <memory>

class CQuelo4VTI;

// The user's answers to the three channel dialogs, asked by the access object at the points of a
// run where it needs them: the channel choice (InitVTI), the priming answer (StartTest,
// StartChannel) and the choice of channels to stop (StopTest). The channel dialogs answer through
// modal windows; headless runs (the command-line driver, end-to-end tests) hand the answers in
// beforehand. Every call runs on the UI thread and may pump messages.
class IChannelAnswers {
public:
    virtual ~IChannelAnswers() = default;

    // --- channel choice ---

    // The scan: clears the stored data of vti.ChannelsInfo() (creating the record when there is
    // none), writes the access object's PortCount, takes over the records of the ports the link
    // server already has open, identifies every other COM port with vti.QueryPort(port,
    // emtQuelo4, true) and writes TempPorts with the analyzer ports found (open ones first).
    // Returns true when the choice is confirmed by the scan alone (no need to show anything).
    virtual bool scanChannels(CQuelo4VTI& vti) = 0;

    // Lets the user choose; returns when the choice was confirmed (OK) or given up (Cancel, Esc,
    // closing). `firstShow` is true for the first showing after the scan (the one that is made
    // topmost when the host's test guide setting asks for it) and false when the access object
    // shows the choice again after refusing a selection.
    // OK creates the channel records (vti.InitializeTheChannel(1..n), vti.ChannelData(i)) and
    // writes ConnectedChannels, SelectedChannels, SelectedChannelsTag, StatusOfChannels,
    // StorePorts and UsedChannels into vti.ChannelsInfo(), the PortCount, the process-wide count
    // of selected channels, registers the client with the link server and clears the selection's
    // cancel flag (vti::globals().gblnSelectionCancelled). Cancel clears the stored data of
    // vti.ChannelsInfo(), ends a further run of remaining channels and sets the cancel flag and
    // gblnTestCancelled. Returns the cancel flag.
    virtual bool chooseChannels(CQuelo4VTI& vti, bool firstShow) = 0;

    // The access object's judgement of a confirmed choice: `selected` channels against the
    // configuration's `rows`. The refusals are told to the user (NoChannel "29545::Please select
    // any channel to test", TooMany "29544::There are not enough channels data available to
    // test.Please select from custom setup", TooFew "29514::There are not enough channels
    // available. Please connect another Quelo-4 Plus unit."); FewerQuestion asks "21016::You have
    // selected only %%1 channels to test against %%2" with the 21017/21018 lines and returns true
    // for OK (go on with the selected channels) and false for Cancel. Without a window nothing is
    // shown and the question is answered OK.
    enum class SelectionMessage { NoChannel, TooMany, TooFew, FewerQuestion };
    virtual bool selectionMessage(SelectionMessage message, int selected, int rows) {
        (void)selected;
        (void)rows;
        return message == SelectionMessage::FewerQuestion;
    }

    // --- priming ---

    enum class PrimeAnswer {
        Start,     // the user pressed Start once every channel was primed
        AutoStart, // the same, pressing Autostart
        Cancel,    // the user cancelled priming
        Closed,    // the priming closed without an answer (Esc, or no answer in time)
    };

    // Shows the priming of the run's channels until the user answers. While it waits it polls the
    // analyzers every 500 ms with vti.CheckStatusString(true, false, nullptr, false) (which marks
    // the channels primed) and may offer Start and Autostart only once that call returned true;
    // Autostart is offered only when the process-wide auto-start flag is set. `enableCancel` is
    // false during the restart of a single channel. The access object applies the answer's
    // effects on the channels itself.
    virtual PrimeAnswer primeChannels(CQuelo4VTI& vti, bool enableCancel) = 0;

    // --- stopping ---

    // Lets the user choose which of the running channels to stop: marks each chosen one with
    // setTestStopStatus(true) (vti.Channel(number, true) finds a channel by its test channel
    // number). Returns true when the choice was cancelled (nothing is to be stopped).
    virtual bool chooseChannelsToStop(CQuelo4VTI& vti) = 0;

    // --- which answers a new access object uses ---

    using Factory = std::function<std::shared_ptr<IChannelAnswers>()>;
    // The answers every new CQuelo4VTI starts with (CQuelo4VTI::setAnswers replaces them for one
    // object). The channel dialogs install theirs; without a factory an access object has no
    // answers: the choice counts as cancelled, priming as closed and a stop choice as cancelled.
    static void setDefaultFactory(Factory factory);
    static std::shared_ptr<IChannelAnswers> createDefault();
    // The factory installed now (empty when none is): for a caller that puts its own in place for
    // a while and then the one before back.
    static Factory defaultFactoryNow();

protected:
    // What a cancelled channel choice leaves behind, whoever answers: the stored data of
    // vti.ChannelsInfo() cleared, a further run of remaining channels ended, and the selection
    // and the test marked cancelled. `where` names the caller in the trace of a failure.
    static void cancelSelection(CQuelo4VTI& vti, const char* where);
};
