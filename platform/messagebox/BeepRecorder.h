#pragma once

#include "platform/messagebox/Beep.h"

#include <QList>
#include <utility>

namespace orvex {

// While it lives, tones are recorded (frequency, ms) in order instead of sounded; the handler it
// replaced comes back when it ends.
class BeepRecorder {
public:
    BeepRecorder();
    ~BeepRecorder();
    BeepRecorder(const BeepRecorder&) = delete;
    BeepRecorder& operator=(const BeepRecorder&) = delete;

    const QList<std::pair<int, int>>& tones() const { return m_tones; }
    void clear() { m_tones.clear(); }

private:
    BeepHandler m_previous;
    QList<std::pair<int, int>> m_tones;
};

} // namespace orvex
