/*
 * Records through a handler that holds `this`, so nested recorders must end in reverse order.
 */
#include "platform/messagebox/BeepRecorder.h"

namespace orvex {

BeepRecorder::BeepRecorder() : m_previous(beepHandler()) {
    setBeepHandler([this](int frequency, int ms) { m_tones.append({frequency, ms}); });
}

BeepRecorder::~BeepRecorder() {
    setBeepHandler(std::move(m_previous));
}

} // namespace orvex
