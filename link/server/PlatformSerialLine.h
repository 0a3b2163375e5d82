/*
 * Declares the SerialLine that runs on the platform's serial-port control, keeping that control's
 * header out of its includers.
 */
#pragma once

#include "link/server/SerialLine.h"

#include <memory>

namespace orvex {
class SerialPortControl;
}

namespace linkserver {

// The port object's serial line on the platform's serial-port control.
class PlatformSerialLine : public SerialLine {
    Q_OBJECT
public:
    PlatformSerialLine();
    // Must stay out of line: with the control only forward declared, a destructor defaulted here
    // could not compile the deletion of m_control.
    ~PlatformSerialLine() override;

    void setCommPort(int16_t port) override;
    void setSettings(const QString& settings) override;
    void setRThreshold(int threshold) override;
    int rThreshold() const override;
    void setPortOpen(bool open) override;
    bool portOpen() const override;
    QString stateText() const override;
    int inBufferCount() const override;
    void readPending() override;
    QString input() override;
    void output(const QString& text) override;
    int outBufferCount() const override;

private:
    std::unique_ptr<orvex::SerialPortControl> m_control;
};

} // namespace linkserver
