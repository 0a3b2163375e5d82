/*
 * Tests the registry keys and values kept in a file, the map from COM port numbers to device
 * paths, and the lookup of programs that hold a device open. The fixture points ORVEX_REGISTRY at
 * a file in a temporary directory, and keys, store and port map are exercised against that file.
 * One test starts this same binary again as a second process to read back what the first one
 * wrote. The port holder test works with real processes: one owns a pseudo-terminal, another has a
 * device as its input, and their lifetimes decide what the lookup may find.
 */
#include "platform/registry/ComPortMap.h"
#include "platform/registry/PortHolders.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvex;

namespace {

const QString kSettings = QStringLiteral("Software\\Brenk\\Orvex\\Quelo4\\Settings");

// GoogleTest builds a new fixture for every test, so each starts with its own directory and no
// registry file in it. The variable is set for the whole process and therefore has to be removed
// again afterwards.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("registry.ini");
        qputenv("ORVEX_REGISTRY", path.toLocal8Bit());
    }
    void TearDown() override { qunsetenv("ORVEX_REGISTRY"); }
    QTemporaryDir dir;
    QString path;
};

} // namespace

TEST_F(Registry, MissingFileKeyAndValue) {
    RegistryKey key;
    EXPECT_FALSE(key.OpenKey(RegistryRoot::HKEY_LOCAL_MACHINE, kSettings));
    EXPECT_THROW(key.GetValue("PressureUnit"), std::exception);  // reads on a missing key fail
    ASSERT_TRUE(key.CreateKey(RegistryRoot::HKEY_LOCAL_MACHINE, kSettings));
    // A missing value under an existing key is no error: it comes back empty and converts to 0 or
    // "", so only isEmpty() tells it from a stored 0 or empty text.
    const Variant missing = key.GetValue("PressureUnit");
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_EQ(missing.toLong(), 0);
    EXPECT_EQ(missing.toString(), "");
}

TEST_F(Registry, NumbersAndTextsKeepTheirType) {
    RegistryKey key;
    ASSERT_TRUE(key.CreateKey(RegistryRoot::HKEY_LOCAL_MACHINE, kSettings));
    key.SetValue("PressureUnit", Variant(2));
    key.SetValue("Name", Variant(QString("Flow 1,5 ml")));
    // A text that reads like a typed number must stay a text, and the commas in the next one must
    // not split it.
    key.SetValue("LooksNumeric", Variant(QString("dword:7")));
    key.SetValue("Spans", Variant(QString("1,2,5")));
    RegistryKey again;
    ASSERT_TRUE(again.OpenKey(RegistryRoot::HKEY_LOCAL_MACHINE, kSettings));
    EXPECT_EQ(again.GetValue("PressureUnit").type(), Variant::Type::Long);
    EXPECT_EQ(again.GetValue("PressureUnit").toLong(), 2);
    EXPECT_TRUE(again.IsNumberValue("PressureUnit"));
    EXPECT_EQ(again.GetValue("Name").toString(), "Flow 1,5 ml");
    EXPECT_EQ(again.GetValue("LooksNumeric").type(), Variant::Type::String);
    EXPECT_EQ(again.GetValue("LooksNumeric").toString(), "dword:7");
    EXPECT_FALSE(again.IsNumberValue("LooksNumeric"));
    EXPECT_EQ(again.GetValue("Spans").toString(), "1,2,5");
}

TEST_F(Registry, SubkeysEnumerateInNumericOrderFromOne) {
    const QString presets = "Software\\Brenk\\Orvex\\Quelo4\\TrumpetCurveSettings";
    // Created from 12 down to 1, so creation order cannot pass for the expected one. Sorting the
    // names as text would fail too, as it puts "10" before "2".
    for (int i = 12; i >= 1; --i) {
        RegistryKey k;
        ASSERT_TRUE(k.CreateKey(RegistryRoot::HKEY_LOCAL_MACHINE, presets + "\\" + QString::number(i)));
        k.SetValue("Name", Variant(QString("preset %1").arg(i)));
    }
    RegistryKey parent;
    ASSERT_TRUE(parent.OpenKey(RegistryRoot::HKEY_LOCAL_MACHINE, presets));
    ASSERT_EQ(parent.SubKeyCount(), 12);
    for (int i = 1; i <= 12; ++i) {
        RegistryKey sub = parent.SubKey(i);
        EXPECT_EQ(sub.Name(), QString::number(i));
        EXPECT_EQ(sub.GetValue("Name").toString(), QString("preset %1").arg(i));
    }
    EXPECT_THROW(parent.SubKey(13), std::exception);
    // Deletion goes by name, SubKey by position: with "10" gone, positions 1 to 9 stay as they
    // were and position 10 now gives "11".
    parent.DeleteSubKey("10");
    EXPECT_EQ(parent.SubKeyCount(), 11);
    EXPECT_EQ(parent.SubKey(10).Name(), "11");
    RegistryKey gone;
    EXPECT_FALSE(gone.OpenKey(RegistryRoot::HKEY_LOCAL_MACHINE, presets + "\\10"));
}

TEST_F(Registry, ValuesSurviveARestartOfTheProcess) {
    RegistryKey key;
    ASSERT_TRUE(key.CreateKey(RegistryRoot::HKEY_LOCAL_MACHINE, kSettings));
    key.SetValue("PCAPreTriggTime", Variant(30));
    key.SetValue("Label", Variant(QString("Bett 3 \u00e4")));

    // A fresh process reads the same file.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVEX_REGISTRY", path);
    env.insert("ORVEX_REGISTRY_CHILD", "1");
    child.setProcessEnvironment(env);
    // The link /proc/self/exe leads to the running test binary, and the filter limits the new
    // process to the one test that reads.
    child.start(QFileInfo("/proc/self/exe").symLinkTarget(),
                {"--gtest_filter=RegistryChild.ReadsWhatTheParentWrote"});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    // Exit code 0 is not enough, since a run whose filter matches nothing or whose test is skipped
    // ends with 0 too. The count of passed tests proves that the reading took place.
    EXPECT_TRUE(child.readAllStandardOutput().contains("[  PASSED  ] 1 test"));
}

// Must not use the fixture: its SetUp would point ORVEX_REGISTRY at a new, empty directory instead
// of the parent's file.
TEST(RegistryChild, ReadsWhatTheParentWrote) {
    if (qEnvironmentVariableIsEmpty("ORVEX_REGISTRY_CHILD"))
        GTEST_SKIP() << "run by ValuesSurviveARestartOfTheProcess";
    RegistryKey key;
    ASSERT_TRUE(key.OpenKey(RegistryRoot::HKEY_LOCAL_MACHINE, kSettings));
    EXPECT_EQ(key.GetValue("PCAPreTriggTime").toLong(), 30);
    EXPECT_EQ(key.GetValue("Label").toString(), QString("Bett 3 \u00e4"));
}

TEST_F(Registry, CorruptFileReadsAsEmpty) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // An unclosed section header, control bytes and an unterminated quote: opening a key must
    // report failure, not throw or crash.
    f.write("[HKEY_LOCAL_MACHINE\n\x01\x02garbage=\"unterminated\n[[[\n");
    f.close();
    RegistryKey key;
    EXPECT_FALSE(key.OpenKey(RegistryRoot::HKEY_LOCAL_MACHINE, kSettings));
    EXPECT_EQ(RegistryStore::subKeys("HKEY_LOCAL_MACHINE\\Software").size(), 0);
}

TEST_F(Registry, ComPortMapFallsBackToTheSerialDevices) {
    // Without a map entry, COM n is /dev/ttyS(n-1), so 1 gives ttyS0 and 12 gives ttyS11.
    EXPECT_EQ(ComPortMap::devicePath(1), "/dev/ttyS0");
    EXPECT_EQ(ComPortMap::devicePath(12), "/dev/ttyS11");
    const QString dev = dir.filePath("fake-tty");
    ComPortMap::setDevicePath(3, dev);
    EXPECT_EQ(ComPortMap::devicePath(3), dev);
    // An entry is returned whether or not its device is there; exists() looks at the file system.
    EXPECT_FALSE(ComPortMap::exists(3));
    QFile f(dev);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(ComPortMap::exists(3));
    ComPortMap::removeEntry(3);
    EXPECT_EQ(ComPortMap::devicePath(3), "/dev/ttyS2");
    EXPECT_FALSE(ComPortMap::exists(0));
}

// Why no analyzer was found on a port: the mapped device named with what is wrong with it, so a
// missing cable (no answer) is told from a wrong map (no such device) or a missing group.
TEST_F(Registry, ComPortMapSaysWhyAPortHasNoAnalyzer) {
    const QString dev = dir.filePath("ttyUSB7");
    ComPortMap::setDevicePath(3, dev);
    EXPECT_EQ(ComPortMap::whyNoAnalyzer(3), dev + ": no such device");
    QFile f(dev);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A plain file can be opened but never answers, which leaves this as the remaining reason.
    EXPECT_EQ(ComPortMap::whyNoAnalyzer(3),
              dev + ": no analyzer answered on it, or another program that has it open took the answers");
    // The superuser may open any file: the permission case needs an ordinary user.
    if (::geteuid() != 0) {
        ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner));
        EXPECT_EQ(ComPortMap::whyNoAnalyzer(3), dev + ": no permission to read and write it");
    }
}

namespace {

// A child process that holds both sides of a new pseudo-terminal open, as a simulated analyzer
// does; its terminal device's path, empty when it could not be made.
class PtyOwner {
public:
    PtyOwner() {
        int names[2];
        // The pipe brings the terminal's name back from the child. The parent closes its own write
        // end before reading, so a child that exits early ends the read instead of blocking it
        // forever.
        if (::pipe(names) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(names[0]);
            const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
            // The terminal side can be opened only after grantpt and unlockpt. Leaving through
            // _exit keeps the forked copy from running the test program's exit handlers.
            if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) ::_exit(1);
            const char* name = ::ptsname(master);
            if (!name || ::open(name, O_RDWR | O_NOCTTY) < 0) ::_exit(1);
            // Written after both sides are open, so a parent that has the name knows the child
            // holds them. A failed write shows up there as an empty device path.
            [[maybe_unused]] const auto written = ::write(names[1], name, std::strlen(name));
            ::close(names[1]);
            ::pause();
            ::_exit(0);
        }
        ::close(names[1]);
        char name[128] = {};
        // One byte is held back so that the zeroed buffer always ends the name.
        if (m_pid > 0 && ::read(names[0], name, sizeof name - 1) > 0) m_device = QString::fromLocal8Bit(name);
        ::close(names[0]);
    }
    ~PtyOwner() {
        // Without this guard a failed fork would pass -1 to kill, which signals every process the
        // user may signal.
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    const QString& device() const { return m_device; }

private:
    pid_t m_pid = -1;
    QString m_device;
};

// A program that reads the device: `sleep` with the device as its input.
class Reader {
public:
    explicit Reader(const QString& device) {
        m_process.setStandardInputFile(device);
        m_process.start("sleep", {"60"});
        // The process id in named() is valid only once the program has started.
        m_process.waitForStarted(10000);
    }
    ~Reader() {
        m_process.kill();
        // Waiting for the end makes sure the device is released before the next lookup.
        m_process.waitForFinished(10000);
    }
    QString named() const { return QStringLiteral("sleep (process %1)").arg(m_process.processId()); }

private:
    QProcess m_process;
};

} // namespace

// The programs that have a port's device open are named, this one left out; on a
// pseudo-terminal, not the one that holds its other side (the device itself), only a program
// that reads it beside the link server.
TEST_F(Registry, PortHoldersNameTheOtherProgramsThatHaveTheDeviceOpen) {
    const QString file = dir.filePath("ttyUSB7");
    QFile own(file);
    // Stays open to the end of the test, so the empty results below also show that this process is
    // left out.
    ASSERT_TRUE(own.open(QIODevice::ReadWrite));
    EXPECT_TRUE(PortHolders::of(file).isEmpty());
    EXPECT_TRUE(PortHolders::of(dir.filePath("absent")).isEmpty());
    {
        Reader reader(file);
        EXPECT_EQ(PortHolders::of(file), QStringList{reader.named()});
        // Programs named in the second argument are left out of the result.
        EXPECT_TRUE(PortHolders::of(file, {"sleep"}).isEmpty());
        // By another name of the device (a link, as /dev/serial/by-id/... is).
        ASSERT_TRUE(QFile::link(file, dir.filePath("by-id")));
        EXPECT_EQ(PortHolders::of(dir.filePath("by-id")), QStringList{reader.named()});
    }
    EXPECT_TRUE(PortHolders::of(file).isEmpty());

    // Made after the last lookup of the plain file: the fork copies the open handle of own, so
    // this child has that file open as well.
    PtyOwner pty;
    ASSERT_FALSE(pty.device().isEmpty());
    EXPECT_TRUE(PortHolders::of(pty.device()).isEmpty());
    Reader reader(pty.device());
    EXPECT_EQ(PortHolders::of(pty.device()), QStringList{reader.named()});
}
