#include "orvex/RunAnswers.h"

#include "vti/CQuelo4VTI.h"

namespace orvex::app {

bool RunAnswers::scanChannels(CQuelo4VTI& vti) {
    m_vti = &vti;
    return HandedInAnswers::scanChannels(vti);
}

bool RunAnswers::chooseChannels(CQuelo4VTI& vti, bool firstShow) {
    m_vti = &vti;
    const bool cancelled = HandedInAnswers::chooseChannels(vti, firstShow);
    m_chosen = !cancelled && errorText().isEmpty();
    return cancelled;
}

IChannelAnswers::PrimeAnswer RunAnswers::primeChannels(CQuelo4VTI& vti, bool enableCancel) {
    m_vti = &vti;
    m_lastPrime = HandedInAnswers::primeChannels(vti, enableCancel);
    return m_lastPrime;
}

QString RunAnswers::lastVtiError() const {
    if (m_vti && !m_vti->LastErrorText().isEmpty()) m_vtiError = m_vti->LastErrorText();
    return m_vtiError;
}

} // namespace orvex::app
