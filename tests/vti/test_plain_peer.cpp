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

// Every core this process may use kept busy while it lives: one spinner each, which inherits
// the creating thread's affinity. A spinner rests a millisecond in every twenty, as busy
// programs do: a loop that never sleeps can, on some kernels, keep a woken thread of the programs
// under test off a core it shares for many seconds (the link server's bus thread sat runnable
// for over 25 s on two cores), which tells nothing about the programs.
class MachineLoad {
public:
    MachineLoad() {
        const unsigned cores = usableCores();
        for (unsigned i = 0; i < cores; ++i)
            m_threads.emplace_back([this] {
                volatile uint64_t spin = 0;
                while (!m_stop.load(std::memory_order_relaxed)) {
                    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
                    while (std::chrono::steady_clock::now() < until)
                        spin = spin + 1;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
    }
    ~MachineLoad() {
        m_stop = true;
        for (auto& t : m_threads)
            t.join();
    }
    std::size_t spinners() const { return m_threads.size(); }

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
// crowd the link server and the peer off the few cores they share with it, past their times.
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
