#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

class PrivateLinkServer;

namespace orvex::test {

// An analyzer that is not our simulator: one thread on the analyzer's end of a pseudo-terminal
// that holds no end of the terminal but its own, answers the protocol line by line in a layout
// of its own and streams records from a small pump model of its own. It shares no code with
// the simulator, so a run against it shows what the system relies on beyond the protocol.
//
// The pumps: Flow at the configured rate (times `rateFactor`); Dual Flow at the configured rate
// until `dualPrimaryMl`, then at four times that rate; Occlusion against a closed line, the
// pressure rising by 20 a second at 100 mL/h until 600, where the pump reports its over pressure
// ("o") once; PCA at a basal 10 mL/h with a bolus of `pcaBolusMl` at 300 mL/h on each demand.
class PlainPeer {
public:
    enum class Layout {
        Prefixed, // "[SN ,20001 FW:V2.10]", channels "[SN ,0001k,k]"
        Fields,   // "[SN ,12345 ,FW,1.23]", channels "[SN ,1234k ,CH,k]"
    };
    // An answer held back: the one to the n-th time a command line comes (1-based; 0 every
    // time) goes out `ms` real milliseconds late, after the answers to what comes meanwhile.
    struct Late {
        QByteArray command;
        int occurrence = 0;
        int ms = 0;
    };
    struct Options {
        double scale = 20; // simulated seconds per real second: one record a simulated second
        Layout layout = Layout::Prefixed;
        QByteArray serial = "20001";  // five characters
        QByteArray firmware = "2.10"; // four characters
        int slowParamsMs = 0;         // real ms before the "[GETPARAMS]" answer goes out
        double rateFactor = 1;        // delivered over configured flow
        double dualPrimaryMl = 0.5;
        double pcaBolusMl = 0.5;
        std::vector<Late> late;
        // Command lines answered with the given text (and CR LF) instead of the peer's own answer.
        std::map<QByteArray, QByteArray> replies;
        // Whether "[BYE]" is answered ("[OK]"): no answer to it is defined. It ends every channel
        // either way.
        bool answerBye = true;
    };

    PlainPeer();
    explicit PlainPeer(const Options& options);
    ~PlainPeer();
    PlainPeer(const PlainPeer&) = delete;
    PlainPeer& operator=(const PlainPeer&) = delete;

    bool start();
    QString device() const { return m_device; }
    // The "[GETSN]" answer and the channel serial this peer gives, without the line end.
    QByteArray analyzerSerialReply() const;
    QByteArray channelSerial(int key) const;

private:
    using Clock = std::chrono::steady_clock;
    struct Pump {
        char type = 'F'; // the configure command's type letter: F, O, D, P(CA)
        double rate = 0; // mL/h as configured
        int64_t seconds = 0;
        double volume = 0; // 1/10000 mL
        double pressure = 0;
        double bolusLeft = 0; // 1/10000 mL
        bool occluded = false;
        bool running = false;
    };
    void send(const QByteArray& text);
    // Sends an answer now, or holds it back as the answer being made must be.
    void reply(const QByteArray& text);
    void answer(const QByteArray& line);
    void loop();
    QByteArray nextRecord(int key, Pump& pump);

    Options m_options;
    int m_master = -1;
    QString m_device;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    QByteArray m_letters = "    ";
    std::map<int, Pump> m_pumps;
    std::vector<std::pair<Clock::time_point, QByteArray>> m_delayed;
    std::map<QByteArray, int> m_asked; // how often each command line came
    Clock::duration m_holdBack{};      // of the answer being made
};

// The peer on a COM port of a registry of the test's own (ORVEX_REGISTRY in this process while it
// lives, for the programs it starts too) and a link server that finds it there.
class PlainPeerLab {
public:
    PlainPeerLab(int comPort, const PlainPeer::Options& options);
    ~PlainPeerLab();
    PlainPeerLab(const PlainPeerLab&) = delete;
    PlainPeerLab& operator=(const PlainPeerLab&) = delete;

    bool started() const { return m_started; }
    const PlainPeer& peer() const { return m_peer; }

private:
    QTemporaryDir m_dir;
    QByteArray m_savedRegistry;
    PlainPeer m_peer;
    bool m_started = false;
    std::unique_ptr<PrivateLinkServer> m_link;
};

} // namespace orvex::test
