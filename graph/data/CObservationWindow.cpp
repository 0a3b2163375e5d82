#include "graph/data/CObservationWindow.h"

#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"

namespace rt = orvex::rt;

void CObservationWindow::Setup(int32_t length, int32_t dT, float setRate) {
    if (dT < 1) orvex::raise(orvex::err::DivisionByZero);
    m_setRate = setRate;
    m_length = length;
    m_count = length / dT;
    Reset();
}

void CObservationWindow::Reset() {
    m_runningSum = 0;
    m_minSum = 0;
    m_maxSum = 0;
}

void CObservationWindow::outOfRange() {
    orvex::raise(orvex::err::SubscriptOutOfRange);
}

float CObservationWindow::percentOf(float sum) const {
    if (m_count == 0 || m_setRate == 0) return 0;
    // The mean deviation is rounded first, then its ratio to the set rate; both to four places
    // with halves to even.
    const float deviation = rt::toSingle(rt::roundHalfEven(double(sum) / m_count - m_setRate, 4));
    const double ratio = rt::roundHalfEven(double(deviation) / m_setRate, 4);
    return rt::toSingle(100 * ratio);
}
