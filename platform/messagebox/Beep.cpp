#include "platform/messagebox/Beep.h"

#include <QApplication>

namespace orvex {
namespace detail {

// Shared with the libraries a host program loads, as the message box handler is.
BeepHandler& beepHandlerState() {
    static BeepHandler handler;
    return handler;
}

} // namespace detail

void Beep(int frequency, int ms) {
    const BeepHandler current = detail::beepHandlerState();
    if (current)
        current(frequency, ms);
    else
        QApplication::beep();
}

void setBeepHandler(BeepHandler handler) {
    detail::beepHandlerState() = std::move(handler);
}
BeepHandler beepHandler() {
    return detail::beepHandlerState();
}

} // namespace orvex
