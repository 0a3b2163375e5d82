#pragma once

#include "vti/HandedInAnswers.h"

#include <QPointer>

class CQuelo4VTI;

namespace orvex::app {

// The answers a headless run hands in for the channel dialogs (channel choice, priming answer,
// stop choice), which also remember the access object of the run they answered, so that the
// host can report the run's progress and why it broke off.
class RunAnswers : public HandedInAnswers {
public:
    using HandedInAnswers::HandedInAnswers;

    bool scanChannels(CQuelo4VTI& vti) override;
    bool chooseChannels(CQuelo4VTI& vti, bool firstShow) override;
    PrimeAnswer primeChannels(CQuelo4VTI& vti, bool enableCancel) override;

    // The access object of the run, while it lives.
    CQuelo4VTI* vti() const { return m_vti.data(); }
    // Whether the channel choice was taken and the channels were asked to prime.
    bool channelsChosen() const { return m_chosen; }
    PrimeAnswer lastPrimeAnswer() const { return m_lastPrime; }
    // The run's last communication failure, kept after the access object has gone.
    QString lastVtiError() const;

private:
    QPointer<CQuelo4VTI> m_vti;
    bool m_chosen = false;
    PrimeAnswer m_lastPrime = PrimeAnswer::Closed;
    mutable QString m_vtiError;
};

} // namespace orvex::app
