#include "vti/HandedInAnswers.h"

#include "common/Clock.h"
#include "common/Guard.h"
#include "common/MConstants.h"
#include "common/OwnRunChannels.h"
#include "common/Trace.h"
#include "common/Wait.h"
#include "link/client/CChannelInfo.h"
#include "link/client/CQuelo4Channel.h"
#include "link/client/GGlobals.h"
#include "link/client/LinkConnection.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"
#include "platform/registry/ComPortMap.h"
#include "platform/registry/PortHolders.h"
#include "vti/CQuelo4VTI.h"
#include "vti/LinkScale.h"
#include "vti/VtiGlobals.h"
#include "vti/dialogs/ChannelGrid.h"
#include "vti/dialogs/DialogTexts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <algorithm>
#include <set>
#include <unistd.h>

using OrvexQueloLink::CChannelInfo;
using OrvexQueloLink::GGlobals;
namespace rt = orvex::rt;

namespace {
constexpr const char* kAnswersWhere = "OrvexQuelo4vti.HandedInAnswers";
constexpr int kLastAnswerComPort = 256;

QStringList entries(const QString& list) {
    QStringList e = list.split(u',');
    if (!e.isEmpty()) e.removeLast();
    return e;
}

} // namespace

HandedInAnswers::HandedInAnswers(Settings settings) : m_settings(std::move(settings)) {}

bool HandedInAnswers::scanChannels(CQuelo4VTI& vti) {
    m_found.clear();
    // Interrupted before its run's access object was known: nothing is identified.
    if (m_interrupted) vti.giveUpRun();
    // The record lives in the link server: without one nothing can be identified, and the
    // choice is refused with the reason.
    if (!vti.ChannelsInfo()) {
        try {
            vti.setChannelsInfo(CChannelInfo::create());
        } catch (const orvex::RuntimeError& e) {
            m_error = QStringLiteral("The link server cannot be reached: ") + e.description();
            mTrace::Trace(m_error);
            return false;
        }
    }
    // Nothing is asked of the analyzers for a run whose clock would not keep their time.
    if (m_settings.matchLinkServerScale)
        m_scaleRefusal =
            LinkScale::refusal(orvex::Clock::scale(), qEnvironmentVariable("ORVEX_TIME_SCALE"),
                               LinkScale::ofLinkServer(OrvexQueloLink::LinkConnection::kStartTimeoutMs));
    if (!m_scaleRefusal.isEmpty()) return false;
    // The channels handed in are taken before their analyzers are asked anything: a run that
    // finds one taken is refused at once, naming the run that holds it, and does not hold the
    // port up for the runs that will run while it identifies the analyzers.
    std::vector<std::pair<int32_t, int32_t>> chosen;
    for (const Choice& c : m_settings.channels)
        if (c.comPort > 0 && c.key >= 1 && c.key <= 4) chosen.emplace_back(c.comPort, c.key);
    m_claimRefusal = m_interrupted ? QString() : vti.takeChosenChannels(chosen);
    if (!m_claimRefusal.isEmpty()) return false;
    orvex::guarded(kAnswersWhere, [&] {
        const auto info = vti.ChannelsInfo();
        info->ResetStoredData();
        vti.setPortCount(0);
        QString ports;
        std::set<int> held;
        // Ports the link server holds already: their stored records, with the channels' status
        // asked of the analyzer now (takeHeldAnalyzer).
        orvex::step(kAnswersWhere, [&] {
            const auto array = GGlobals::QueloArray();
            for (const auto& object : array) {
                if (!object) continue;
                orvex::step(kAnswersWhere, [&] {
                    const int port = object->Port();
                    if (port == 0) return;
                    const auto record = object->ChannelInfo();
                    if (!record) return;
                    noteLeftChannels(vti, port);
                    vti.takeHeldAnalyzer(port, record);
                    held.insert(port);
                    ports += QString::number(port) + u',';
                    m_found.push_back(port);
                });
            }
        });
        std::vector<int> candidates = m_settings.scanPorts;
        if (candidates.empty())
            for (int p = 1; p <= kLastAnswerComPort; ++p)
                if (MConstants::CommPortExists(p)) candidates.push_back(p);
        for (int port : candidates) {
            if (held.count(port)) continue;
            if (identify(vti, port)) {
                ports += QString::number(port) + u',';
                m_found.push_back(port);
            }
        }
        info->TempPorts(ports);
        vti.setPortCount(static_cast<int32_t>(m_found.size()));
    });
    return false;
}

QStringList HandedInAnswers::otherProgramsOn(int port) {
    // The link server has the port open for the runs on it: another run's hold is told by the wait
    // for a port in use (identify).
    return orvex::PortHolders::of(orvex::ComPortMap::devicePath(port), {QStringLiteral("OrvexQueloLink")});
}

void HandedInAnswers::noteLeftChannels(CQuelo4VTI& vti, int port) {
    std::set<int32_t> startsWanted;
    for (int key = 1; key <= 4; ++key) {
        QString who;
        m_endAskedOf.erase({port, key});
        if (!orvex::OwnRunChannels::leftByEndedRun(port, key, &who)) {
            m_leftByEndedRun.erase({port, key});
            continue;
        }
        m_leftByEndedRun[{port, key}] = who;
        if (const auto asked = orvex::OwnRunChannels::endAskedAt(port, key)) {
            m_endAskedOf[{port, key}] = *asked;
            startsWanted.insert(key);
        }
    }
    vti.wantTestStarts(port, startsWanted);
}

bool HandedInAnswers::identify(CQuelo4VTI& vti, int port) {
    m_inUse.erase(port);
    noteLeftChannels(vti, port);
    m_holders[port] = otherProgramsOn(port);
    if (queryPort(vti, port)) return true;
    // The port may be open on the link server for another run started with this one, which is
    // identifying the analyzer or taking it for its channels: this run waits for that, then
    // takes the analyzer as that run recorded it, or identifies it once the port is free.
    const QDeadlineTimer deadline(kInUseWaitRealMs);
    bool busy = m_lastQueryBusy;
    while (busy && !m_interrupted && !deadline.hasExpired()) {
        if (const auto record = runRecordOf(port)) {
            noteLeftChannels(vti, port);
            vti.takeHeldAnalyzer(port, record);
            return true;
        }
        orvex::waitUntilReal([this] { return m_interrupted; }, kInUseLookRealMs);
        if (m_interrupted) break;
        if (queryPort(vti, port)) return true;
        busy = m_lastQueryBusy;
    }
    if (busy) m_inUse.insert(port);
    return false;
}

bool HandedInAnswers::queryPort(CQuelo4VTI& vti, int port) {
    // The access object notes a port the link server could not open as busy.
    const auto info = vti.ChannelsInfo();
    const QString busyBefore = info ? info->PortBusyData() : QString();
    const bool found = vti.QueryPort(static_cast<int16_t>(port), emtQuelo4, true) == 1;
    // A device this user may not open is refused as busy as well: that is no port in use.
    const QByteArray device = QFile::encodeName(orvex::ComPortMap::devicePath(port));
    m_lastQueryBusy = !found && info && info->PortBusyData().size() > busyBefore.size() &&
                      ::access(device.constData(), R_OK | W_OK) == 0;
    return found;
}

std::shared_ptr<OrvexQueloLink::CChannelInfo> HandedInAnswers::runRecordOf(int port) {
    std::shared_ptr<CChannelInfo> found;
    orvex::step(kAnswersWhere, [&] {
        for (const auto& object : GGlobals::QueloArray()) {
            if (!object || object->Port() != port) continue;
            // A run's record names the analyzer; a port being opened has none yet.
            const auto record = object->ChannelInfo();
            if (record && !record->Quelo4SerNo().isEmpty()) found = record;
        }
    });
    return found;
}

bool HandedInAnswers::refuse(CQuelo4VTI& vti, const QString& text) {
    m_error = text;
    cancelSelection(vti, kAnswersWhere);
    return true;
}

bool HandedInAnswers::chooseChannels(CQuelo4VTI& vti, bool firstShow) {
    if (!m_scaleRefusal.isEmpty()) return refuse(vti, m_scaleRefusal);
    if (!m_claimRefusal.isEmpty()) return refuse(vti, m_claimRefusal);
    // A choice handed in once cannot be given again after a refusal.
    if (!firstShow)
        return refuse(vti, m_error.isEmpty() ? QStringLiteral("The channel choice was refused") : m_error);
    return orvex::guarded(
        kAnswersWhere,
        [&]() -> bool {
            const auto info = vti.ChannelsInfo();
            if (!info)
                return refuse(vti, m_error.isEmpty() ? QStringLiteral("The link server cannot be reached")
                                                     : m_error);
            m_error.clear();
            const QStringList temp = entries(info->TempPorts());
            const QString status = info->StatusOfChannels();
            const QStringList poll = entries(info->PollChannels());
            const QStringList serials = entries(info->SerNumOfChannels());
            const QStringList firmware = entries(info->StoreFWVersion());

            struct Picked {
                int analyzer; // position in TempPorts, from 0
                Choice choice;
            };
            std::vector<Picked> picked;
            std::set<int> numbers;
            std::set<std::pair<int, int>> cells;
            for (const Choice& c : m_settings.channels) {
                int analyzer = -1;
                for (int i = 0; i < temp.size(); ++i)
                    if (static_cast<int>(rt::leadingNumber(temp.at(i))) == c.comPort) analyzer = i;
                if (analyzer < 0 && m_inUse.count(c.comPort))
                    return refuse(vti,
                                  QStringLiteral("COM%1 is in use: another run or program kept it "
                                                 "open for %2 s, so its analyzer could not be identified")
                                      .arg(c.comPort)
                                      .arg(kInUseWaitRealMs / 1000));
                if (analyzer < 0) {
                    // A program that reads the port (a terminal program on the device) takes
                    // the analyzer's answers: the port is in use, whatever the analyzer did.
                    const QString device = orvex::ComPortMap::devicePath(c.comPort);
                    QStringList holders = m_holders[c.comPort] + otherProgramsOn(c.comPort);
                    holders.removeDuplicates();
                    if (!holders.isEmpty())
                        return refuse(vti, QStringLiteral("COM%1 is in use by another program: %2 had %3 open "
                                                          "when its analyzer was asked, and a program that "
                                                          "reads the port takes the analyzer's answers; close "
                                                          "it, then run again")
                                               .arg(c.comPort)
                                               .arg(holders.join(QStringLiteral(", ")), device));
                    return refuse(vti, QStringLiteral("No analyzer was found on COM%1 (%2)")
                                           .arg(c.comPort)
                                           .arg(orvex::ComPortMap::whyNoAnalyzer(c.comPort)));
                }
                if (c.key < 1 || c.key > 4)
                    return refuse(vti, QStringLiteral("COM%1 has no channel %2").arg(c.comPort).arg(c.key));
                if (c.testChannel < 1 || !numbers.insert(c.testChannel).second)
                    return refuse(
                        vti, QStringLiteral("Test channel %1 is not a new number from 1").arg(c.testChannel));
                if (!cells.insert({analyzer, c.key}).second)
                    return refuse(
                        vti, QStringLiteral("COM%1 channel %2 is chosen twice").arg(c.comPort).arg(c.key));
                const int at = analyzer * 4 + c.key - 1;
                // The same rule as the selection window's: a channel busy on its analyzer is
                // refused, whether a run holds it (marked so through the link server, "|", or
                // recorded by a run whose process is there) or it measures for another program or
                // the analyzer's own keys. One exception: a channel that a run of this system set
                // measuring and that run ended without stopping it (a second Ctrl-C, a kill, while
                // its analyzer did not answer, or killed while another run kept the port open), as
                // that run recorded; no run holds it, and the start stops it first and says so.
                // The letters are the analyzer's as the run starts, also on a port another run
                // holds (asked through the link server), with the records read at that moment.
                // A run of this session that took the channel holds it, whatever the analyzer said
                // of it as this run asked (that run may have set it measuring since): refused with
                // that run named.
                if (const QString holder = vti.channelHeldByOther(c.comPort, c.key); !holder.isEmpty())
                    return refuse(vti, CQuelo4VTI::runningInAnotherTest(c.comPort, c.key, holder));
                const QString letter = status.mid(at, 1).trimmed();
                if (ChannelGrid::isRunningLetter(letter)) {
                    auto left = m_leftByEndedRun.find({c.comPort, c.key});
                    // An end was asked of the channel since that run took it, answered or not (no
                    // answer to a stop or to "[BYE]" need come): a test that started after it is
                    // not that run's, whatever the analyzer made of it. The analyzer's own count
                    // of the test's time tells when it started; a test whose start cannot be read
                    // is not taken for the run's either.
                    if (const auto asked = m_endAskedOf.find({c.comPort, c.key});
                        letter != QLatin1String("|") && left != m_leftByEndedRun.end() &&
                        asked != m_endAskedOf.end()) {
                        const auto started = vti.testStartOf(c.comPort, c.key);
                        if (!started || *started > asked->second) {
                            mTrace::Trace(QStringLiteral("COM%1 channel %2: the test measuring there started %3, "
                                                         "after the end asked of the run's (%4): not its own")
                                              .arg(c.comPort)
                                              .arg(c.key)
                                              .arg(started ? QString::number(*started) : QStringLiteral("unread"))
                                              .arg(asked->second));
                            orvex::OwnRunChannels::released(c.comPort, c.key);
                            m_leftByEndedRun.erase(left);
                            left = m_leftByEndedRun.end();
                        }
                    }
                    if (letter == QLatin1String("|") ||
                        (left == m_leftByEndedRun.end() &&
                         orvex::OwnRunChannels::heldByRunningRun(c.comPort, c.key)))
                        return refuse(vti, CQuelo4VTI::runningInAnotherTest(c.comPort, c.key));
                    if (left == m_leftByEndedRun.end())
                        return refuse(
                            vti, vti::dialogs::tr(
                                     "21012::Please stop all tests which are running in Quelo-4 Plus #%%1",
                                     {QString::number(analyzer + 1)}) +
                                     QStringLiteral(
                                         ": COM%1 channel %2 measures, and no run of this system left it "
                                         "so; stop it where it was started (the program that runs it, "
                                         "or the analyzer's own keys), or switch the analyzer on COM%1 "
                                         "off and on, then run again")
                                         .arg(c.comPort)
                                         .arg(c.key));
                    vti.stopLeftRunning(c.comPort, c.key, left->second);
                } else if (orvex::OwnRunChannels::leftByEndedRun(c.comPort, c.key)) {
                    // Idle: whatever an ended run recorded of it no longer holds. The record of a
                    // run still going stays: the letter was read a moment ago, and that run may
                    // have set the channel measuring since (a run of this system whose record
                    // went would be taken for another program's).
                    orvex::OwnRunChannels::released(c.comPort, c.key);
                }
                const QString value = poll.value(at);
                if (!value.isEmpty() && rt::leadingNumber(value) == 0)
                    return refuse(
                        vti, QStringLiteral("COM%1 channel %2 is not functional").arg(c.comPort).arg(c.key));
                picked.push_back({analyzer, c});
            }
            // Channel records in the order of the analyzers and their keys, as the grid lists them.
            std::sort(picked.begin(), picked.end(), [](const Picked& a, const Picked& b) {
                return a.analyzer != b.analyzer ? a.analyzer < b.analyzer : a.choice.key < b.choice.key;
            });
            QString tags, marks, storePorts, used, connected;
            for (int a = 0; a < temp.size(); ++a) {
                bool inUse = false;
                for (int key = 1; key <= 4; ++key) {
                    const auto it = std::find_if(picked.begin(), picked.end(), [&](const Picked& p) {
                        return p.analyzer == a && p.choice.key == key;
                    });
                    if (it != picked.end()) {
                        tags += QString::number(key) + u',';
                        marks += u'|';
                        inUse = true;
                    } else {
                        tags += QStringLiteral("0,");
                        marks += u' ';
                    }
                }
                if (inUse) storePorts += temp.at(a).trimmed() + u',';
            }
            int32_t n = 0;
            for (const Picked& p : picked) {
                ++n;
                vti.InitializeTheChannel(n);
                const auto run = vti.ChannelData(n);
                const QString chName =
                    vti::dialogs::tr("21006::Ch #") + QString::number(p.choice.testChannel);
                const QString serial = serials.value(p.analyzer * 4 + p.choice.key - 1);
                const QString fw = firmware.value(p.analyzer);
                run->setOrgChName(chName);
                run->setChnSerialNumber(serial);
                run->setConnectedPort(p.choice.comPort);
                run->setKey(QString::number(p.choice.key));
                run->setName(vti::dialogs::tr("21002::Channel #") + QString::number(p.choice.testChannel) +
                             u' ' + serial);
                run->setInstrumentNumber(p.analyzer + 1);
                run->setCOMIndex(p.analyzer + 1);
                run->setOrgChnNumber(p.choice.testChannel);
                run->setFWVersion(fw);
                run->setTestGuideCaption(vti::dialogs::tr("21005::Quelo-4 Plus #") +
                                         QString::number(p.analyzer + 1) + QStringLiteral(" (") + serial +
                                         QStringLiteral("), (") + chName + QStringLiteral("), ") + fw);
                used += u'%' + QString::number(p.choice.testChannel) + QStringLiteral("%\\");
                connected += vti::dialogs::tr("21002::Channel #") + QString::number(p.choice.testChannel) +
                             u'|' + serial + u'%';
            }
            info->ConnectedChannels(connected);
            info->SelectedChannels(n);
            info->SelectedChannelsTag(tags);
            info->StatusOfChannels(marks);
            info->StorePorts(storePorts);
            vti.setPortCount(static_cast<int32_t>(entries(storePorts).size()));
            info->UsedChannels(used);
            auto& g = vti::globals();
            g.glTotalChSelectedForTest = n;
            // A run without a window of its own has nothing the server could watch close; the
            // server still notices the process going.
            if (vti.TestGuideHwnd() != 0)
                orvex::step(kAnswersWhere, [&] {
                    GGlobals::RegisterInstances(static_cast<int32_t>(QCoreApplication::applicationPid()),
                                                vti.TestGuideHwnd(), storePorts + u'@' + marks);
                });
            g.gblnSelectionCancelled = false;
            if (n == 0) m_error = QStringLiteral("No channel was chosen");
            return false;
        },
        true);
}

IChannelAnswers::PrimeAnswer HandedInAnswers::primeChannels(CQuelo4VTI& vti, bool enableCancel) {
    ++m_primeRequests;
    if (m_settings.primeAnswer == PrimeAnswer::Cancel && enableCancel) return PrimeAnswer::Cancel;
    const int64_t began = orvex::Clock::elapsedMs();
    const int64_t deadline = began + m_settings.primeTimeoutMs;
    while (orvex::Clock::elapsedMs() < deadline) {
        if (m_interrupted) {
            // The wind-down that follows need not wait for channels nobody will run.
            vti.giveUpRun();
            m_error = QStringLiteral("Priming was interrupted");
            return PrimeAnswer::Closed;
        }
        if (vti.CheckStatusString(true, false, nullptr, false)) {
            if (m_settings.primeAnswer == PrimeAnswer::AutoStart && vti::globals().gblnAutoStart)
                return PrimeAnswer::AutoStart;
            return PrimeAnswer::Start;
        }
        if (vti.mbPrimeCancel()) return PrimeAnswer::Closed;
        orvex::waitFor(500);
    }
    m_error = notPrimedText(vti, orvex::Clock::elapsedMs() - began);
    return PrimeAnswer::Closed;
}

QString HandedInAnswers::notPrimedText(const CQuelo4VTI& vti, int64_t seenMs) const {
    // The wait and how long the channels were seen priming tell a pump that primes longer than
    // the wait from one that never reports: what the wait alone did not say.
    QStringList still;
    for (int32_t i = 1; i <= vti.ChnMeasurementCount(); ++i)
        if (const auto c = vti.ChannelData(i); c && !c->PrimeStatus())
            still << QStringLiteral("%1 (COM%2 channel %3)")
                         .arg(c->OrgChnNumber())
                         .arg(c->ConnectedPort())
                         .arg(c->Key());
    const QString which = still.isEmpty() ? QStringLiteral("the channels")
                          : still.size() == 1
                              ? QStringLiteral("test channel ") + still.first()
                              : QStringLiteral("test channels ") + still.join(QStringLiteral(", "));
    return QStringLiteral(
               "The channels did not report primed in time: the run waits %1 s for every channel to report "
               "primed, and %2 had not after %3 s of priming")
        .arg(m_settings.primeTimeoutMs / 1000)
        .arg(which)
        .arg(seenMs / 1000);
}

bool HandedInAnswers::chooseChannelsToStop(CQuelo4VTI& vti) {
    ++m_stopRequests;
    if (m_settings.cancelStop) return true;
    for (int32_t i = 1; i <= vti.ChnMeasurementCount(); ++i)
        if (const auto c = vti.ChannelData(i); c && !c->EndTest()) c->setTestStopStatus(true);
    return false;
}

bool HandedInAnswers::selectionMessage(SelectionMessage message, int /*selected*/, int rows) {
    if (message == SelectionMessage::FewerQuestion) return true;
    if (message == SelectionMessage::NoChannel) {
        if (m_error.isEmpty()) m_error = QStringLiteral("No channel was chosen");
        return false;
    }
    // "Test channel 2 (COM3 channel 2) is" or "Test channels 2 (...), 3 (...) are".
    const auto subject = [](const QStringList& named, const char* one, const char* more) {
        return QStringLiteral("Test channel%1 %2 %3")
            .arg(named.size() == 1 ? QString() : QStringLiteral("s"), named.join(QStringLiteral(", ")),
                 QLatin1String(named.size() == 1 ? one : more));
    };
    const QString has = rows == 1 ? QStringLiteral("the document's test has 1 channel")
                                  : QStringLiteral("the document's test has %1 channels").arg(rows);
    QStringList named;
    if (message == SelectionMessage::TooMany) {
        // Test channel n runs row n: the numbers beyond the rows are the ones the test lacks.
        for (const Choice& c : m_settings.channels)
            if (c.testChannel > rows)
                named << QStringLiteral("%1 (COM%2 channel %3)").arg(c.testChannel).arg(c.comPort).arg(c.key);
        m_error = subject(named, "is", "are") + QStringLiteral(" not in the test: ") + has;
    } else {
        std::set<int> given;
        for (const Choice& c : m_settings.channels)
            given.insert(c.testChannel);
        for (int n = 1; n <= rows; ++n)
            if (!given.count(n)) named << QString::number(n);
        m_error = subject(named, "has", "have") + QStringLiteral(" no analyzer channel: ") + has +
                  QStringLiteral(" and does not allow fewer");
    }
    return false;
}
