/*
 * Takes over the message box handler and later restores the former one; its handler holds `this`,
 * so nested recorders must end in reverse order.
 */
#include "platform/messagebox/MessageBoxRecorder.h"

namespace orvex::msgbox {

MessageBoxRecorder::MessageBoxRecorder() : m_previous(handler()) {
    setHandler([this](const Request& request) {
        m_requests.append(request);
        return m_answers.isEmpty() ? request.defaultAnswer() : m_answers.takeFirst();
    });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    setHandler(std::move(m_previous));
}

} // namespace orvex::msgbox
