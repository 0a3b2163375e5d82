/*
 * Remembers one test's type id and settings rows and shares the rows with the rest of the process.
 * The four test setters pass their own id to keep, which fills both the object and the globals;
 * the run counts and flags go straight to the globals. Two objects can therefore hold different
 * ids, while each call of keep replaces the one shared set of rows.
 */
#include "vti/CTestParams.h"

using vti::globals;

void CTestParams::keep(int32_t testId, std::shared_ptr<GridDetails> rows) {
    m_testId = testId;
    // Copied before the move below: moving first would leave this member null. Both pointers then
    // refer to the same rows, so a change through one shows through the other.
    m_gridDetails = rows;
    globals().gcolGridDetails = std::move(rows);
}

void CTestParams::SetFlowTestParams(float rFlowRate, std::shared_ptr<GridDetails> GridDetails) {
    m_flowRate = rFlowRate;
    keep(100, std::move(GridDetails));
}

void CTestParams::SetDualFlowTestParams(float, std::shared_ptr<GridDetails> GridDetails) {
    keep(300, std::move(GridDetails));
}

void CTestParams::SetPCATestParams(float, std::shared_ptr<GridDetails> GridDetails) {
    keep(400, std::move(GridDetails));
}

void CTestParams::SetOcclTestParams(float, std::shared_ptr<GridDetails> GridDetails) {
    keep(200, std::move(GridDetails));
}

QString CTestParams::ToString() const {
    // After SetOcclTestParams this gives "200".
    return QString::number(m_testId);
}

int32_t CTestParams::TotalChSelectedForTest() const {
    return globals().glTotalChSelectedForTest;
}
void CTestParams::setTotalChSelectedForTest(int32_t v) {
    globals().glTotalChSelectedForTest = v;
}
int32_t CTestParams::TotalChannelsSelCustomSetup() const {
    return globals().glTotalChannelsSelCustomSetup;
}
void CTestParams::setTotalChannelsSelCustomSetup(int32_t v) {
    globals().glTotalChannelsSelCustomSetup = v;
}
int32_t CTestParams::TotalChannelsRemaining() const {
    return globals().glTotalChannelsRemaining;
}
void CTestParams::setTotalChannelsRemaining(int32_t v) {
    globals().glTotalChannelsRemaining = v;
}
bool CTestParams::AgainRunTest() const {
    return globals().gblnAgainRunTest;
}
void CTestParams::setAgainRunTest(bool v) {
    globals().gblnAgainRunTest = v;
}
void CTestParams::setAgainRunTestStarted(bool v) {
    globals().gblnAgainRunTestStarted = v;
}
bool CTestParams::TestStopped() const {
    return globals().gblnTestStopped;
}
void CTestParams::setTestStopped(bool v) {
    globals().gblnTestStopped = v;
}
// A read despite its name: it returns the shared flag and changes nothing.
bool CTestParams::SetTestCancelled() const {
    return globals().gblnTestCancelled;
}
