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

void CObservationWindow::AddSample(const std::vector<float>& samples, int64_t k, int64_t s) {
    if (k < 0 || k >= static_cast<int64_t>(samples.size())) orvex::raise(orvex::err::SubscriptOutOfRange);
    const int64_t fullAt = s + m_count - 1;
    if (k > fullAt && k - m_count < 0) orvex::raise(orvex::err::SubscriptOutOfRange);
    // The sums stay in single precision, as the stored figures were always computed.
    m_runningSum = m_runningSum + samples[static_cast<size_t>(k)];
    if (k == fullAt) {
        m_minSum = m_runningSum;
        m_maxSum = m_runningSum;
    } else if (k > fullAt) {
        m_runningSum = m_runningSum - samples[static_cast<size_t>(k - m_count)];
        if (m_runningSum < m_minSum) m_minSum = m_runningSum;
        if (m_runningSum > m_maxSum) m_maxSum = m_runningSum;
    }
}

float CObservationWindow::percentOf(float sum) const {
    if (m_count == 0 || m_setRate == 0) return 0;
    // The mean deviation is rounded first, then its ratio to the set rate; both to four places
    // with halves to even.
    const float deviation = rt::toSingle(rt::roundHalfEven(double(sum) / m_count - m_setRate, 4));
    const double ratio = rt::roundHalfEven(double(deviation) / m_setRate, 4);
    return rt::toSingle(100 * ratio);
}
