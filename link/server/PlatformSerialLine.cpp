/*
 * Passes each call of the SerialLine interface straight to one platform serial-port control, which
 * this object owns for its whole life. Nothing is cached here, so every state read comes from the
 * control itself; received data is announced through the signal tied in the constructor.
 */
#include "link/server/PlatformSerialLine.h"

#include "platform/serial/SerialPortControl.h"

namespace linkserver {

PlatformSerialLine::PlatformSerialLine() : m_control(std::make_unique<orvex::SerialPortControl>()) {
    // Signal joined to signal: the control's receive is emitted again as Receive, so users of the
    // line never need the control's type.
    connect(m_control.get(), &orvex::SerialPortControl::receive, this, &SerialLine::Receive);
}

// Defined here, where SerialPortControl is a complete type, as the unique_ptr needs to delete it.
PlatformSerialLine::~PlatformSerialLine() = default;

void PlatformSerialLine::setCommPort(int16_t port) {
    m_control->setCommPort(port);
}
void PlatformSerialLine::setSettings(const QString& settings) {
    m_control->setSettings(settings);
}
void PlatformSerialLine::setRThreshold(int threshold) {
    m_control->setReceiveThreshold(threshold);
}
int PlatformSerialLine::rThreshold() const {
    return m_control->receiveThreshold();
}
void PlatformSerialLine::setPortOpen(bool open) {
    m_control->setPortOpen(open);
}
bool PlatformSerialLine::portOpen() const {
    return m_control->portOpen();
}
QString PlatformSerialLine::stateText() const {
    return m_control->stateText();
}
int PlatformSerialLine::inBufferCount() const {
    return m_control->inBufferCount();
}
void PlatformSerialLine::readPending() {
    m_control->readPending();
}
QString PlatformSerialLine::input() {
    return m_control->input();
}
void PlatformSerialLine::output(const QString& text) {
    m_control->setOutput(text);
}
int PlatformSerialLine::outBufferCount() const {
    return m_control->outBufferCount();
}

} // namespace linkserver
