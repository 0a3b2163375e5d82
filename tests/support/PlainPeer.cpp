/*
 * Plays an analyzer on the master end of a pseudo-terminal. start() opens the terminal and
 * launches one thread in loop(), which cuts the input into command lines for answer(), sends
 * held-back answers that are due and streams one record a simulated second for each running pump.
 * Once the thread runs, the pumps, status letters and delayed answers belong to it alone, so they
 * need no lock; the stop flag crosses threads and is atomic. PlainPeerLab puts such a peer on a
 * COM port of a temporary registry and sets up a link server for it.
 */
#include "tests/support/PlainPeer.h"

#include "platform/registry/ComPortMap.h"
#include "tests/support/PrivateLinkServer.h"

#include <QList>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace orvex::test {

namespace {

constexpr double kOcclusionLimit = 600;
constexpr double kPcaBasalRate = 10;
constexpr double kPcaBolusRate = 300;

// mL/h as 1/10000 mL a second.
double perSecond(double mlPerHour) {
    return mlPerHour * 10000.0 / 3600.0;
}

// Gives exactly `width` upper-case digits: a longer number keeps its low digits, a shorter one
// gets leading zeros, so 256 at width 8 is "00000100".
QByteArray hex(qlonglong value, int width) {
    return QByteArray::number(value, 16).toUpper().right(width).rightJustified(width, '0');
}

} // namespace

PlainPeer::PlainPeer() : PlainPeer(Options{}) {}

PlainPeer::PlainPeer(const Options& options) : m_options(options) {}

PlainPeer::~PlainPeer() {
    // The thread reads and writes m_master until it ends, so the descriptor is closed only after
    // the join.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_master >= 0) ::close(m_master);
}

bool PlainPeer::start() {
    // Non-blocking, so a full terminal buffer shows up in send() as EAGAIN instead of stalling
    // inside write().
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return false;
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0) return false;
    m_device = QString::fromLocal8Bit(name);
    // Raw once; then the other end is left to whoever opens the port.
    const int slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) return false;
    // Without raw mode the terminal would echo the peer's own answers back to it as commands and
    // alter line ends.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::close(slave);
    m_thread = std::thread([this] { loop(); });
    return true;
}

QByteArray PlainPeer::analyzerSerialReply() const {
    const QByteArray serial = m_options.serial.leftJustified(5, ' ');
    return m_options.layout == Layout::Fields ? "[SN ," + serial + " ,FW," + m_options.firmware + "]"
                                              : "[SN ," + serial + " FW:V" + m_options.firmware + "]";
}

// The last four characters of the serial, zero-padded, then the key: "20001" and key 2 give
// "00012".
QByteArray PlainPeer::channelSerial(int key) const {
    return m_options.serial.right(4).rightJustified(4, '0') + QByteArray::number(key);
}

void PlainPeer::send(const QByteArray& text) {
    const char* p = text.constData();
    qsizetype left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(m_master, p, static_cast<size_t>(left));
        if (n > 0) {
            p += n;
            left -= n;
        } else if (n < 0 && errno == EAGAIN) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            return;
        }
    }
}

void PlainPeer::reply(const QByteArray& text) {
    if (m_holdBack > Clock::duration{})
        m_delayed.emplace_back(Clock::now() + m_holdBack, text);
    else
        send(text);
}

// The order of the branches matters: a configure line and a start line begin alike and differ by
// the comma. Whatever matches nothing still gets "[OK]".
void PlainPeer::answer(const QByteArray& line) {
    static const QByteArray ok = "[OK]\r\n";
    const QByteArray letters = m_letters + m_letters;
    const int key = line.size() > 2 ? line.at(2) - '0' : 0;
    const bool validKey = key >= 1 && key <= 4;
    const int asked = ++m_asked[line];
    m_holdBack = {};
    for (const Late& late : m_options.late)
        if (late.command == line && (late.occurrence == 0 || late.occurrence == asked))
            m_holdBack = std::chrono::milliseconds(late.ms);
    // A scripted reply replaces the whole handling, state changes included: a scripted "[END,1]"
    // leaves pump 1 running.
    if (const auto given = m_options.replies.find(line); given != m_options.replies.end()) {
        reply(given->second + "\r\n");
    } else if (line == "[GETPARAMS]") {
        if (m_options.slowParamsMs > 0 && m_holdBack == Clock::duration{})
            m_holdBack = std::chrono::milliseconds(m_options.slowParamsMs);
        reply("[PARAMS]\r\n[P4,m,Quelo-4 Plus]\r\n[FW," + m_options.firmware +
              "]\r\n[CHANNELS,4]\r\n[PARAMEND]\r\n");
    } else if (line == "[STATUS]") {
        reply("[STAT," + letters + "," + m_options.serial + "]\r\n");
    } else if (line == "[POLL]") {
        reply("[POLL,1,1,1,1]\r\n");
    } else if (line.startsWith("[GETSN,")) {
        const QByteArray k = line.mid(7, 1);
        reply("[SN ," + channelSerial(k.toInt()) + (m_options.layout == Layout::Fields ? " ,CH," : ",") + k +
              "]\r\n");
    } else if (line == "[GETSN]") {
        reply(analyzerSerialReply() + "\r\n");
    } else if (line.startsWith("[END,")) {
        const int k = line.mid(5, 1).toInt();
        m_pumps.erase(k);
        if (k >= 1 && k <= 4) m_letters[k - 1] = ' ';
        reply(ok);
    } else if (line == "[BYE]") {
        m_pumps.clear();
        m_letters = "    ";
        if (m_options.answerBye) reply(ok);
    } else if (line.startsWith("[PCATRIG,")) {
        const auto it = m_pumps.find(line.mid(9, 1).toInt());
        if (it != m_pumps.end() && it->second.running && it->second.type == 'P' && it->second.bolusLeft <= 0)
            it->second.bolusLeft = m_options.pcaBolusMl * 10000.0;
        reply(ok);
    } else if (line.startsWith("[C") && validKey && line.contains(',')) {
        // Configure: "[C" key type "," number "," word "," parameter "]".
        const QList<QByteArray> fields = line.mid(3, line.size() - 4).split(',');
        // A fresh pump replaces the old one, so time, volume and pressure restart at zero and it
        // stays stopped until the start line. In "[C1F,7,X,100]" the fields are F, 7, X and 100,
        // the last being the rate.
        Pump pump;
        pump.type = line.at(3);
        pump.rate = fields.size() == 4 ? fields.at(3).toDouble() : 0;
        m_pumps[key] = pump;
        m_letters[key - 1] = ' ';
        reply(ok);
    } else if (line.startsWith("[C") && validKey && m_pumps.count(key)) {
        // Start, plain or auto-start.
        Pump& pump = m_pumps[key];
        pump.running = true;
        m_letters[key - 1] = pump.type == 'O' ? 'O' : pump.type == 'P' ? 'p' : pump.type == 'D' ? 'd' : 'f';
        reply(ok);
    } else {
        reply(ok); // the log request and anything else
    }
}

// Advances the pump by one simulated second and writes its record: channel digit from 0, event
// letter, time in 1/256 s, volume, pressure and a check digit. The first second of flow on key 1
// at 100 mL/h adds 277.78 units, rounded to 278, and gives "0n000001000000011600007".
QByteArray PlainPeer::nextRecord(int key, Pump& pump) {
    char event = 'n';
    ++pump.seconds;
    switch (pump.type) {
    case 'O':
        // The pressure stays where it reached the limit, and the flag keeps later records at 'n'.
        // At 100 mL/h the 30th record carries the 'o'.
        if (!pump.occluded) {
            pump.pressure += 20.0 * pump.rate / 100.0;
            if (pump.pressure >= kOcclusionLimit) {
                pump.occluded = true;
                event = 'o';
            }
        }
        break;
    case 'D': {
        // Tested before the volume is added, so the second that crosses the limit still runs
        // wholly at the primary rate.
        const bool primary = pump.volume < m_options.dualPrimaryMl * 10000.0;
        pump.volume += perSecond(pump.rate * (primary ? 1 : 4) * m_options.rateFactor);
        break;
    }
    case 'P':
        if (pump.bolusLeft > 0) {
            // The last step takes just what is left, so the bolus does not overshoot its amount;
            // the basal flow pauses meanwhile.
            const double step = std::min(pump.bolusLeft, perSecond(kPcaBolusRate));
            pump.volume += step;
            pump.bolusLeft -= step;
        } else {
            pump.volume += perSecond(kPcaBasalRate * m_options.rateFactor);
        }
        break;
    default:
        pump.volume += perSecond(pump.rate * m_options.rateFactor);
        break;
    }
    const QByteArray body = QByteArray::number(key - 1) + event + hex(pump.seconds * 256, 8) +
                            hex(std::llround(pump.volume), 8) +
                            hex(static_cast<uint16_t>(static_cast<int16_t>(std::lround(pump.pressure))), 4);
    // The check digit is the low four bits of the sum of the body's character codes; in the
    // example above the sum is 1127, which leaves 7.
    unsigned sum = 0;
    for (char c : body)
        sum += static_cast<unsigned char>(c);
    return body + "0123456789ABCDEF"[sum & 15] + "\r\n";
}

void PlainPeer::loop() {
    QByteArray input;
    // At scale 20 a record is due every 50 ms; the scale must be above zero.
    const auto recordEvery = std::chrono::microseconds(static_cast<int64_t>(1000000 / m_options.scale));
    auto nextRecordAt = Clock::now() + recordEvery;
    while (!m_stop) {
        pollfd p{m_master, POLLIN, 0};
        const int ready = ::poll(&p, 1, 2);
        if (ready > 0 && (p.revents & POLLIN)) {
            char buffer[512];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) input.append(buffer, n);
        } else if (ready > 0) {
            // Nobody has the port open: the terminal reports a hang-up until someone does.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (qsizetype end; (end = input.indexOf("\r\n")) >= 0;) {
            const QByteArray line = input.left(end).trimmed();
            input.remove(0, end + 2);
            if (!line.isEmpty()) answer(line);
        }
        const auto now = Clock::now();
        for (auto it = m_delayed.begin(); it != m_delayed.end();) {
            if (it->first <= now) {
                send(it->second);
                it = m_delayed.erase(it);
            } else {
                ++it;
            }
        }
        if (now >= nextRecordAt) {
            // Counted from the previous due time, not from now, so a late round does not shift the
            // later records.
            nextRecordAt += recordEvery;
            QByteArray records;
            for (auto& [key, pump] : m_pumps)
                if (pump.running) records += nextRecord(key, pump);
            if (!records.isEmpty()) send(records);
        }
    }
}

PlainPeerLab::PlainPeerLab(int comPort, const PlainPeer::Options& options) : m_peer(options) {
    m_savedRegistry = qgetenv("ORVEX_REGISTRY");
    qputenv("ORVEX_REGISTRY", m_dir.filePath(QStringLiteral("registry.ini")).toUtf8());
    m_started = m_dir.isValid() && m_peer.start();
    if (m_started) ComPortMap::setDevicePath(comPort, m_peer.device());
    // After the registry: its server finds the peer's port.
    m_link = std::make_unique<PrivateLinkServer>(options.scale);
}

PlainPeerLab::~PlainPeerLab() {
    // Ends the server while the peer and the registry are still there.
    m_link.reset();
    if (m_savedRegistry.isNull())
        qunsetenv("ORVEX_REGISTRY");
    else
        qputenv("ORVEX_REGISTRY", m_savedRegistry);
}

} // namespace orvex::test
