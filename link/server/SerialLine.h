#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace linkserver {

// What the port object needs of a serial-port control, in the control's own terms. The server
// drives the platform's serial control through it; tests put a scripted line in its place.
class SerialLine : public QObject {
    Q_OBJECT
public:
    ~SerialLine() override = default;

    virtual void setCommPort(int16_t port) = 0;
    virtual void setSettings(const QString& settings) = 0;
    virtual void setRThreshold(int threshold) = 0;
    virtual int rThreshold() const = 0;
    virtual void setPortOpen(bool open) = 0;
    virtual bool portOpen() const = 0;
    // After an open: "Connected", "Port unavailable", "Port not found" or another text.
    virtual QString stateText() const = 0;
    virtual int inBufferCount() const = 0;
    // Every received character, removed from the control.
    virtual QString input() = 0;
    // Reads what the device holds into the control now, without waiting, so that inBufferCount
    // and input see it before the event loop would have.
    virtual void readPending() {}
    virtual void output(const QString& text) = 0;
    virtual int outBufferCount() const = 0;

    // Makes the control for a first open; tests replace it.
    static std::unique_ptr<SerialLine> create();
    static std::function<std::unique_ptr<SerialLine>()>& factoryForTest();

signals:
    // At least the threshold count of characters is waiting (never while the threshold is 0).
    void Receive();
};

} // namespace linkserver
