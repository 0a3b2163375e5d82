/*
 * Shows a run's channels in a modal grid and passes the ones the user checks to a stop callback.
 * Initialize must come first, as it supplies the callback, the rows and the list of lost channels;
 * StopChannel then blocks until the window hides. Meanwhile followRuns can update the grid or
 * close the window when nothing is left running. All exits go through unload(), which records a
 * cancel, and the two paths that count as a stop clear that flag afterwards.
 */
#include "vti/dialogs/FStopTestChannels.h"

#include "common/Guard.h"
#include "common/MConstants.h"
#include "platform/grid/GridControl.h"
#include "platform/grid/Twips.h"
#include "vti/dialogs/ChannelGrid.h"
#include "vti/dialogs/DialogForm.h"
#include "vti/dialogs/ChannelIcons.h"
#include "vti/dialogs/DialogTexts.h"
#include "platform/grid/DesignFont.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

using orvex::GridControl;
namespace twips = orvex::twips;

FStopTestChannels::FStopTestChannels(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    vti::dialogs::setUpForm(this, "FStopTestChannels", "29542::Quelo4 Plus - Stop test", 10425, 5220);

    m_label2 = new QLabel("29543::Please select the channels to stop the test", this);
    m_label2->setObjectName("Label2");
    m_label2->setFont(orvex::designfont::font("MS Sans Serif", 13));
    twips::place(m_label2, QRect(2160, 0, 6855, 495));

    // As wide as the form: the design's 10455 twips reached past its edge.
    m_grid = ChannelGrid::createGrid(this, QRect(0, 480, 10425, 4215));

    const auto band = ChannelGrid::createBand(this, QRect(0, 0, 1935, 495), "lblChannels");
    m_picChannel = band.band;
    m_lblChannels = band.label;

    m_btnStop = vti::dialogs::addButton(this, "29557::&Stop", "btnStop", QRect(2880, 4800, 1455, 375));
    m_btnStop->setDefault(true);
    m_btnCancel = vti::dialogs::addButton(this, "29558::&Cancel", "btnCancel", QRect(5640, 4800, 1575, 375));
    // Without auto-default, Cancel doesn't take over the Enter key when it gets the focus; Enter
    // stays with Stop.
    m_btnCancel->setAutoDefault(false);

    connect(m_grid, &GridControl::requestEdit, this, [this](int row, int col, int, bool& cancel) {
        orvex::guarded("OrvexQuelo4vti.FStopTestChannels.vgGrid_RequestEdit", [&] {
            m_grid->setRedraw(false);
            m_grid->setHighlightForeColor(m_grid->cellTextColor(row, col));
            m_grid->setRedraw(true);
            // Clicking a box toggles it at once; a cell without one is left to the grid's normal
            // handling.
            if (RunGrid::toggleStopMark(*m_grid, row, col))
                cancel = true; // the box is the edit: no editor opens
        });
    });
    connect(m_btnStop, &QPushButton::clicked, this, &FStopTestChannels::btnStop_Click);
    connect(m_btnCancel, &QPushButton::clicked, this, [this] {
        m_cancelClicked = true;
        unload();
    });

    orvex::guarded("OrvexQuelo4vti.FStopTestChannels.Form_Initialize",
                   [&] { vti::dialogs::translateControls(this); });
}

void FStopTestChannels::Initialize(const ChannelLists& lists, const std::vector<RunGrid::RunView>& runs,
                                   StopRequest stop) {
    orvex::guarded("OrvexQuelo4vti.FStopTestChannels.Initialize", [&] {
        m_grid->setImageList(ChannelIcons::stopImages());
        ChannelGrid::initHeaders(*m_grid, ChannelGrid::Dialog::Stop, m_picChannel, m_lblChannels);
        m_stop = std::move(stop);
        // Collects channels that are lost but not yet stopped. With channel 1 running, 2 lost, and
        // 3 lost and stopped, the list is just 2.
        m_lost.clear();
        for (const RunGrid::RunView& run : runs)
            if (run.Lost && !run.TestStopStatus) m_lost.push_back(run.OrgChnNumber);
        m_grid->setRedraw(false);
        RunGrid::fillStop(*m_grid, lists, runs);
        m_grid->setRedraw(true);
    });
}

void FStopTestChannels::StopChannel(bool topMost) {
    orvex::guarded("OrvexQuelo4vti.FStopTestChannels.StopChannel", [&] {
        if (topMost) MConstants::MakeTopMostForm(this);
        m_unloaded = false;
        exec();
    });
}

void FStopTestChannels::followRuns(const std::vector<RunGrid::RunView>& runs) {
    orvex::guarded("OrvexQuelo4vti.FStopTestChannels.followRuns", [&] {
        // Updates may keep arriving after the window has gone; they must not touch the grid or
        // clear the cancel flag.
        if (m_unloaded || !isVisible()) return;
        m_lost.clear();
        for (const RunGrid::RunView& run : runs)
            if (run.Lost && !run.TestStopStatus) m_lost.push_back(run.OrgChnNumber);
        // An empty list of runs also counts as nothing running. With channel 1 stopped and 2 lost,
        // the result is false, so 2 is wound down and the window closes.
        const bool running = std::any_of(runs.begin(), runs.end(), [](const RunGrid::RunView& run) {
            return !run.TestStopStatus && !run.Lost;
        });
        if (!running) {
            windDownLost();
            unload();
            m_cancelClicked = false;
            return;
        }
        m_grid->setRedraw(false);
        // A stopped channel is handled as stopped even if it is lost too. Cells of channels still
        // running aren't rewritten, which keeps the user's checks.
        for (const RunGrid::RunView& run : runs)
            if (run.TestStopStatus)
                RunGrid::dropStopMark(*m_grid, run.OrgChnNumber);
            else if (run.Lost)
                RunGrid::markLost(*m_grid, run.OrgChnNumber);
        m_grid->setRedraw(true);
    });
}

void FStopTestChannels::btnStop_Click() {
    orvex::guarded("OrvexQuelo4vti.FStopTestChannels.btnStop_Click", [&] {
        // Read before anything closes, since the grid's check icons are the only record of the
        // user's choice.
        const std::vector<int> chosen = RunGrid::checkedChannels(*m_grid);
        int count = 0;
        for (int number : chosen) {
            if (!m_stop) continue;
            orvex::step("OrvexQuelo4vti.FStopTestChannels.btnStop_Click", [&] { m_stop(number); });
            ++count;
        }
        // Also reached when no callback was given. The window stays open and the lost channels are
        // not wound down, so the user can check a box and try again.
        if (count == 0) {
            vti::dialogs::showMessage(this, QMessageBox::Warning,
                                      "29546::Please select any channel to stop the test.");
            return;
        }
        windDownLost();
        unload();
        // Must follow unload(), which sets the flag to true. The modal loop returns only once this
        // handler is done, so the caller of StopChannel sees false.
        m_cancelClicked = false;
    });
}

void FStopTestChannels::windDownLost() {
    for (int number : m_lost)
        if (m_stop) orvex::step("OrvexQuelo4vti.FStopTestChannels.windDownLost", [&] { m_stop(number); });
    // Cleared so that a later call can't request the same stops again.
    m_lost.clear();
}

void FStopTestChannels::unload() {
    // Every way the window goes counts as a cancel, unless Stop says otherwise afterwards.
    m_cancelClicked = true;
    m_unloaded = true;
    hide();
}

void FStopTestChannels::reject() {
    // Esc: the same as Cancel.
    unload();
}

// Skips QDialog's own handling, which would go through reject(), and takes the same exit directly.
void FStopTestChannels::closeEvent(QCloseEvent* event) {
    unload();
    event->accept();
}
