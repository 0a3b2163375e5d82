/*
 * Carries out the probe's commands: listing COM ports, identifying analyzers, and running a test
 * while printing its live data. run prepares the link server object, chooses the channels, starts
 * the test and then calls tick about once a second until a stop, the time limit or a false result.
 * tick leaves a text in m_error when the run has failed and leaves it empty for an ordinary end,
 * and run turns this, together with the losses in m_lost, into the exit code. Each command returns
 * 0 for success and 1 through fail.
 */
#include "vti/probe/ProbeRun.h"

#include "common/Clock.h"
#include "common/MConstants.h"
#include "common/Wait.h"
#include "platform/registry/ComPortMap.h"
#include "vti/CQuelo4VTI.h"
#include "vti/HandedInAnswers.h"
#include "vti/VtiGlobals.h"

#include "link/client/CChannelInfo.h"

#include <algorithm>

ProbeRun::ProbeRun(ProbeOptions options, QTextStream& out, QTextStream& err)
    : m_options(std::move(options)), m_out(out), m_err(err) {}

ProbeRun::~ProbeRun() = default;

int ProbeRun::ports(QTextStream& out) {
    int found = 0;
    // The same range of port numbers that the command line accepts.
    for (int p = 1; p <= 256; ++p) {
        if (!MConstants::CommPortExists(p)) continue;
        out << "COM" << p << ' ' << orvex::ComPortMap::devicePath(p) << '\n';
        ++found;
    }
    if (found == 0) out << "no COM port\n";
    out.flush();
    return 0;
}

// Returns the exit code 1, so that a caller can report and leave in one statement.
int ProbeRun::fail(const QString& text) {
    m_err << "quelo4-probe: " << text << '\n';
    m_err.flush();
    return 1;
}

int ProbeRun::identify() {
    m_vti = std::make_shared<CQuelo4VTI>();
    QStringList missing;
    for (int port : m_options.ports) {
        // The busy data is taken before and after the query: if it has grown and the status is not
        // 1, this port was found held. Comparing sizes keeps an earlier busy port from being
        // blamed on this one. Without a channel record it counts as empty.
        const QString busyBefore = m_vti->ChannelsInfo() ? m_vti->ChannelsInfo()->PortBusyData() : QString();
        const int32_t status = m_vti->QueryPort(static_cast<int16_t>(port), emtQuelo4, true);
        const QString busy = m_vti->ChannelsInfo() ? m_vti->ChannelsInfo()->PortBusyData() : QString();
        // A port held by a run (of this or another link server) cannot be asked: say so.
        const bool held = status != 1 && busy.size() > busyBefore.size();
        m_out << "COM" << port << ' ' << status
              << (status == 1 ? QStringLiteral(" Quelo-4 Plus")
                  : held      ? QStringLiteral(" in use: ") + CVTIError::textOf(ecsPortBusy)
                              : QStringLiteral(" no analyzer confirmed"))
              << '\n';
        if (status != 1)
            missing << QStringLiteral("COM%1").arg(port) +
                           (held ? QStringLiteral(" (") + CVTIError::textOf(ecsPortBusy) + u')' : QString());
    }
    for (const QString& note : m_vti->IdentificationNotes())
        m_out << note << '\n';
    if (const auto info = m_vti->ChannelsInfo()) {
        m_out << "StatusOfChannels [" << info->StatusOfChannels() << "]\n";
        m_out << "PollChannels " << info->PollChannels() << '\n';
        m_out << "SerNumOfChannels " << info->SerNumOfChannels() << '\n';
        m_out << "Quelo4SerNo " << info->Quelo4SerNo() << '\n';
        m_out << "StoreFWVersion " << info->StoreFWVersion() << '\n';
        m_out << "PressureUnitOfInstrument " << info->PressureUnitOfInstrument() << '\n';
    }
    m_out.flush();
    // One port without an answer is enough for exit code 1, but the results of the others have
    // been printed by then.
    if (!missing.isEmpty())
        return fail(QStringLiteral("no Quelo-4 Plus answered on ") + missing.join(QStringLiteral(", ")));
    return 0;
}

// Fails the run on rejected lines or on a hole in a channel's record times, and sets m_error in
// both cases.
bool ProbeRun::checkData() {
    if (m_vti->RejectedLines() > m_rejectedSeen) {
        m_error = QStringLiteral("the analyzer sent %1 line(s) that are not live data records")
                      .arg(m_vti->RejectedLines() - m_rejectedSeen);
        return false;
    }
    for (int32_t i = 1; i <= m_vti->ChnMeasurementCount(); ++i) {
        const auto c = m_vti->ChannelData(i);
        if (!c) continue;
        const auto& h = c->history();
        // A reference, so the assignment after the loop is remembered for the next pass.
        int64_t& from = m_checkedUpTo[i];
        // Record k is compared with k - 1, so the first pair is 2 and 1. With 5 records the loop
        // checks 2 to 5 and stores 6; at 7 records the next pass begins with 6 against 5, so a gap
        // between two passes is seen too.
        for (int64_t k = std::max<int64_t>(from, 2); k <= h.highest(); ++k) {
            if (h.time(k) - h.time(k - 1) > kRecordGapLimitTicks) {
                // Record times count 256 ticks to the second: a difference of 2560 is reported as
                // 10 s.
                m_error = QStringLiteral("records of channel %1 were lost (%2 s without a record)")
                              .arg(c->OrgChnNumber())
                              .arg(static_cast<double>(h.time(k) - h.time(k - 1)) / 256);
                return false;
            }
        }
        from = std::max<int64_t>(h.highest() + 1, 2);
    }
    return true;
}

// One pass of the run: due triggers, collection, output, stop rules, then the checks for loss and
// silence. Returns false when the run is to end.
bool ProbeRun::tick(int64_t elapsedMs) {
    for (size_t t = 0; t < m_options.triggers.size(); ++t) {
        const auto& trigger = m_options.triggers[t];
        if (!m_fired[t] && elapsedMs >= int64_t{trigger.second} * 1000) {
            // Marked so that the trigger goes out once, though its second stays in the past for
            // all later passes.
            m_fired[t] = true;
            m_out << "trigger ch" << trigger.testChannel << '\n';
            m_vti->StartPCATrigger(trigger.testChannel);
        }
    }
    const auto result = m_vti->GetResult();
    // Read after the collection, so the time GetResult took is not counted as silence when it
    // brought data.
    const int64_t now = orvex::Clock::elapsedMs();
    if (result) {
        m_lastDataMs = now;
        m_sinceData.start();
        for (int32_t i = 1; i <= m_vti->ChnMeasurementCount(); ++i) {
            const auto c = m_vti->ChannelData(i);
            if (!c) continue;
            if (c->StoreData().isEmpty()) c->AddDumyData(m_options.testType);
            m_out << QString::number(static_cast<double>(elapsedMs) / 1000, 'f', 1) << " ch"
                  << c->OrgChnNumber() << ' ' << c->StoreData() << '\n';
            c->setDataUpdated(false);
        }
        m_out.flush();
        // Stop rules a test element applies to the analyzer's events.
        for (int32_t i = 1; i <= m_vti->ChnMeasurementCount(); ++i) {
            const auto c = m_vti->ChannelData(i);
            // A channel that has already ended may still show its event; skipping it avoids
            // stopping and reporting it again.
            if (!c || c->EndTest()) continue;
            QString event;
            if (c->BubbleDetected())
                event = QStringLiteral("air bubble");
            else if (c->AirLock())
                event = QStringLiteral("air lock");
            else if (c->OverPressureDetected())
                event = QStringLiteral("over pressure");
            if (event.isEmpty()) continue;
            m_out << "ch" << c->OrgChnNumber() << ' ' << event << ": channel stopped\n";
            // m_error is still empty here, so run takes this as an ordinary end.
            if (m_vti->StopTestOnCondition(QString(), c->OrgChnNumber())) return false;
        }
    }
    // A lost analyzer ends its own channels with an error; the others run on.
    bool anyLeft = false;
    for (int32_t i = 1; i <= m_vti->ChnMeasurementCount(); ++i) {
        const auto c = m_vti->ChannelData(i);
        if (!c) continue;
        // m_lost is keyed by the channel index, so each loss is printed once, with the error text
        // kept for the final message.
        if (c->CommStatus() != 0 && !m_lost.count(i)) {
            m_lost[i] = c->CommError();
            m_out << "ch" << c->OrgChnNumber() << " error: " << c->CommError() << '\n';
            m_out.flush();
        }
        if (c->CommStatus() == 0 && !c->EndTest()) anyLeft = true;
    }
    // Leaves before the data checks, so that when the last channels are lost, the run reports the
    // loss and not the silence that follows from it.
    if (!m_lost.empty() && !anyLeft) return false;
    if (!checkData()) return false;
    // Both measures must pass their limits, the program's clock and the timer m_sinceData, so a
    // jump of that clock alone does not end the run.
    if (now - m_lastDataMs > kSilenceLimitMs && m_sinceData.elapsed() > kSilenceFloorRealMs) {
        m_error = QStringLiteral("no live data from the analyzers for %1 s").arg(kSilenceLimitMs / 1000);
        return false;
    }
    return true;
}

int ProbeRun::run() {
    HandedInAnswers::Settings settings;
    settings.scanPorts = m_options.ports;
    settings.channels = m_options.channels;
    settings.primeAnswer =
        m_options.autoStart ? IChannelAnswers::PrimeAnswer::AutoStart : IChannelAnswers::PrimeAnswer::Start;
    settings.matchLinkServerScale = true;
    m_answers = std::make_shared<HandedInAnswers>(settings);
    m_vti = std::make_shared<CQuelo4VTI>();
    m_vti->setAnswers(m_answers);

    auto rows = std::make_shared<vti::GridDetails>();
    for (const QString& row : m_options.rows)
        rows->Add(row);
    m_vti->AllowFewerChannel(1);
    m_vti->TotalChannelsSelCustomSet(static_cast<int32_t>(m_options.rows.size()));
    m_vti->setTotalChannelsSelCustomSetup(static_cast<int32_t>(m_options.rows.size()));

    if (m_vti->InitVTI(false) != 1) {
        // Fetched before DestroyVTI, so the reason is in hand whatever the teardown does.
        const QString why = m_answers->errorText();
        m_vti->DestroyVTI(false);
        return fail(why.isEmpty() ? QStringLiteral("no channel could be chosen") : why);
    }
    CTestParams params;
    // parse lets only four types through, so the default branch is type 400.
    switch (m_options.testType) {
    case 100:
        params.SetFlowTestParams(0, rows);
        break;
    case 200:
        params.SetOcclTestParams(0, rows);
        break;
    case 300:
        params.SetDualFlowTestParams(0, rows);
        break;
    default:
        params.SetPCATestParams(0, rows);
        break;
    }
    m_vti->SetAutoStart(m_options.autoStart);
    m_out << "starting " << m_vti->ChnMeasurementCount() << " channel(s)\n";
    m_out.flush();
    if (!m_vti->StartTest(params)) {
        // The most direct source comes first: the link server's own error, then the answers'
        // error, then whether a stop was asked for.
        QString why = m_vti->LastErrorText();
        if (why.isEmpty()) why = m_answers->errorText();
        if (why.isEmpty())
            why =
                m_stop ? QStringLiteral("stopped during the start") : QStringLiteral("the run did not start");
        m_vti->DestroyVTI(false);
        return fail(why);
    }
    m_out << "started\n";
    m_out.flush();

    // One flag per trigger, sized before the first tick because tick indexes it by trigger
    // position.
    m_fired.assign(m_options.triggers.size(), false);
    const int64_t startMs = orvex::Clock::elapsedMs();
    m_lastDataMs = startMs;
    m_sinceData.start();
    int64_t nextTick = startMs + 1000;
    bool ok = true;
    while (!m_stop) {
        // A wait with its deadline: without one the wait looks at the clock every 5 ms.
        orvex::waitUntil([&] { return m_stop; },
                         static_cast<int>(std::max<int64_t>(0, nextTick - orvex::Clock::elapsedMs())));
        if (m_stop) break;
        // Counted from the planned time and not from now, so delays do not add up. If the tick
        // planned for 1000 ms ends at 2300, the wait for 2000 is 0 and the one after it aims at
        // 3000 again.
        nextTick += 1000;
        const int64_t elapsed = orvex::Clock::elapsedMs() - startMs;
        if (!tick(elapsed)) {
            ok = m_error.isEmpty();
            break;
        }
        // Tested after the tick, so the data collected at the limit is still printed.
        if (m_options.seconds > 0 && elapsed >= int64_t{m_options.seconds} * 1000) break;
    }
    // Each way out of the loop passes here, so the link is torn down before a result is reported.
    m_vti->DestroyVTI(false);
    m_out << "stopped\n";
    m_out.flush();
    if (!ok) return fail(m_error);
    // A lost analyzer makes the exit code 1 even when the other channels ran to their end.
    // Channels that share an error text are reported with it once.
    if (!m_lost.empty()) {
        QStringList reasons;
        for (const auto& [index, text] : m_lost)
            if (!reasons.contains(text)) reasons << text;
        return fail(QStringLiteral("analyzer lost: ") + reasons.join(QStringLiteral("; ")));
    }
    return 0;
}
