// Runs and identifications against an analyzer that is not our simulator (PlainPeer): back to
// back, with the peer slow with its first answer of an identification and every core this
// process may use kept busy meanwhile, each succeeding on its first open of the port; with a peer
// whose answers come late; and with a peer whose serial-number answers have a layout of their
// own.
#include "tests/support/CoreAppEnvironment.h"
#include "tests/support/PlainPeer.h"

#include <QByteArray>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

constexpr double kScale = 20;
constexpr int kCom = 201;
// How long the peer takes for the parameter request, well within the 1000 ms reply time.
constexpr int kSlowAnswerMs = 400;

using orvex::test::PlainPeer;
using orvex::test::PlainPeerLab;

// The cores this process may run on (its affinity, as `taskset` or a CI runner's cgroup set
// it), not every core of the machine: spinners beyond them only crowd the programs under test.
unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The time the cores this process may use spent busy, and in all, in clock ticks since boot
// (/proc/stat's line of each core).
struct CoreTimes {
    uint64_t busy = 0;
    uint64_t total = 0;
};

CoreTimes usableCoreTimes() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const bool masked = ::sched_getaffinity(0, sizeof set, &set) == 0;
    CoreTimes times;
    std::ifstream stat("/proc/stat");
    for (std::string line; std::getline(stat, line);) {
        if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || !std::isdigit(static_cast<unsigned char>(line[3])))
            continue;
        std::istringstream fields(line.substr(3));
        int core = 0;
        fields >> core;
        if (masked && (core < 0 || core >= CPU_SETSIZE || !CPU_ISSET(core, &set))) continue;
        // user nice system idle iowait irq softirq steal
        uint64_t value[8] = {};
        for (uint64_t& v : value)
            fields >> v;
        const uint64_t all = value[0] + value[1] + value[2] + value[3] + value[4] + value[5] + value[6] + value[7];
        times.total += all;
        times.busy += all - value[3] - value[4];
    }
    return times;
}

// Every core this process may use kept busy while it lives: one spinner each, which inherits
// the creating thread's affinity. The load tops the machine up rather than piling onto it: twice
// a second it reads how much of those cores other work took and lets as many spinners spin as
// there are cores left idle, so that alone it fills the machine, and beside other tests, which
// keep the cores busy already, it takes from them no time their own work needs. A spinner rests
// a millisecond in every twenty, as busy programs do: a loop that never sleeps can, on some
// kernels, keep a woken thread of the programs under test off a core it shares for many seconds
// (the link server's bus thread sat runnable for over 25 s on two cores), which tells nothing
// about the programs.
class MachineLoad {
public:
    MachineLoad() : m_cores(usableCores()), m_spun(m_cores) {
        for (unsigned i = 0; i < m_cores; ++i)
            m_threads.emplace_back([this, i] {
                volatile uint64_t spin = 0;
                while (!m_stop.load(std::memory_order_relaxed)) {
                    if (i >= m_active.load(std::memory_order_relaxed)) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        continue;
                    }
                    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
                    while (std::chrono::steady_clock::now() < until)
                        spin = spin + 1;
                    m_spun[i].fetch_add(threadCpuNs(), std::memory_order_relaxed);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        m_governor = std::thread([this] { govern(); });
    }
    ~MachineLoad() {
        m_stop = true;
        m_governor.join();
        for (auto& t : m_threads)
            t.join();
    }
    std::size_t spinners() const { return m_threads.size(); }
    // How many spin now.
    unsigned active() const { return m_active.load(); }

private:
    // The CPU time the calling thread took since its last call, in nanoseconds.
    static uint64_t threadCpuNs() {
        thread_local uint64_t last = 0;
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        const uint64_t ns = static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
        const uint64_t taken = ns - last;
        last = ns;
        return taken;
    }
    void govern() {
        const double tickNs = 1e9 / static_cast<double>(::sysconf(_SC_CLK_TCK));
        CoreTimes before = usableCoreTimes();
        uint64_t spunBefore = 0;
        while (!m_stop) {
            for (int i = 0; i < 10 && !m_stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const CoreTimes now = usableCoreTimes();
            uint64_t spun = 0;
            for (const auto& s : m_spun)
                spun += s.load(std::memory_order_relaxed);
            const double totalTicks = static_cast<double>(now.total - before.total);
            if (totalTicks > 0) {
                const double spinnerTicks = static_cast<double>(spun - spunBefore) / tickNs;
                const double others =
                    std::max(0.0, static_cast<double>(now.busy - before.busy) - spinnerTicks) / totalTicks;
                // The cores other work left idle, rounded down but for a quarter of a core: a spinner
                // that takes half a core from the programs under test would see them use less and
                // stay for good.
                const double idle = static_cast<double>(m_cores) * (1.0 - others);
                m_active = static_cast<unsigned>(std::clamp(std::floor(idle + 0.25), 0.0, double(m_cores)));
            }
            before = now;
            spunBefore = spun;
        }
    }

    const unsigned m_cores;
    std::atomic<bool> m_stop{false};
    // None spins until the first reading: spinners started at once would make the programs they
    // share the cores with look idle.
    std::atomic<unsigned> m_active{0};
    std::vector<std::atomic<uint64_t>> m_spun;
    std::vector<std::thread> m_threads;
    std::thread m_governor;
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

const QStringList kRun = {
    QStringLiteral("run"),     QStringLiteral("--type"),    QStringLiteral("100"),
    QStringLiteral("--ports"), QString::number(kCom),       QStringLiteral("--channels"),
    QStringLiteral("201:1=1"), QStringLiteral("--seconds"), QStringLiteral("10")};
const QStringList kIdentify = {QStringLiteral("identify"), QString::number(kCom)};
// Rounds of run, identify, run with every core this process may use busy: fifteen opens of the
// port back to back, each of which must succeed at its first try. More rounds would hold the cores
// longer from the tests that run beside this one and show nothing these do not.
constexpr int kLoadedRounds = 5;

// On a machine whose process may use fewer cores than it has (pinned, a CI runner's share), the
// load is one spinner for each core it may use: a spinner for every core of the machine would
// crowd the link server and the peer off the few cores they share with it, past their times. A
// core that other work keeps busy gets no spinner at work.
TEST(MachineLoad, SpinsOnTheCoresTheProcessMayUseOnly) {
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    int first = 0;
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    {
        MachineLoad load;
        EXPECT_EQ(load.spinners(), 1u);
    }
    {
        // Beside other work that keeps its core busy (here a thread of the test's own on the same
        // core, where the machine's other tests only add to it), no spinner takes that work's time.
        std::atomic<bool> stop{false};
        std::thread work([&stop] {
            volatile uint64_t n = 0;
            while (!stop.load(std::memory_order_relaxed))
                n = n + 1;
        });
        {
            MachineLoad load;
            std::this_thread::sleep_for(std::chrono::milliseconds(1600));
            EXPECT_EQ(load.active(), 0u);
        }
        stop = true;
        work.join();
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
    MachineLoad all;
    EXPECT_EQ(all.spinners(), static_cast<std::size_t>(CPU_COUNT(&before)));
}

TEST(PlainPeer, RunIdentifyRunBackToBackUnderLoad) {
    PlainPeer::Options options;
    options.scale = kScale;
    options.slowParamsMs = kSlowAnswerMs;
    PlainPeerLab peer(kCom, options);
    ASSERT_TRUE(peer.started());
    {
        MachineLoad load;
        const QStringList& run = kRun;
        const QStringList& identify = kIdentify;
        for (int round = 1; round <= kLoadedRounds; ++round) {
            SCOPED_TRACE(round);
            const Outcome first = probe(run);
            ASSERT_EQ(first.exitCode, 0) << first.out.toStdString();
            const Outcome id = probe(identify);
            ASSERT_EQ(id.exitCode, 0) << id.out.toStdString();
            // Identified whole, or, when the serial's answer never came in time, named so.
            const bool whole = id.out.contains(QStringLiteral("Quelo4SerNo SN #20001,")) &&
                               id.out.contains(QStringLiteral("StoreFWVersion FW:V2.10,"));
            const bool named =
                id.out.contains(QStringLiteral("COM201: the Quelo-4 Plus was identified, but its"));
            EXPECT_TRUE(whole || named) << id.out.toStdString();
            EXPECT_TRUE(id.out.contains(QStringLiteral("SerNumOfChannels SN #"))) << id.out.toStdString();
            const Outcome second = probe(run);
            ASSERT_EQ(second.exitCode, 0) << second.out.toStdString();
            EXPECT_TRUE(second.out.contains(QStringLiteral(" ch1 "))) << second.out.toStdString();
        }
    }
}

// An analyzer whose answers come after their exchange's second (a slow analyzer, a loaded
// machine) is identified whole and with its own values: a late answer is never read as the
// answer of the request after it, and the confirmation at the end of an identification is asked
// again when its own answer is the late one.
TEST(PlainPeer, AnAnalyzerThatAnswersLateIsIdentifiedWithItsOwnValues) {
    constexpr int kLateMs = 1500; // real: past the exchange's 1000 ms
    struct Case {
        const char* name;
        std::vector<PlainPeer::Late> late;
    };
    const Case cases[] = {
        {"the analyzer serial", {{"[GETSN]", 1, kLateMs}}},
        {"the analyzer serial, asked again", {{"[GETSN]", 1, kLateMs}, {"[GETSN]", 2, kLateMs}}},
        {"the confirmation", {{"[GETPARAMS]", 2, kLateMs}}},
        {"the analyzer serial, then the confirmation",
         {{"[GETSN]", 1, kLateMs}, {"[GETPARAMS]", 2, kLateMs}}},
        {"a channel serial, then the confirmation", {{"[GETSN,2]", 1, kLateMs}, {"[GETPARAMS]", 2, kLateMs}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainPeer::Options options;
        options.scale = kScale;
        options.late = c.late;
        PlainPeerLab peer(kCom, options);
        ASSERT_TRUE(peer.started());
        const Outcome id = probe(kIdentify);
        EXPECT_EQ(id.exitCode, 0) << id.out.toStdString();
        for (const char* line :
             {"COM201 1 Quelo-4 Plus", "Quelo4SerNo SN #20001,", "StoreFWVersion FW:V2.10,",
              "PollChannels 1,1,1,1,", "SerNumOfChannels SN #00011,SN #00012,SN #00013,SN #00014,"})
            EXPECT_TRUE(id.out.contains(QString::fromLatin1(line))) << line << "\n" << id.out.toStdString();
    }
}

// An analyzer whose serial answer never comes in time is taken as the confirmation says, with
// its lists in their places, and named as one whose serial and firmware could not be read: the
// blanks of the document and the report are not what it told.
TEST(PlainPeer, AnAnalyzerWhoseSerialNeverComesInTimeIsNamedAsUnread) {
    PlainPeer::Options options;
    options.scale = kScale;
    // Every answer held back past the whole identification. An answer a second and a half late
    // is let go by the wait for quiet after its exchange only while the peer takes the request
    // at once: on a loaded machine it came after that wait, in the next exchange, which rightly
    // read it as the serial it is.
    options.late = {{"[GETSN]", 0, 120000}};
    PlainPeerLab peer(kCom, options);
    ASSERT_TRUE(peer.started());
    const Outcome id = probe(kIdentify);
    EXPECT_EQ(id.exitCode, 0) << id.out.toStdString();
    for (const char* line : {"COM201 1 Quelo-4 Plus",
                             "COM201: the Quelo-4 Plus was identified, but its serial number and firmware "
                             "version could not be read",
                             "Quelo4SerNo SN #,", "StoreFWVersion FW:V,", "PollChannels 1,1,1,1,",
                             "SerNumOfChannels SN #00011,SN #00012,SN #00013,SN #00014,"})
        EXPECT_TRUE(id.out.contains(QString::fromLatin1(line))) << line << "\n" << id.out.toStdString();
}

// The final parameter request alone decides whether an analyzer is taken; what the answers
// before it hold is read where the protocol puts it, and an analyzer that is taken adds one entry
// to every list (an empty one for what it did not tell), so that the entries of the next analyzer
// keep their places.
TEST(PlainPeer, IdentificationTakesWhatTheAnswersTell) {
    struct Case {
        QByteArray command;
        QByteArray reply;
        int result;
        const char* status;
        const char* poll;
        const char* channels;
        const char* serial;
        const char* firmware;
    };
    const char* const kChannels = "SN #00011,SN #00012,SN #00013,SN #00014,";
    const char* const kNoChannels = "SN #,SN #,SN #,SN #,";
    const Case cases[] = {
        {"[POLL]", "[PL,1,1,1,1]", 1, "    ", "1,1,1,1,", kChannels, "SN #20001,", "FW:V2.10,"},
        {"[POLL]", "[POLL,1,0]", 1, "    ", ",,,,", kChannels, "SN #20001,", "FW:V2.10,"},
        // Too short for the status letters: nothing more is asked, the confirmation still counts.
        {"[STATUS]", "[STAT,    ]", 1, "    ", ",,,,", kNoChannels, "SN #,", "FW:V,"},
        {"[STATUS]", "[stat,        ,20001]", 1, "    ", "1,1,1,1,", kChannels, "SN #20001,", "FW:V2.10,"},
        {"[STATUS]", "[STAT,1234 F  T,00]", 1, " F  ", "1,1,1,1,", kChannels, "SN #20001,", "FW:V2.10,"},
        // No blank after the serial: the serial is unknown, the firmware stands at its place.
        {"[GETSN]", "[SN ,123456789012345678]", 1, "    ", "1,1,1,1,", kChannels, "SN #,", "FW:V1234,"},
        {"[GETSN,2]", "[BADCMD,GETSN]", 1, "    ", "1,1,1,1,", "SN #00011,SN #,SN #00013,SN #00014,",
         "SN #20001,", "FW:V2.10,"},
        // The model is asked for again in the status request, which does not name it.
        {"[GETPARAMS]", "[BADCMD,GETPARAMS]", 3, "", "", "", "", ""},
        {"[GETPARAMS]", "[PARAMS]\r\n[P4,m,Quelo-3]\r\n[PARAMEND]", 3, "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.command + " " + c.reply).toStdString());
        PlainPeer::Options options;
        options.scale = kScale;
        options.replies[c.command] = c.reply;
        PlainPeerLab peer(kCom, options);
        ASSERT_TRUE(peer.started());
        const Outcome id = probe(kIdentify);
        EXPECT_EQ(id.exitCode, c.result == 1 ? 0 : 1) << id.out.toStdString();
        EXPECT_TRUE(id.out.contains(QStringLiteral("COM201 %1 ").arg(c.result))) << id.out.toStdString();
        const QString lists =
            QStringLiteral("StatusOfChannels [%1]\nPollChannels %2\nSerNumOfChannels %3\n"
                           "Quelo4SerNo %4\nStoreFWVersion %5\n")
                .arg(QLatin1String(c.status), QLatin1String(c.poll), QLatin1String(c.channels),
                     QLatin1String(c.serial), QLatin1String(c.firmware));
        EXPECT_TRUE(id.out.contains(lists)) << lists.toStdString() << "\n" << id.out.toStdString();
    }
}

// An analyzer whose parameter reply has bare lines (the protocol defines only that it holds "P4,"
// and ",Quelo-4 Plus]" and ends with "AMEND]"), and that answers "[BYE]" or not (no answer to it
// is defined): it is found with its pressure unit, and its channels are listed. Before, the link
// server dropped the bare "P4," line, and the analyzer was not found ("COM201 3").
TEST(PlainPeer, AnAnalyzerWithBareParameterLinesIsIdentifiedWhateverItAnswersToBye) {
    for (const bool answerBye : {true, false}) {
        SCOPED_TRACE(answerBye ? "[BYE] answered" : "[BYE] not answered");
        PlainPeer::Options options;
        options.scale = kScale;
        options.answerBye = answerBye;
        options.replies["[GETPARAMS]"] = "[PARAMS]\r\nP4,M,Quelo-4 Plus]\r\n[PARAMEND]";
        PlainPeerLab peer(kCom, options);
        ASSERT_TRUE(peer.started());
        const Outcome id = probe(kIdentify);
        EXPECT_EQ(id.exitCode, 0) << id.out.toStdString();
        for (const char* line : {"COM201 1 Quelo-4 Plus", "PressureUnitOfInstrument M\n",
                                 "SerNumOfChannels SN #00011,SN #00012,SN #00013,SN #00014,"})
            EXPECT_TRUE(id.out.contains(QString::fromLatin1(line))) << line << "\n" << id.out.toStdString();
    }
}

// An analyzer whose serial answer has no "FW:V" in it: its serial and firmware stand where the
// protocol puts them, so it is identified whole and runs.
TEST(PlainPeer, AnAnalyzerWithAnotherSerialLayoutIsIdentifiedAndRuns) {
    PlainPeer::Options options;
    options.scale = kScale;
    options.layout = PlainPeer::Layout::Fields;
    options.serial = "12345";
    options.firmware = "1.23";
    PlainPeerLab peer(kCom, options);
    ASSERT_TRUE(peer.started());
    const Outcome id = probe(kIdentify);
    ASSERT_EQ(id.exitCode, 0) << id.out.toStdString();
    for (const char* line :
         {"Quelo4SerNo SN #12345,", "StoreFWVersion FW:V1.23,", "StatusOfChannels [    ]",
          "PollChannels 1,1,1,1,", "SerNumOfChannels SN #23451,SN #23452,SN #23453,SN #23454,"})
        EXPECT_TRUE(id.out.contains(QString::fromLatin1(line))) << line << "\n" << id.out.toStdString();
    const Outcome run = probe(kRun);
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral(" ch1 "))) << run.out.toStdString();
}

} // namespace
