#pragma once

#include "vti/IChannelAnswers.h"
#include "vti/dialogs/ChannelLists.h"
#include "vti/dialogs/RunGrid.h"

#include <QPointer>
#include <memory>
#include <vector>

class FSelectChannel;

// The channel dialogs as the access object's answers: the selection window with its scan of
// the COM ports, the priming window and the stop window, each shown modally when the access
// object asks. Every access object gets its own instance (see install()).
class ChannelDialogs : public IChannelAnswers {
public:
    ChannelDialogs();
    ~ChannelDialogs() override;

    // Makes the dialogs the answers of every new access object of this process.
    static void install();

    bool scanChannels(CQuelo4VTI& vti) override;
    bool chooseChannels(CQuelo4VTI& vti, bool firstShow) override;
    bool selectionMessage(SelectionMessage message, int selected, int rows) override;
    PrimeAnswer primeChannels(CQuelo4VTI& vti, bool enableCancel) override;
    bool chooseChannelsToStop(CQuelo4VTI& vti) override;

    // The selection window of the current choice (for tests and screenshots).
    FSelectChannel* selectionWindow() const;

    // The analyzer record's lists and the run's channels as the dialogs read them.
    static ChannelLists listsOf(const CQuelo4VTI& vti);
    static std::vector<RunGrid::RunView> runsOf(const CQuelo4VTI& vti);

private:
    void DisplayChannelDetails(CQuelo4VTI& vti);
    // True when the choice held and the window was hidden.
    bool btnOk_Click(CQuelo4VTI& vti);
    void btnCancel_Click(CQuelo4VTI& vti);

    std::unique_ptr<FSelectChannel, void (*)(FSelectChannel*)> m_select;
    bool m_autoSelected = false;
};
