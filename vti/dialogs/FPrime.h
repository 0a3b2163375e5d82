#pragma once

#include "vti/dialogs/ChannelLists.h"
#include "vti/dialogs/RunGrid.h"

#include <QDialog>
#include <QTimer>
#include <functional>
#include <vector>

namespace orvex {
class GridControl;
}
class QLabel;
class QPushButton;

// The priming window: the run's channels in the channel grid, each with a running mark until
// the analyzer reports it primed, then a check; once all are primed it offers Start (and
// Autostart when auto-start is on). The answer goes back to the access object, which applies it.
class FPrime : public QDialog {
    Q_OBJECT
public:
    // How the window was left.
    enum class PrimeAnswer {
        Start,     // Start, once every channel was primed
        AutoStart, // Autostart, the same
        Cancel,    // Cancel
        Closed,    // Esc or any other close
    };

    // What the window asks of its run while it polls.
    struct Run {
        // Polls the analyzers once (pumping messages); true when every channel is primed.
        std::function<bool()> allPrimed;
        // The run's channels as they stand now.
        std::function<std::vector<RunGrid::RunView>()> channels;
        // The process-wide auto-start flag.
        std::function<bool()> autoStart;
        // Called at once when the user cancels, so that a poll in progress stops waiting.
        std::function<void()> cancelled;
        int testId = 0;
    };

    explicit FPrime(QWidget* parent = nullptr);

    // Hides Start and Autostart, sets the grid up and fills it with the run's channels.
    void Initialize(const ChannelLists& lists, const std::vector<RunGrid::RunView>& runs, int N, Run run);
    void EnableCancel(bool enable);
    // Starts the 500 ms poll and shows the window modally; returns once it hides or unloads.
    PrimeAnswer showModal(bool topMost);

    bool PrimeIsReady() const { return m_ready; }
    PrimeAnswer answer() const { return m_answer; }

    orvex::GridControl* grid() const { return m_grid; }
    QTimer* primeTimer() { return &m_tmrPrime; }
    QPushButton* startButton() const { return m_btnStart; }
    QPushButton* autostartButton() const { return m_btnAutostart; }
    QPushButton* cancelButton() const { return m_btnCancel; }
    QLabel* primeCompleteLabel() const { return m_lblPrimeComp; }
    QLabel* helpLabel() const { return m_lblHelpTxt; }
    QLabel* statusLabel(int i) const { return m_lblStatus[i]; }
    QLabel* pleaseLabel(int i) const { return m_lblPlease[i]; }

    // One poll step (the timer's tick).
    void tmrPrime_Timer();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public slots:
    void reject() override;

private:
    void InitHeaders();
    void showPrimed();
    void finish(PrimeAnswer answer);
    void unload(PrimeAnswer answer);

    orvex::GridControl* m_grid;
    QWidget* m_picChannel;
    QLabel* m_lblChannels;
    QLabel* m_imgIcon;
    QLabel* m_lblHelpTxt;
    QLabel* m_lblPrimeComp;
    QLabel* m_lblStatus[2];
    QLabel* m_lblPlease[5];
    QWidget* m_shpGray;
    QPushButton* m_btnAutostart;
    QPushButton* m_btnStart;
    QPushButton* m_btnCancel;
    QTimer m_tmrPrime;
    Run m_run;
    bool m_ready = false;
    bool m_closed = false;
    bool m_inTick = false;
    bool m_headersDone = false;
    PrimeAnswer m_answer = PrimeAnswer::Closed;
};
