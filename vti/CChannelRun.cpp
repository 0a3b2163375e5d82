/*
 * Sets a channel back for a new run and hands out its lost spans in instalments. The marks of how
 * far the records and the gaps have been worked through are rewound together with the lists they
 * refer to. ResetForTest comes before a start and ends by putting in the zero record;
 * takeLostSpans then moves its mark on with each call.
 */
#include "vti/CChannelRun.h"

#include "common/TestTypes.h"

#include <algorithm>

QString CChannelRun::zeroRecord(int32_t testId) {
    return orvex::testtype::pick<QString>(testId, {QStringLiteral("0|0|0|m|00:00:00|0;"),
                                                   QStringLiteral("0|0|0|m|00:00:00;"),
                                                   QStringLiteral("0|0|0|m|00:00:00|0|0|0|0|False|0;"),
                                                   QStringLiteral("0|0|0|m|00:00:00||0|0;")});
}

void CChannelRun::AddDumyData(int32_t lTestID) {
    const QString zero = zeroRecord(lTestID);
    // An unknown id gives an empty record, so the earlier StoreData stays, in ResetForTest too.
    if (!zero.isEmpty()) m_storeData = zero;
}

void CChannelRun::setStoreRAWData(const QStringList& v) {
    m_history.setTexts(v);
    // The bolus walk and the primary-end search go over the replaced records, so both start anew.
    m_bolus.reset();
    m_primarySearchedUpTo = 2;
}

void CChannelRun::ResetForTest(int32_t lTestID) {
    m_startStatus = false;
    m_primeStatus = false;
    m_overPressureDetected = false;
    m_history.clear();
    m_bolus.reset();
    m_primarySearchedUpTo = 2;
    m_testStopStatus = false;
    m_endTest = false;
    m_dataUpdated = true;
    m_vol2Flag = true;
    m_invalidFlag = false;
    m_primaryVolumeTime.clear();
    m_bolusStartCnt = 0;
    m_lockOutTimeDifference = 0;
    m_fallingEdgeSeconds = -1;
    m_earlierFallingEdges.clear();
    m_bolusFallingEdgeDetected = false;
    m_bolusRaisingEdgeDetected = false;
    m_waitingForPump = false;
    m_startedByMs = -1;
    m_recordTrailMs = 0;
    // Lets the next run's first trail replace the 0 above; left true, the minimum would stay 0.
    m_trailShown = false;
    m_newestSeconds = -1;
    m_alarmLetter = 0;
    m_alarmSeconds = -1;
    m_alarmVolume = -1;
    m_alarmReadSeconds = -1;
    m_alarmPassOpen = false;
    m_gaps.clear();
    // Goes with the clearing above: an old count would hide the new run's first spans.
    m_lostSpansTaken = 0;
    AddDumyData(lTestID);
}

std::vector<vti::RecordGaps::Span> CChannelRun::takeLostSpans() {
    const auto& all = m_gaps.spans();
    // With three spans and one taken, this returns the second and third, and the next call
    // nothing; the minimum keeps the start within a shorter list.
    const size_t from = std::min(m_lostSpansTaken, all.size());
    m_lostSpansTaken = all.size();
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
}
