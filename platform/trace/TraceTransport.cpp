/*
 * Carries trace lines as single datagrams over a local Unix socket, from any number of sending
 * processes to the one listener bound to the path. The sending side opens a fresh socket for each
 * probe or line and closes it again, so it keeps no state and a viewer may come or go between
 * calls. The listener holds a descriptor and its path as a pair, set together after a successful
 * bind and given up in close(). Sending takes bytes, so callers convert their text with toAnsi
 * first.
 */
#include "platform/trace/TraceTransport.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvex {

namespace {

const char* const kSocketName = "vbAcceleratorVBTRACER_TRACEWIN";

// Characters 0x80..0x9F of Windows-1252; the rest of the page is Latin-1.
const char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The path must be shorter than sun_path, so that a zero byte from the memset remains behind it as
// terminator. With the 108 bytes Linux has there, an encoded path of 107 bytes fits and one of 108
// is refused.
bool makeAddress(const QString& path, sockaddr_un& addr) {
    const QByteArray p = QFile::encodeName(path);
    if (p.size() >= static_cast<int>(sizeof addr.sun_path))
        return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, p.constData(), static_cast<size_t>(p.size()));
    return true;
}

// Connecting a datagram socket transmits nothing, yet it fails when no socket is bound at the
// path; viewerPresent relies on that. The caller owns the returned descriptor and must close it.
int connectedSocket(const QString& path, int timeoutMs) {
    sockaddr_un addr;
    if (!makeAddress(path, addr))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // 1500 ms becomes 1 s and 500000 µs. Zero means no limit to SO_SNDTIMEO, which does not matter
    // to viewerPresent, as it never sends.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

QString TraceTransport::socketPath() {
    QString dir = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (dir.isEmpty() || !QDir(dir).exists()) {
        // A private folder of the user's in the temporary folder, so no other user can take
        // the name.
        dir = QDir::tempPath() + QStringLiteral("/orvex-%1").arg(::getuid());
        const QByteArray d = QFile::encodeName(dir);
        ::mkdir(d.constData(), 0700);
    }
    return dir + QLatin1Char('/') + QLatin1String(kSocketName);
}

bool TraceTransport::viewerPresent() {
    const int fd = connectedSocket(socketPath(), 0);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void TraceTransport::send(const QByteArray& line, int timeoutMs) {
    const int fd = connectedSocket(socketPath(), timeoutMs);
    if (fd < 0)
        return;
    // A datagram send blocks only while the viewer's queue is full; SO_SNDTIMEO bounds that.
    ssize_t rc;
    do {
        rc = ::send(fd, line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL);
    } while (rc < 0 && errno == EINTR);
    ::close(fd);
}

QByteArray TraceTransport::toAnsi(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.append(static_cast<char>(c));
            continue;
        }
        // U+2122 stands at index 25 of the table and becomes byte 0x99. A character outside the
        // basic plane is two QChars, so it yields two question marks.
        char mapped = '?';
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] == c) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        out.append(mapped);
    }
    return out;
}

QString TraceTransport::fromAnsi(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // Where char is signed, byte 0x99 would be negative and miss the table range; as unsigned
        // it picks index 25, U+2122.
        const auto b = static_cast<unsigned char>(ch);
        out.append(b >= 0x80 && b < 0xA0 ? QChar(kHigh[b - 0x80]) : QChar(b));
    }
    return out;
}

TraceListener::TraceListener() = default;
TraceListener::~TraceListener() { close(); }

bool TraceListener::listen(const QString& path) {
    close();
    sockaddr_un addr;
    if (!makeAddress(path, addr))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const QByteArray p = QFile::encodeName(path);
    // A socket left by a viewer that died is stale: take its place.
    struct stat st;
    // lstat does not follow links, so a regular file or symbolic link at the path is left alone
    // and makes the bind fail.
    if (::lstat(p.constData(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(p.constData());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
    }
    // Set after the bind succeeded, so close() does not unlink a path this listener failed to
    // bind.
    m_fd = fd;
    m_path = path;
    return true;
}

bool TraceListener::receive(QByteArray& line, int timeoutMs) {
    line.clear();
    if (m_fd < 0)
        return false;
    pollfd pfd{m_fd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&pfd, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0)
        return false;
    char buf[65536];
    // One recv takes one datagram, whose bytes beyond the buffer are dropped. A result of 0 is an
    // empty line, not an end of stream, and counts as received.
    const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    if (n < 0)
        return false;
    line = QByteArray(buf, static_cast<int>(n));
    return true;
}

void TraceListener::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        // Marks the listener closed, so that a second close(), as from the destructor, does
        // nothing.
        m_fd = -1;
        ::unlink(QFile::encodeName(m_path).constData());
    }
}

} // namespace orvex
