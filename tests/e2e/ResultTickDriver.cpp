/*
 * Plays a result object through a headless run by hand, so a test decides when each collection
 * pass happens. start() comes first; the tick methods then all go through tick(), which waits,
 * stores a snapshot, judges it and marks alarms, and finish() stops the run before the last
 * judgement. The public limits and standards are read afresh at each judgement and stay null
 * unless the caller sets them.
 */
#include "tests/e2e/ResultTickDriver.h"

#include "common/Wait.h"
#include "host/BaseTestElement.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/CResultDualFlow.h"
#include "plugin/result/CResultOcclusion.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4Result.h"
#include "vti/CQuelo4VTI.h"

#include <QDeadlineTimer>

namespace orvex::test {

// The run is kept by reference and must outlive the driver; the result and configuration are
// shared.
ResultTickDriver::ResultTickDriver(HeadlessRun& run, std::shared_ptr<OrvexQuelo4::ResultFrame> result,
                                   std::shared_ptr<OrvexQuelo4::ConfigFrame> config)
    : m_run(run), m_result(std::move(result)), m_config(std::move(config)) {}

void ResultTickDriver::start() {
    OrvexQuelo4::MUtils::setGlobalVTIObj(m_run.vti());
    m_result->setStatus(0);
    m_result->ClearNAddInitailMeasurements(m_config);
    m_result->CheckLimits(limits, standards);
}

int ResultTickDriver::ticks(int count) {
    int delivered = 0;
    for (int i = 0; i < count; ++i)
        delivered += tick() ? 1 : 0;
    return delivered;
}

// May return fewer than count: the deadline is checked only between ticks.
int ResultTickDriver::ticksWithData(int count) {
    int delivered = 0;
    const QDeadlineTimer deadline(kPatienceRealMs);
    while (delivered < count && !deadline.hasExpired())
        delivered += tick() ? 1 : 0;
    return delivered;
}

// The condition is asked before the clock, so one already met returns true without a tick, and one
// met by the last tick still counts after the deadline.
bool ResultTickDriver::ticksUntil(const std::function<bool()>& done, int realMs) {
    const QDeadlineTimer deadline(realMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        tick();
    }
    return true;
}

bool ResultTickDriver::tick() {
    waitFor(1000);
    const auto snapshot = m_run.vti()->GetResult();
    const bool delivered = snapshot && !snapshot->RunningChannels().isEmpty();
    // Runs even when the snapshot is null or has no running channels; such a tick only goes
    // uncounted.
    m_result->StoreValues(snapshot, true);
    m_result->CheckLimits(limits, standards);
    markAlarms();
    return delivered;
}

void ResultTickDriver::markAlarms() {
    const auto vti = m_run.vti();
    for (int i = 1; i <= vti->ChnMeasurementCount(); ++i) {
        const auto channel = vti->Channel(QString::number(i), false, true, false);
        if (!channel) continue;
        // The key uses the channel's original number, not the loop index: number 3 looks up
        // "CHNAME3".
        const QString number = QString::number(channel->OrgChnNumber());
        const auto store = m_result->ReturnChannelDataFMKey(QStringLiteral("CHNAME") + number);
        if (!store) continue;
        if (auto occlusion = std::dynamic_pointer_cast<CResultOcclusion>(m_result)) {
            if (channel->OverPressureDetected()) occlusion->MarkChannelAlarm(store, number + channel->Name());
        } else if (channel->BubbleDetected() || channel->AirLock()) {
            m_result->MarkChannelAlarm(store, number + channel->Name(), channel->BubbleDetected(),
                                       channel->AirLock());
            // Cleared only after both flags were passed on, so one report is not marked again next
            // tick. A channel skipped above for want of a store keeps its flags.
            channel->setBubbleDetected(false);
            channel->setAirLock(false);
        }
    }
}

bool ResultTickDriver::trigger(int testChannel) {
    return m_run.vti()->StartPCATrigger(testChannel);
}

void ResultTickDriver::finish() {
    m_run.stop();
    if (auto dual = std::dynamic_pointer_cast<CResultDualFlow>(m_result)) dual->UpdatePrimaryFlow();
    m_result->setArchiveResults(false);
    m_result->ArchiveMeasurementData();
    // The final judgement takes its limits through an element, so a bare one is made to carry
    // them.
    auto element = std::make_shared<orvex::BaseTestElement>();
    element->SetLimits(limits);
    m_result->UpdateResult(element, standards, m_result->Status() == 3, false);
}

} // namespace orvex::test
