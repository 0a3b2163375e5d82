#include "sim/PtyDevice.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace orvex::sim {

PtyDevice::PtyDevice(QObject* parent) : QObject(parent) {}

PtyDevice::~PtyDevice() {
    close();
}

bool PtyDevice::open(QString* error) {
    close();
    auto fail = [&](const char* what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QLatin1String(what),
                                                  QString::fromLocal8Bit(std::strerror(errno)));
        close();
        return false;
    };
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0) return fail("posix_openpt");
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) return fail("unlockpt");
    char name[128] = {};
    if (ptsname_r(m_master, name, sizeof name) != 0) return fail("ptsname");
    m_path = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slave < 0) return fail("open");
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    // Raw from the start: no echo and no line editing before a serial port sets its own mode.
    termios tio{};
    if (tcgetattr(m_slave, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B19200);
        cfsetospeed(&tio, B19200);
        tcsetattr(m_slave, TCSANOW, &tio);
    }
    m_readNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &PtyDevice::onReadable);
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &PtyDevice::onWritable);
    return true;
}

void PtyDevice::close() {
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_slave >= 0) ::close(m_slave);
    if (m_master >= 0) ::close(m_master);
    m_slave = m_master = -1;
    m_pending.clear();
}

void PtyDevice::write(const QByteArray& bytes) {
    if (m_master < 0 || bytes.isEmpty()) return;
    m_pending += bytes;
    if (m_pending.size() > kMaxPending) {
        // Drop whole lines from the front, never the bytes a write has already begun.
        const qsizetype cut = m_pending.indexOf('\n', m_pending.size() - kMaxPending);
        m_pending.remove(0, cut < 0 ? m_pending.size() - kMaxPending : cut + 1);
    }
    flush();
}

void PtyDevice::flush() {
    while (!m_pending.isEmpty() && m_master >= 0) {
        const ssize_t n = ::write(m_master, m_pending.constData(), static_cast<size_t>(m_pending.size()));
        if (n > 0) {
            m_pending.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break; // full (EAGAIN) or failing: wait for the terminal to take more
    }
    if (m_writeNotifier) m_writeNotifier->setEnabled(!m_pending.isEmpty());
}

void PtyDevice::onWritable() {
    flush();
}

void PtyDevice::onReadable() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            emit received(QByteArray(buffer, static_cast<int>(n)));
            if (m_master < 0) return; // a handler closed the device
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        // End of file or an error: stop listening rather than spin on a descriptor that stays
        // readable.
        if (m_readNotifier) m_readNotifier->setEnabled(false);
        return;
    }
}

} // namespace orvex::sim
