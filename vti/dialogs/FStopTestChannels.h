#pragma once

#include "vti/dialogs/ChannelLists.h"
#include "vti/dialogs/RunGrid.h"

#include <QDialog>
#include <functional>
#include <vector>

namespace orvex {
class GridControl;
}
class QLabel;
class QPushButton;

// The stop window: the run's channels in the channel grid, a box on every channel still
// running; Stop marks the checked channels stop-requested, Cancel marks nothing. A lost channel
// reads as lost and has no box: it measures nothing more, and whatever stop the window gives
// (the user's Stop, or its going once nothing else runs) winds it down as well.
class FStopTestChannels : public QDialog {
    Q_OBJECT
public:
    // Marks the channel with the test channel number stop-requested.
    using StopRequest = std::function<void(int orgChnNumber)>;

    explicit FStopTestChannels(QWidget* parent = nullptr);

    void Initialize(const ChannelLists& lists, const std::vector<RunGrid::RunView>& runs, StopRequest stop);
    // Modal display, top-most first when asked; returns once the window has gone.
    void StopChannel(bool topMost);
    // The run as it stands now, while the window is open (channels ended by their own rules):
    // the grid offers only the channels still running, the user's checks on them kept; with
    // none left the window goes by itself, as a Stop with nothing more to stop (the run ends as
    // its channels did). A channel lost meanwhile reads as lost and loses its box.
    void followRuns(const std::vector<RunGrid::RunView>& runs);
    bool CancelClicked() const { return m_cancelClicked; }

    orvex::GridControl* grid() const { return m_grid; }
    QPushButton* stopButton() const { return m_btnStop; }
    QPushButton* cancelButton() const { return m_btnCancel; }

protected:
    void closeEvent(QCloseEvent* event) override;

public slots:
    void reject() override;

private:
    void btnStop_Click();
    void unload();

    orvex::GridControl* m_grid;
    QWidget* m_picChannel;
    QLabel* m_lblChannels;
    QLabel* m_label2;
    QPushButton* m_btnStop;
    QPushButton* m_btnCancel;
    // Marks the lost channels stop-requested, for the stop the window gives.
    void windDownLost();

    StopRequest m_stop;
    std::vector<int> m_lost; // test channel numbers of the lost channels not stopped
    bool m_cancelClicked = false;
    bool m_unloaded = false;
};
