// The serial-port control over pseudo-terminals: open outcomes, settings, text in and out, the
// receive event and a device that goes away.

#include "platform/serial/SerialPortControl.h"

#include "common/Wait.h"
#include "platform/registry/ComPortMap.h"
#include "sim/PtyDevice.h"
#include "tests/support/CoreAppEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using orvex::ComPortMap;
using orvex::SerialPortControl;
using orvex::waitUntil;
using orvex::sim::PtyDevice;

namespace {

constexpr int kCom = 21;

class SerialControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("ORVEX_REGISTRY", dir.filePath("registry.ini").toLocal8Bit());
        QString error;
        ASSERT_TRUE(peer.open(&error)) << error.toStdString();
        ComPortMap::setDevicePath(kCom, peer.devicePath());
        connect();
    }
    void TearDown() override { qunsetenv("ORVEX_REGISTRY"); }
    void connect() {
        QObject::connect(&peer, &PtyDevice::received, [this](const QByteArray& b) { fromControl += b; });
    }
    bool openControl(SerialPortControl& c, int com = kCom) {
        c.setCommPort(com);
        EXPECT_TRUE(c.setSettings("19200,n,8,1"));
        c.setPortOpen(true);
        return c.portOpen();
    }

    QTemporaryDir dir;
    PtyDevice peer;
    QByteArray fromControl;
};

} // namespace

TEST_F(SerialControlTest, OpenOutcomesGiveTheirStateTexts) {
    SerialPortControl control;
    EXPECT_EQ(control.stateText(), "Port closed");
    ASSERT_TRUE(openControl(control));
    EXPECT_EQ(control.stateText(), "Connected");
    control.setPortOpen(false);
    EXPECT_FALSE(control.portOpen());
    EXPECT_EQ(control.stateText(), "Port closed");

    struct Case {
        const char* what;
        int com;
        QString mapEntry; // empty: no entry
    };
    const Case missing[] = {
        {"map entry to a missing device", 22, dir.filePath("no-such-device")},
        {"no entry and no /dev/ttyS199", 200, QString()},
        {"port number 0", 0, QString()},
    };
    for (const Case& c : missing) {
        if (!c.mapEntry.isEmpty()) ComPortMap::setDevicePath(c.com, c.mapEntry);
        SerialPortControl other;
        EXPECT_FALSE(openControl(other, c.com)) << c.what;
        EXPECT_EQ(other.stateText(), "Port not found") << c.what;
    }
}

TEST_F(SerialControlTest, APortAnotherProcessHoldsIsUnavailable) {
    const QString holder = QDir(qEnvironmentVariable("ORVEX_BUILD_DIR")).filePath("tests/serial_port_holder");
    QProcess other;
    other.start(holder, {QString::number(kCom)});
    ASSERT_TRUE(other.waitForStarted(5000)) << holder.toStdString();
    ASSERT_TRUE(other.waitForReadyRead(5000));
    ASSERT_EQ(other.readLine().trimmed(), "Connected");

    SerialPortControl control;
    EXPECT_FALSE(openControl(control));
    EXPECT_EQ(control.stateText(), "Port unavailable");

    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(5000));
    EXPECT_TRUE(openControl(control)) << "free again once the other program let go";
    EXPECT_EQ(control.stateText(), "Connected");
}

TEST_F(SerialControlTest, SettingsTextsAreReadOrRefused) {
    SerialPortControl control;
    for (const char* good : {"19200,n,8,1", "9600,E,7,2", "115200,o,8,1.5", "300,m,5,1", "1200,s,6,1"})
        EXPECT_TRUE(control.setSettings(good)) << good;
    EXPECT_EQ(control.settings(), "1200,s,6,1");
    for (const char* bad : {"", "19200", "19200,n,8", "19200,x,8,1", "19200,n,9,1", "19200,n,8,3",
                            "fast,n,8,1", "-9600,n,8,1", "19200,n,8,1,1"})
        EXPECT_FALSE(control.setSettings(bad)) << bad;
    EXPECT_EQ(control.settings(), "1200,s,6,1") << "a refused text changes nothing";
}

TEST_F(SerialControlTest, TextGoesOutAndComesInByteForByte) {
    SerialPortControl control;
    ASSERT_TRUE(openControl(control));
    EXPECT_TRUE(control.setOutput(QStringLiteral("[STATUS]\r\n")));
    ASSERT_TRUE(waitUntil([&] { return control.outBufferCount() == 0 && fromControl.size() == 10; }, 10000));
    EXPECT_EQ(fromControl, "[STATUS]\r\n");

    peer.write(QByteArray("[STAT,\xE9\x80]\r\n"));
    ASSERT_TRUE(waitUntil([&] { return control.inBufferCount() == 11; }, 10000));
    const QString text = control.input();
    EXPECT_EQ(text, QString::fromLatin1("[STAT,\xE9\x80]\r\n"));
    EXPECT_EQ(control.inBufferCount(), 0) << "reading takes every character out";

    control.setPortOpen(false);
    EXPECT_FALSE(control.setOutput(QStringLiteral("[BYE]\r\n")));
    EXPECT_EQ(control.outBufferCount(), 0);
}

TEST_F(SerialControlTest, AFreshOpenStartsWithEmptyBuffers) {
    peer.write("0n0000010000002710000001\r\n"); // left over from an earlier user
    SerialPortControl control;
    ASSERT_TRUE(openControl(control));
    // Characters arrive in order: when the first one written after the open is in, anything
    // left over would have come before it.
    peer.write("!");
    ASSERT_TRUE(waitUntil([&] { return control.inBufferCount() > 0; }, 10000));
    EXPECT_EQ(control.input(), "!");
}

TEST_F(SerialControlTest, ReceiveEventsOnlyAtOrAboveTheThreshold) {
    SerialPortControl control;
    ASSERT_TRUE(openControl(control));
    int events = 0;
    QObject::connect(&control, &SerialPortControl::receive, [&] { ++events; });

    peer.write("abc");
    // The control counts what arrived and raises its event in one step, so once the count is
    // in, an event would have come too.
    ASSERT_TRUE(waitUntil([&] { return control.inBufferCount() == 3; }, 10000));
    EXPECT_EQ(events, 0) << "threshold 0: no events";

    // Switching events on raises one for what already waits, from the event loop.
    control.setReceiveThreshold(1);
    EXPECT_EQ(events, 0);
    ASSERT_TRUE(waitUntil([&] { return events == 1; }, 10000));
    control.input();

    control.setReceiveThreshold(5);
    const int before = events;
    peer.write("12");
    ASSERT_TRUE(waitUntil([&] { return control.inBufferCount() == 2; }, 10000));
    EXPECT_EQ(events, before) << "2 characters are below a threshold of 5";
    peer.write("345");
    EXPECT_TRUE(waitUntil([&] { return events > before; }, 10000));
}

TEST_F(SerialControlTest, ADeviceThatVanishesWhileOpenClosesThePortAndKeepsWhatArrived) {
    SerialPortControl control;
    ASSERT_TRUE(openControl(control));
    control.setReceiveThreshold(1);
    int events = 0;
    QObject::connect(&control, &SerialPortControl::receive, [&] { ++events; });
    peer.write("[OK]\r\n");
    // Generous bounds: the waits end as soon as the condition holds, and a loaded machine may
    // deliver the line in pieces.
    ASSERT_TRUE(waitUntil([&] { return events > 0 && control.inBufferCount() == 6; }, 10000));

    peer.close();
    ASSERT_TRUE(waitUntil([&] { return !control.portOpen(); }, 10000));
    EXPECT_EQ(control.stateText(), "Device removed");
    EXPECT_EQ(control.input(), "[OK]\r\n");
    EXPECT_FALSE(control.setOutput(QStringLiteral("[BYE]\r\n")));
    EXPECT_EQ(control.outBufferCount(), 0) << "a drain loop ends";

    // Nothing keeps firing once the port is closed.
    const int after = events;
    orvex::waitFor(200);
    EXPECT_EQ(events, after);

    // Opening again finds no device. Tests running side by side may already have been given the
    // same terminal number again; then the device is theirs and is left alone.
    if (!QFileInfo::exists(ComPortMap::devicePath(kCom))) {
        control.setPortOpen(true);
        EXPECT_EQ(control.stateText(), "Port not found");
    }
}
