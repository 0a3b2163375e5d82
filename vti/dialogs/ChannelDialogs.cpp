/*
 * Answers the questions an access object has for the user: which channels to test, whether priming
 * is done and which channels to stop. For a choice, scanChannels() opens a new window and
 * DisplayChannelDetails() fills it from the ports already held and then from the remaining COM
 * ports. btnOk_Click(), reached from the window or from a scan that confirms itself, copies the
 * grid into the runs and the channel record, then registers the selection. chooseChannels() shows
 * the window and reports the outcome through a global cancel flag. Priming and stopping use
 * short-lived windows fed with snapshots from listsOf() and runsOf().
 */
#include "vti/dialogs/ChannelDialogs.h"

#include "common/Guard.h"
#include "common/MConstants.h"
#include "link/client/CChannelInfo.h"
#include "link/client/CQuelo4Channel.h"
#include "link/client/GGlobals.h"
#include "platform/automation/Runtime.h"
#include "vti/CQuelo4VTI.h"
#include "vti/VtiGlobals.h"
#include "vti/dialogs/DialogTexts.h"
#include "vti/dialogs/FPrime.h"
#include "vti/dialogs/FSelectChannel.h"
#include "vti/dialogs/FStopTestChannels.h"
#include "vti/dialogs/SelectionGrid.h"
#include "vti/dialogs/SelectionState.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>

using OrvexQueloLink::CChannelInfo;
using OrvexQueloLink::GGlobals;
using vti::dialogs::tr;
namespace rt = orvex::rt;

namespace {

// The highest port number the scan tries; it starts at 1 and includes this one.
constexpr int kLastComPort = 256;

// Windows go with deleteLater: a window may still be on the call stack (a nested wait) when
// its owner lets it go.
void dropWindow(FSelectChannel* window) {
    if (window) window->deleteLater();
}

} // namespace

// The deleter is given once here, so each later reset() passes the old window to dropWindow()
// instead of deleting it on the spot.
ChannelDialogs::ChannelDialogs() : m_select(nullptr, &dropWindow) {}

ChannelDialogs::~ChannelDialogs() = default;

void ChannelDialogs::install() {
    // The factory makes a new object at each call, so the selection window and the self-confirm
    // result are not shared between two of them.
    IChannelAnswers::setDefaultFactory([] { return std::make_shared<ChannelDialogs>(); });
}

FSelectChannel* ChannelDialogs::selectionWindow() const {
    return m_select.get();
}

ChannelLists ChannelDialogs::listsOf(const CQuelo4VTI& vti) {
    ChannelLists lists;
    // Without a channel record the lists stay at their defaults, and the windows get those instead
    // of a null to check for.
    const auto info = vti.ChannelsInfo();
    if (!info) return lists;
    lists.TempPorts = info->TempPorts();
    lists.StorePorts = info->StorePorts();
    lists.StatusOfChannels = info->StatusOfChannels();
    lists.PollChannels = info->PollChannels();
    lists.SerNumOfChannels = info->SerNumOfChannels();
    lists.Quelo4SerNo = info->Quelo4SerNo();
    lists.StoreFWVersion = info->StoreFWVersion();
    return lists;
}

std::vector<RunGrid::RunView> ChannelDialogs::runsOf(const CQuelo4VTI& vti) {
    std::vector<RunGrid::RunView> runs;
    // Runs are numbered from 1, and a missing one is skipped. If run 2 of 3 is missing, runs 1 and
    // 3 stand at places 0 and 1, so a place in the result is not a run number.
    for (int32_t i = 1; i <= vti.ChnMeasurementCount(); ++i) {
        const auto run = vti.ChannelData(i);
        if (!run) continue;
        // Filled by position, so the values must follow the member order of RunView; a CommStatus
        // other than 0 becomes the last flag.
        runs.push_back({run->InstrumentNumber(), run->Key(), run->ConnectedPort(), run->OrgChnNumber(),
                        run->OrgChName(), run->PrimeStatus(), run->TestStopStatus(), run->CommStatus() != 0});
    }
    return runs;
}

// ------------------------------------------------------------------------------ channel choice

bool ChannelDialogs::scanChannels(CQuelo4VTI& vti) {
    return orvex::guarded(
        "OrvexQuelo4vti.FSelectChannel.DisplayChannelDetails",
        [&] {
            // A new window for every choice; the previous one (hidden after its OK) goes.
            m_select.reset(new FSelectChannel);
            // The window's signals can arrive after the access object is gone. The QPointer is
            // null by then, and the handlers do nothing.
            QPointer<CQuelo4VTI> access(&vti);
            FSelectChannel* window = m_select.get();
            QObject::connect(window, &FSelectChannel::rescanRequested, window, [this, access] {
                // A rescan begins the choice anew, so an earlier cancel must not be reported as
                // its outcome by chooseChannels().
                vti::globals().gblnSelectionCancelled = false;
                if (access) DisplayChannelDetails(*access);
            });
            // The result is not needed here: a refused OK leaves the window open for another try,
            // and an accepted one hides it.
            QObject::connect(window, &FSelectChannel::okRequested, window, [this, access] {
                if (access) btnOk_Click(*access);
            });
            QObject::connect(window, &FSelectChannel::cancelRequested, window, [this, access] {
                if (access) btnCancel_Click(*access);
            });
            // Must run before the self-confirmation: it sets m_autoSelected back to false and
            // fills the entries and lists that are judged below. The window can go while analyzers
            // are asked, hence the test that follows.
            DisplayChannelDetails(vti);
            // Only the scan before the first display confirms by itself: after a Refresh the user
            // is at the window and confirms with OK.
            if (m_select && !m_select->isUnloaded()) {
                const auto& g = vti::globals();
                SelectionGrid::AutoConfirm run;
                run.N = g.glTotalChannelsSelCustomSetup;
                run.remaining = g.glTotalChannelsRemaining;
                run.againRun = g.gblnAgainRunTest;
                run.allowFewer = g.gblnAllowFewer;
                // Takes the same path as the user's OK, so it can still be refused, for instance
                // because of a busy analyzer. The result is then false and the choice is left to
                // the user.
                if (SelectionGrid::confirmsItself(*m_select->grid(), m_select->channelEntries(), listsOf(vti),
                                                  run))
                    m_autoSelected = btnOk_Click(vti);
            }
            return m_autoSelected;
        },
        false);
}

void ChannelDialogs::DisplayChannelDetails(CQuelo4VTI& vti) {
    const char* where = "OrvexQuelo4vti.FSelectChannel.DisplayChannelDetails";
    m_autoSelected = false;
    auto& g = vti::globals();
    orvex::step(where, [&] {
        // The record is looked up again after create(), since there may be none when the link
        // server cannot be reached.
        if (!vti.ChannelsInfo()) vti.setChannelsInfo(CChannelInfo::create());
        if (const auto info = vti.ChannelsInfo()) info->ResetStoredData();
    });
    // Stays 0 until the scan is complete; a scan broken off because its window went leaves it so.
    vti.setPortCount(0);
    // A repeated run keeps the history, to which btnOk_Click() adds the channels of each
    // selection; any other scan starts with an empty one.
    if (!g.gblnAgainRunTest) SelectionState::instance().msUsedChannelHistory.clear();

    // Ports the link server already holds are shown with what was stored when they were opened,
    // and with the channels' status as the analyzer gives it now: that alone is asked of an
    // analyzer another run uses, "[STATUS]" through the port that run holds (with its reply
    // wait, up to three tries); nothing else is sent to it.
    QString ports;
    int analyzers = 0;
    std::vector<int> held;
    orvex::step(where, [&] {
        const auto array = GGlobals::QueloArray();
        const int32_t count = GGlobals::ArrayCount();
        // Leaves only this step: with no held ports the scan of the COM ports below still takes
        // place.
        if (count <= 0) return;
        // The count itself is included as an index, and the size test keeps that within the array:
        // with count 2 and three slots, 0, 1 and 2 are looked at, with two slots only 0 and 1.
        for (int32_t i = 0; i <= count && i < static_cast<int32_t>(array.size()); ++i) {
            const auto& object = array[static_cast<size_t>(i)];
            if (!object) continue;
            orvex::step(where, [&] {
                const int port = object->Port();
                if (port == 0) return;
                // Noted before the analyzer is taken over, so the port scan below does not open a
                // port that another run is using.
                held.push_back(port);
                vti.takeHeldAnalyzer(port, object->ChannelInfo());
                // Each port is followed by a comma, the last one too: ports 3 and 7 give "3,7,".
                ports += QString::number(port) + ",";
                ++analyzers;
            });
        }
    });
    for (int port = 1; port <= kLastComPort; ++port) {
        if (std::find(held.begin(), held.end(), port) != held.end()) continue;
        bool exists = false;
        // The flag starts as false, so a port counts as absent unless the check says otherwise.
        orvex::step(where, [&] { exists = MConstants::CommPortExists(port) != 0; });
        if (!exists) continue;
        orvex::step(where, [&] {
            // Only an answer of 1 adds the port; text and count grow together so that they
            // describe the same analyzers.
            if (vti.QueryPort(static_cast<int16_t>(port), emtQuelo4, true) == 1) {
                ports += QString::number(port) + ",";
                ++analyzers;
            }
        });
        if (!m_select) return; // the window went while an analyzer was asked
    }
    orvex::step(where, [&] {
        // No record when the link server cannot be reached: the window shows no analyzer.
        if (const auto info = vti.ChannelsInfo()) info->TempPorts(ports);
    });
    // Counts held and newly found analyzers alike. btnOk_Click() later replaces it with the count
    // for the selection.
    vti.setPortCount(analyzers);
    if (m_select) m_select->showChannels(listsOf(vti), g.glTotalChannelsSelCustomSetup);
}

bool ChannelDialogs::chooseChannels(CQuelo4VTI& vti, bool firstShow) {
    (void)vti;
    // True means cancelled, so without a window the caller is told that no choice was made.
    if (!m_select) return true;
    if (firstShow)
        m_select->SelectChannel(MConstants::TestGuideSetting());
    else
        m_select->SelectChannel(false);
    // The outcome travels through the global flag: btnOk_Click() clears it, and so does a rescan.
    return vti::globals().gblnSelectionCancelled;
}

bool ChannelDialogs::btnOk_Click(CQuelo4VTI& vti) {
    const char* where = "OrvexQuelo4vti.FSelectChannel.btnOk_Click";
    return orvex::guarded(
        where,
        [&] {
            if (!m_select) return false;
            FSelectChannel* window = m_select.get();
            auto& state = SelectionState::instance();
            auto& g = vti::globals();
            const auto info = vti.ChannelsInfo();
            if (!info) return false;
            // Stays empty if the version cannot be read; the grid is collected all the same.
            QString firmware;
            orvex::step(where, [&] { firmware = info->StoreFWVersion(); });
            // Reads the whole grid into one result first; the steps below only hand that out to
            // the runs, the channel record and the globals.
            const SelectionGrid::Outcome out = SelectionGrid::collect(*window->grid(), firmware);

            state.msChannelAssignment = out.channelAssignment;
            for (size_t i = 0; i < out.runs.size(); ++i) {
                orvex::step(where, [&] {
                    const auto& r = out.runs[i];
                    // Results count from 0 and runs from 1: the first selected channel becomes run
                    // 1.
                    const int32_t n = static_cast<int32_t>(i) + 1;
                    // Has to come before ChannelData(n), whose run is filled in straight away.
                    vti.InitializeTheChannel(n);
                    const auto run = vti.ChannelData(n);
                    run->setOrgChName(r.OrgChName);
                    run->setChnSerialNumber(r.ChnSerialNumber);
                    run->setConnectedPort(r.ConnectedPort);
                    run->setKey(r.Key);
                    run->setName(r.Name);
                    run->setInstrumentNumber(r.InstrumentNumber);
                    run->setCOMIndex(r.COMIndex);
                    run->setOrgChnNumber(r.OrgChnNumber);
                    run->setFWVersion(r.FWVersion);
                    run->setTestGuideCaption(r.TestGuideCaption);
                });
            }
            // Ends before the channel record, the totals and the registration are touched. The
            // runs are already filled by now, but the window stays open and the next OK fills them
            // again from the grid.
            if (out.busyAnalyzer > 0) {
                vti::dialogs::showMessage(
                    window, QMessageBox::Warning,
                    "21012::Please stop all tests which are running in Quelo-4 Plus #%%1",
                    {QString::number(out.busyAnalyzer)});
                return false;
            }

            orvex::step(where, [&] { info->ConnectedChannels(out.ConnectedChannels); });
            orvex::step(where, [&] { info->SelectedChannels(out.SelectedChannels); });
            orvex::step(where, [&] { info->SelectedChannelsTag(out.SelectedChannelsTag); });
            orvex::step(where, [&] { info->StatusOfChannels(out.StatusOfChannels); });
            orvex::step(where, [&] { info->StorePorts(out.StorePorts); });
            vti.setPortCount(out.PortCount);
            orvex::step(where, [&] { info->UsedChannels(out.UsedChannels); });
            state.msUsedChannelHistory += out.usedHistory;
            g.glTotalChSelectedForTest = out.SelectedChannels;
            g.gblnSelectionCancelled = false;
            state.msLastAssignment = state.msChannelAssignment;

            // selectionMessage() answers false for this case, which becomes the answer of the OK;
            // the two numbers are not used by this message.
            if (out.SelectedChannels == 0) return selectionMessage(SelectionMessage::NoChannel, 0, 0);
            // The limit applies only to a repeated run: with 2 channels remaining, 2 selected pass
            // and 3 are refused.
            if (g.gblnAgainRunTest && out.SelectedChannels > g.glTotalChannelsRemaining)
                return selectionMessage(SelectionMessage::TooMany, 0, 0);

            // Only a selection that holds is registered, with the run's own ports; a later OK from
            // the same window replaces what an earlier one registered.
            orvex::step(where, [&] {
                const int32_t pid = static_cast<int32_t>(QCoreApplication::applicationPid());
                // replace() changes the string it is called on, so it works on a copy and the
                // status in the result keeps its backslashes. The text is the ports, "@" and the
                // status, starting for example with "3,7,@".
                const QString text = out.StorePorts + "@" + QString(out.StatusOfChannels).replace("\\", " ");
                // Removes the entry under the same process and window before adding the new one,
                // so the order of these two calls matters.
                GGlobals::UnRegisterInstance(pid, vti.TestGuideHwnd());
                GGlobals::RegisterInstances(pid, vti.TestGuideHwnd(), text);
            });
            // Reached only when each check above has passed; every refusal returns earlier and
            // leaves the window up.
            window->confirmAndHide();
            return true;
        },
        false);
}

void ChannelDialogs::btnCancel_Click(CQuelo4VTI& vti) {
    cancelSelection(vti, "OrvexQuelo4vti.FSelectChannel.btnCancel_Click");
}

// Only the question about fewer channels can be answered with true. The other messages give false,
// so a caller can return the result directly as its refusal.
bool ChannelDialogs::selectionMessage(SelectionMessage message, int selected, int rows) {
    return orvex::guarded(
        "OrvexQuelo4vti.CQuelo4VTI.CheckTheDetails",
        [&] {
            // Null when no selection window exists; the message then has no parent.
            QWidget* parent = m_select.get();
            switch (message) {
            case SelectionMessage::NoChannel:
                vti::dialogs::showMessage(parent, QMessageBox::Information,
                                          "29545::Please select any channel to test");
                return false;
            case SelectionMessage::TooMany:
                vti::dialogs::showMessage(
                    parent, QMessageBox::Warning,
                    "29544::There are not enough channels data available to test.Please "
                    "select from custom setup");
                return false;
            case SelectionMessage::TooFew:
                vti::dialogs::showMessage(
                    parent, QMessageBox::Warning,
                    "29514::There are not enough channels available. Please connect another "
                    "Quelo-4 Plus unit.");
                return false;
            case SelectionMessage::FewerQuestion: {
                // With 2 selected and 4 rows the numbers filled in are 2 and 4, in that order.
                const QString text = tr("21016::You have selected only %%1 channels to test against %%2",
                                        {QString::number(selected), QString::number(rows)}) +
                                     ".\r\n" + tr("21017::Cilck 'OK' - To continue with selected channels.") +
                                     "\r\n" + tr("21018::Click 'Cancel' - To connect more channels.");
                QMessageBox box(QMessageBox::Information, tr("20952::Orvex Quelo-4 Plus Plug-In"), text,
                                QMessageBox::Ok | QMessageBox::Cancel, parent);
                // Closing the box without a button counts as Cancel, so only an explicit OK goes
                // on with fewer channels.
                return box.exec() == QMessageBox::Ok;
            }
            }
            return false;
        },
        false);
}

// ------------------------------------------------------------------------------------ priming

IChannelAnswers::PrimeAnswer ChannelDialogs::primeChannels(CQuelo4VTI& vti, bool enableCancel) {
    return orvex::guarded(
        "OrvexQuelo4vti.FPrime.Show",
        [&] {
            FPrime window;
            // The callbacks below outlive single events of the window and may run after the access
            // object is gone; each tests this pointer and then reports "not primed", no channels,
            // or does nothing.
            QPointer<CQuelo4VTI> access(&vti);
            FPrime::Run run;
            run.allPrimed = [access] {
                return access && access->CheckStatusString(true, false, nullptr, false);
            };
            run.channels = [access] { return access ? runsOf(*access) : std::vector<RunGrid::RunView>{}; };
            // Read at each call and not copied once, so a change during priming is seen.
            run.autoStart = [] { return vti::globals().gblnAutoStart; };
            run.cancelled = [access] {
                if (access) access->SetPrimeCancelled(true);
            };
            run.testId = vti.mlTestID();
            window.Initialize(listsOf(vti), runsOf(vti), vti::globals().glTotalChannelsSelCustomSetup, run);
            window.EnableCancel(enableCancel);
            // Translates the window's own answer type into the interface's. A closed window leaves
            // the switch and gives Closed, the same value that guarded() is handed as its
            // fallback.
            switch (window.showModal(MConstants::TestGuideSetting())) {
            case FPrime::PrimeAnswer::Start:
                return PrimeAnswer::Start;
            case FPrime::PrimeAnswer::AutoStart:
                return PrimeAnswer::AutoStart;
            case FPrime::PrimeAnswer::Cancel:
                return PrimeAnswer::Cancel;
            case FPrime::PrimeAnswer::Closed:
                break;
            }
            return PrimeAnswer::Closed;
        },
        PrimeAnswer::Closed);
}

// ------------------------------------------------------------------------------------ stopping

bool ChannelDialogs::chooseChannelsToStop(CQuelo4VTI& vti) {
    // True means that the user cancelled; it is also the fallback, so a failure does not pass for
    // a choice to stop.
    return orvex::guarded(
        "OrvexQuelo4vti.FStopTestChannels.StopChannel",
        [&] {
            FStopTestChannels window;
            QPointer<CQuelo4VTI> access(&vti);
            // Only marks the run as stopped, looking it up by its original channel number; a
            // number without a run is ignored.
            const FStopTestChannels::StopRequest stop = [access](int number) {
                if (!access) return;
                if (const auto run = access->Channel(QString::number(number), true))
                    run->setTestStopStatus(true);
            };
            const std::vector<RunGrid::RunView> runs = runsOf(vti);
            // Nothing but lost channels left to stop: there is nothing to choose, and the stop
            // winds them down.
            if (std::none_of(runs.begin(), runs.end(),
                             [](const RunGrid::RunView& run) { return !run.TestStopStatus && !run.Lost; })) {
                // Marks the lost runs and passes over those already stopped. With one stopped and
                // two lost, the two are marked and no window appears. An empty list also comes
                // here and gives false.
                for (const RunGrid::RunView& run : runs)
                    if (!run.TestStopStatus) stop(run.OrgChnNumber);
                return false;
            }
            window.Initialize(listsOf(vti), runs, stop);
            // The run goes on while the window waits for a choice: channels that reach their
            // rules meanwhile drop out of it, and it goes once nothing runs any more.
            QObject::connect(&vti, &CQuelo4VTI::channelsEnded, &window, [&window, access] {
                // The window is the context of this connection, so the connection ends with it and
                // the captured reference is not used afterwards. Each signal brings a fresh
                // snapshot of the runs.
                if (access) window.followRuns(runsOf(*access));
            });
            // The connection above has to stand before this call, which returns only once the
            // window is done; CancelClicked() is read after that.
            window.StopChannel(MConstants::TestGuideSetting());
            return window.CancelClicked();
        },
        true);
}

namespace {
// The library's own dialogs answer every access object unless a caller hands answers in.
[[maybe_unused]] const bool dialogsInstalled = (ChannelDialogs::install(), true);
} // namespace
