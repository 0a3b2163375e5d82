#include "platform/serial/SerialPortControl.h"

#include "platform/automation/Runtime.h"
#include "platform/registry/ComPortMap.h"

#include <QFileInfo>
#include <QMetaObject>
#include <initializer_list>
#include <optional>
#include <utility>

#include <sys/ioctl.h>

namespace orvex {

namespace {

bool readWhole(const QString& text, int* out) {
    if (!rt::isNumeric(text)) return false;
    const double v = rt::parseNumber(text);
    if (v != static_cast<int>(v)) return false;
    *out = static_cast<int>(v);
    return true;
}

// The setting a settings field names, by the table of field texts; none for a text not in it.
template <class Setting>
std::optional<Setting> named(const QString& text, std::initializer_list<std::pair<const char*, Setting>> table) {
    for (const auto& [name, setting] : table)
        if (text == QLatin1String(name)) return setting;
    return std::nullopt;
}

} // namespace

SerialPortControl::SerialPortControl(QObject* parent) : QObject(parent), m_port(new QSerialPort(this)) {
    connect(m_port, &QSerialPort::readyRead, this, &SerialPortControl::onReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, &SerialPortControl::onError);
}

SerialPortControl::~SerialPortControl() {
    if (m_port->isOpen()) m_port->close();
}

bool SerialPortControl::setSettings(const QString& settings) {
    const QStringList parts = settings.split(',');
    if (parts.size() != 4) return false;
    int baud = 0, bits = 0;
    if (!readWhole(parts[0], &baud) || baud <= 0 || !readWhole(parts[2], &bits) || bits < 5 || bits > 8)
        return false;
    const auto parity = named<QSerialPort::Parity>(parts[1].trimmed().toLower(), {{"n", QSerialPort::NoParity},
                                                                               {"e", QSerialPort::EvenParity},
                                                                               {"o", QSerialPort::OddParity},
                                                                               {"m", QSerialPort::MarkParity},
                                                                               {"s", QSerialPort::SpaceParity}});
    const auto stop = named<QSerialPort::StopBits>(
        parts[3].trimmed(),
        {{"1", QSerialPort::OneStop}, {"1.5", QSerialPort::OneAndHalfStop}, {"2", QSerialPort::TwoStop}});
    if (!parity || !stop)
        return false;
    m_settings = settings;
    m_baud = baud;
    m_parity = *parity;
    m_dataBits = static_cast<QSerialPort::DataBits>(bits);
    m_stopBits = *stop;
    if (m_port->isOpen()) {
        m_port->setBaudRate(m_baud);
        m_port->setParity(m_parity);
        m_port->setDataBits(m_dataBits);
        m_port->setStopBits(m_stopBits);
    }
    return true;
}

void SerialPortControl::setPortOpen(bool open) {
    if (!open) {
        if (m_port->isOpen()) m_port->close();
        m_state = closedText();
        return;
    }
    if (m_port->isOpen()) return;
    m_input.clear();
    m_device = m_comNumber > 0 ? ComPortMap::devicePath(m_comNumber) : QString();
    if (m_device.isEmpty() || !QFileInfo::exists(m_device)) {
        m_state = notFoundText();
        return;
    }
    m_port->setPortName(m_device);
    if (!m_port->open(QIODevice::ReadWrite)) {
        switch (m_port->error()) {
        case QSerialPort::PermissionError:
            m_state = unavailableText();
            break;
        case QSerialPort::DeviceNotFoundError:
            m_state = notFoundText();
            break;
        default:
            m_state = QStringLiteral("Port error: ") + m_port->errorString();
            break;
        }
        m_port->clearError();
        return;
    }
    if (!m_port->setBaudRate(m_baud) || !m_port->setParity(m_parity) || !m_port->setDataBits(m_dataBits) ||
        !m_port->setStopBits(m_stopBits) || !m_port->setFlowControl(QSerialPort::NoFlowControl)) {
        m_port->close();
        m_state = invalidSettingsText();
        return;
    }
    // Whatever waited in the device from an earlier user is not for this one.
    m_port->clear(QSerialPort::AllDirections);
    m_state = connectedText();
}

bool SerialPortControl::portOpen() const {
    return m_port->isOpen();
}

void SerialPortControl::setReceiveThreshold(int count) {
    m_threshold = count < 0 ? 0 : count;
    // Characters that arrived while events were off raise the event once they are switched on,
    // from the event loop, never inside this call.
    if (m_threshold > 0 && inBufferCount() >= m_threshold)
        QMetaObject::invokeMethod(this, &SerialPortControl::raiseReceiveIfDue, Qt::QueuedConnection);
}

QString SerialPortControl::input() {
    if (m_port->isOpen()) m_input += m_port->readAll();
    const QString text = QString::fromLatin1(m_input);
    m_input.clear();
    return text;
}

void SerialPortControl::readPending() {
    if (!m_port->isOpen()) return;
    // Only where the device holds something: the wait of no time would otherwise end in a
    // time-out error. A few rounds at most: what keeps coming is the next read's.
    int waiting = 0;
    for (int round = 0; round < 4 && m_port->isOpen(); ++round) {
        if (::ioctl(m_port->handle(), FIONREAD, &waiting) != 0 || waiting <= 0) break;
        if (!m_port->waitForReadyRead(0)) break;
    }
    if (m_port->isOpen()) m_input += m_port->readAll();
}

bool SerialPortControl::setOutput(const QString& text) {
    if (!m_port->isOpen()) return false;
    m_port->write(text.toLatin1());
    return true;
}

int SerialPortControl::outBufferCount() const {
    return m_port->isOpen() ? static_cast<int>(m_port->bytesToWrite()) : 0;
}

void SerialPortControl::onReadyRead() {
    m_input += m_port->readAll();
    raiseReceiveIfDue();
}

void SerialPortControl::raiseReceiveIfDue() {
    if (m_threshold > 0 && inBufferCount() >= m_threshold) emit receive();
}

void SerialPortControl::onError(QSerialPort::SerialPortError error) {
    if (!m_port->isOpen()) return;
    switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
        return;
    default:
        break;
    }
    // A device that went away (or a port that fails to read or write) keeps signalling from
    // the event loop while it is open: close it, keep what was received, and say why.
    m_input += m_port->readAll();
    const bool gone = !QFileInfo::exists(m_device);
    const QString reason = m_port->errorString();
    m_port->close();
    m_port->clearError();
    m_state =
        gone || error == QSerialPort::ResourceError ? removedText() : QStringLiteral("Port error: ") + reason;
}

} // namespace orvex
