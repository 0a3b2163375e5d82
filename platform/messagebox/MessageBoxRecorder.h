#pragma once

#include "platform/messagebox/MessageBox.h"

#include <QList>

namespace orvex::msgbox {

// For tests and headless runs: while it lives, every message box is recorded and answered with
// the next queued answer, or with its default button when none is queued. The handler it
// replaced comes back when it ends.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    void queueAnswer(int answer) { m_answers.append(answer); }
    const QList<Request>& requests() const { return m_requests; }
    void clear() { m_requests.clear(); }

private:
    Handler m_previous;
    QList<int> m_answers;
    QList<Request> m_requests;
};

} // namespace orvex::msgbox
