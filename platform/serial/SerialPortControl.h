#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

namespace orvex {

// The serial-port control: one COM port, addressed by its number (mapped to a device by
// ComPortMap), with the settings text ("19200,n,8,1"), open and close, a state text after the
// open, text in and out, and a receive event with a threshold.
//
// State texts: "Connected" (open), "Port unavailable" (another program holds it, or access is
// denied), "Port not found" (no such device), "Port closed" (not open, also before the first
// open), "Invalid settings" (the settings text cannot be used), "Device removed" (the device
// went away while open; the port is closed then), "Port error: <reason>" (any other failure).
//
// Text is read and written one byte per character (Latin-1), as the analyzers' ASCII protocol
// needs. A freshly opened port starts with empty buffers in both directions.
class SerialPortControl : public QObject {
    Q_OBJECT
public:
    explicit SerialPortControl(QObject* parent = nullptr);
    ~SerialPortControl() override;

    static QString connectedText() { return QStringLiteral("Connected"); }
    static QString unavailableText() { return QStringLiteral("Port unavailable"); }
    static QString notFoundText() { return QStringLiteral("Port not found"); }
    static QString closedText() { return QStringLiteral("Port closed"); }
    static QString invalidSettingsText() { return QStringLiteral("Invalid settings"); }
    static QString removedText() { return QStringLiteral("Device removed"); }

    void setCommPort(int comNumber) { m_comNumber = comNumber; }
    int commPort() const { return m_comNumber; }
    // "baud,parity,data bits,stop bits", parity one of n e o m s; false for a text that does not
    // read that way (the settings stay as they were).
    bool setSettings(const QString& settings);
    QString settings() const { return m_settings; }

    // Opens (true) or closes (false) the port. The outcome of an open is in stateText().
    void setPortOpen(bool open);
    bool portOpen() const;
    QString stateText() const { return m_state; }
    // The device the port number maps to at the last open.
    QString devicePath() const { return m_device; }

    // Receive events are raised while at least this many characters wait; 0 switches them off.
    void setReceiveThreshold(int count);
    int receiveThreshold() const { return m_threshold; }

    // Characters received and not yet read.
    int inBufferCount() const { return static_cast<int>(m_input.size()); }
    // Every received character, removed from the control.
    QString input();
    // Reads what the device holds now, without waiting for the event loop to report it (the
    // receive event follows its threshold as for any read).
    void readPending();
    // Queues the text for sending; false when the port is not open (nothing is sent).
    bool setOutput(const QString& text);
    // Characters not yet sent.
    int outBufferCount() const;

signals:
    void receive();

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void raiseReceiveIfDue();

    int m_comNumber = 0;
    QString m_settings = QStringLiteral("9600,n,8,1");
    qint32 m_baud = 9600;
    QSerialPort::Parity m_parity = QSerialPort::NoParity;
    QSerialPort::DataBits m_dataBits = QSerialPort::Data8;
    QSerialPort::StopBits m_stopBits = QSerialPort::OneStop;
    QString m_state = closedText();
    QString m_device;
    int m_threshold = 0;
    QByteArray m_input;
    QSerialPort* m_port;
};

} // namespace orvex
