// Runs and identifications back to back against an analyzer that is not our simulator: a plain
// peer on a pseudo-terminal that holds no end of the terminal but its own, answers the protocol
// line by line and is slow with its first answer of an identification, with every core of the
// machine kept busy meanwhile. Each must succeed on its first open of the port.
#include "platform/registry/ComPortMap.h"
#include "tests/support/CoreAppEnvironment.h"
#include "tests/support/PrivateLinkServer.h"

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kScale = 20;
constexpr int kCom = 201;
// How long the peer takes for the parameter request, well within the 1000 ms reply time.
constexpr int kSlowAnswerMs = 400;

using Clock = std::chrono::steady_clock;

// The analyzer: one thread on the terminal's own end.
class PlainPeer {
public:
    bool start() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return false;
        char name[128] = {};
        if (::ptsname_r(m_master, name, sizeof name) != 0) return false;
        m_device = QString::fromLocal8Bit(name);
        // Raw once; then the other end is left to whoever opens the port.
        const int slave = ::open(name, O_RDWR | O_NOCTTY);
        if (slave < 0) return false;
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        ::close(slave);
        m_thread = std::thread([this] { loop(); });
        return true;
    }
    ~PlainPeer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_master >= 0) ::close(m_master);
    }
    QString device() const { return m_device; }

private:
    struct Running {
        int key;
        int64_t ticks = 0;
        int64_t volume = 0;
    };
    void send(const QByteArray& text) {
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
    static QByteArray record(const Running& r) {
        QByteArray body =
            QByteArray::number(r.key - 1) + 'n' +
            QByteArray::number(static_cast<qlonglong>(r.ticks), 16).toUpper().rightJustified(8, '0') +
            QByteArray::number(static_cast<qlonglong>(r.volume), 16).toUpper().rightJustified(8, '0') +
            "0000";
        unsigned sum = 0;
        for (char c : body)
            sum += static_cast<unsigned char>(c);
        return body + "0123456789ABCDEF"[sum & 15] + "\r\n";
    }
    void answer(const QByteArray& line) {
        const QByteArray letters = m_letters + m_letters;
        if (line == "[GETPARAMS]") {
            m_delayed.emplace_back(
                Clock::now() + std::chrono::milliseconds(kSlowAnswerMs),
                QByteArray("[PARAMS]\r\n[P4,m,Quelo-4 Plus]\r\n[FW,2.10]\r\n[CHANNELS,4]\r\n"
                           "[PARAMEND]\r\n"));
        } else if (line == "[STATUS]") {
            send("[STAT," + letters + ",20001]\r\n");
        } else if (line == "[POLL]") {
            send("[POLL,1,1,1,1]\r\n");
        } else if (line.startsWith("[GETSN,")) {
            send("[SN ,0001" + line.mid(7, 1) + "," + line.mid(7, 1) + "]\r\n");
        } else if (line == "[GETSN]") {
            send("[SN ,20001 FW:V2.10]\r\n");
        } else if (line.startsWith("[END,")) {
            const int key = line.mid(5, 1).toInt();
            m_running.erase(key);
            if (key >= 1 && key <= 4) m_letters[key - 1] = ' ';
            send("[OK]\r\n");
        } else if (line == "[BYE]") {
            m_running.clear();
            m_letters = "    ";
            send("[OK]\r\n");
        } else if (line.startsWith("[C") && line.size() > 3 && !line.contains(',')) {
            const int key = line.mid(2, 1).toInt();
            if (key >= 1 && key <= 4) {
                m_running[key] = Running{key};
                m_letters[key - 1] = line.at(3) == 'O'   ? 'O'
                                     : line.at(3) == 'P' ? 'p'
                                     : line.at(3) == 'D' ? 'd'
                                                         : 'f';
            }
            send("[OK]\r\n");
        } else {
            send("[OK]\r\n"); // configure, log and anything else
        }
    }
    void loop() {
        QByteArray input;
        const auto recordEvery = std::chrono::microseconds(static_cast<int64_t>(1000000 / kScale));
        auto nextRecord = Clock::now() + recordEvery;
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
            if (now >= nextRecord) {
                nextRecord += recordEvery;
                QByteArray records;
                for (auto& [key, r] : m_running) {
                    r.ticks += 256;
                    r.volume += 278; // 100 mL/h in 1/10000 mL a second
                    records += record(r);
                }
                if (!records.isEmpty()) send(records);
            }
        }
    }

    int m_master = -1;
    QString m_device;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    QByteArray m_letters = "    ";
    std::map<int, Running> m_running;
    std::vector<std::pair<Clock::time_point, QByteArray>> m_delayed;
};

// Every core kept busy while it lives.
class MachineLoad {
public:
    MachineLoad() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i)
            m_threads.emplace_back([this] {
                volatile uint64_t spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~MachineLoad() {
        m_stop = true;
        for (auto& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

struct Outcome {
    int exitCode = -1;
    QString out;
};

Outcome probe(const QStringList& args) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVEX_TIME_SCALE"), QString::number(kScale));
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("ORVEX_BUILD_DIR") + QStringLiteral("/bin/quelo4-probe"), args);
    if (!p.waitForStarted() || !p.waitForFinished(120000)) return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

TEST(PlainPeer, RunIdentifyRunBackToBackUnderLoad) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray savedRegistry = qgetenv("ORVEX_REGISTRY");
    qputenv("ORVEX_REGISTRY", (dir.path() + QStringLiteral("/registry.ini")).toUtf8());
    PlainPeer peer;
    ASSERT_TRUE(peer.start());
    orvex::ComPortMap::setDevicePath(kCom, peer.device());
    {
        PrivateLinkServer link(kScale); // after the registry: its server finds the peer's port
        MachineLoad load;
        const QStringList run = {
            QStringLiteral("run"),     QStringLiteral("--type"),    QStringLiteral("100"),
            QStringLiteral("--ports"), QString::number(kCom),       QStringLiteral("--channels"),
            QStringLiteral("201:1=1"), QStringLiteral("--seconds"), QStringLiteral("10")};
        const QStringList identify = {QStringLiteral("identify"), QString::number(kCom)};
        for (int round = 1; round <= 10; ++round) {
            SCOPED_TRACE(round);
            const Outcome first = probe(run);
            ASSERT_EQ(first.exitCode, 0) << first.out.toStdString();
            const Outcome id = probe(identify);
            ASSERT_EQ(id.exitCode, 0) << id.out.toStdString();
            EXPECT_TRUE(id.out.contains(QStringLiteral("Quelo4SerNo SN #20001,"))) << id.out.toStdString();
            EXPECT_TRUE(id.out.contains(QStringLiteral("StoreFWVersion FW:V2.10,"))) << id.out.toStdString();
            const Outcome second = probe(run);
            ASSERT_EQ(second.exitCode, 0) << second.out.toStdString();
            EXPECT_TRUE(second.out.contains(QStringLiteral(" ch1 "))) << second.out.toStdString();
        }
    }
    if (savedRegistry.isNull())
        qunsetenv("ORVEX_REGISTRY");
    else
        qputenv("ORVEX_REGISTRY", savedRegistry);
}

} // namespace
