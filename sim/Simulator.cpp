#include "sim/Simulator.h"

#include "common/Clock.h"
#include "platform/registry/ComPortMap.h"
#include "sim/ControlServer.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace orvex::sim {

namespace {

// The clock wakes when something falls due (a record, a reply held back by lateness), not on
// a fixed beat, so an idle or slow simulator costs nothing between records. Consecutive ticks
// are at least this many real milliseconds apart: at high scales a tick then sends many
// seconds' records per port in one batch, and records of channels started a few milliseconds
// apart go out together.
constexpr int kMinTickGapMs = 5;

QString channelText(SimChannel& c, int64_t now) {
    const QString type = c.type() == TestType::None ? QStringLiteral("-") : typeLetters(c.type());
    QString text = QStringLiteral("state=%1 letter=%2 type=%3 records=%4 volume=%5 pressure=%6")
                       .arg(SimChannel::stateName(c.state(now)))
                       .arg(c.statusLetter(now) == ' ' ? QStringLiteral("_") : QString(c.statusLetter(now)))
                       .arg(type)
                       .arg(c.recordsSent())
                       .arg(c.deliveredMl(), 0, 'f', 4)
                       .arg(c.pressure(), 0, 'f', 1);
    // A PCA pump's phase (basal flow, a bolus, the pause after it) and its boluses so far.
    if (c.type() == TestType::Pca) {
        const SimChannel::PcaPhase phase = c.pcaPhase();
        text += QStringLiteral(" pca=%1 boluses=%2")
                    .arg(phase == SimChannel::PcaPhase::Basal   ? QStringLiteral("basal")
                         : phase == SimChannel::PcaPhase::Bolus ? QStringLiteral("bolus")
                                                                : QStringLiteral("pause"))
                    .arg(c.bolusesBegun());
        if (!c.demandSeconds().empty()) {
            QStringList seconds;
            for (int64_t second : c.demandSeconds())
                seconds << QString::number(second);
            text += QStringLiteral(" demands=") + seconds.join(u',');
        }
    }
    return text;
}

} // namespace

Simulator::Simulator(const SimOptions& options, QObject* parent) : QObject(parent), m_options(options) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Simulator::tick);
}

int64_t Simulator::nowMs() {
    return Clock::elapsedMs();
}

int64_t Simulator::analyzerMs() const {
    if (m_options.clockRate == 1) return nowMs();
    return static_cast<int64_t>(std::floor(static_cast<double>(nowMs()) * m_options.clockRate));
}

double Simulator::scale() {
    return Clock::scale();
}

Simulator::~Simulator() {
    shutdown();
}

bool Simulator::start(QTextStream& out, QString* error) {
    for (int i = 0; i < m_options.analyzers; ++i) {
        const int com = m_options.firstCom + i;
        auto a = std::make_unique<SimulatedAnalyzer>(com, i, m_options, [this] { return analyzerMs(); });
        QString why;
        if (!a->open(&why)) {
            if (error) *error = QStringLiteral("COM%1: %2").arg(com).arg(why);
            shutdown();
            return false;
        }
        connect(a.get(), &SimulatedAnalyzer::dueChanged, this, [this] { schedule(0); });
        m_analyzers.push_back(std::move(a));
    }
    m_started = true;
    if (m_options.writePortMap)
        for (const auto& a : m_analyzers)
            ComPortMap::setDevicePath(a->com(), a->devicePath());
    if (!m_options.control.isEmpty()) {
        m_control = std::make_unique<ControlServer>(
            [this](const QString& line, bool* quit) { return control(line, quit); });
        connect(m_control.get(), &ControlServer::quitRequested, this, &Simulator::quitRequested);
        QString why;
        if (!m_control->listen(m_options.control, &why)) {
            if (error) *error = QStringLiteral("control channel %1: %2").arg(m_options.control, why);
            shutdown();
            return false;
        }
    }
    schedule(0);
    for (const auto& a : m_analyzers)
        out << "COM" << a->com() << ' ' << a->devicePath() << '\n';
    out << "READY" << '\n';
    out.flush();
    return true;
}

void Simulator::shutdown() {
    m_timer.stop();
    m_control.reset();
    if (m_started && m_options.writePortMap)
        for (const auto& a : m_analyzers)
            ComPortMap::removeEntry(a->com());
    m_started = false;
    m_analyzers.clear();
}

SimulatedAnalyzer* Simulator::analyzer(int com) const {
    for (const auto& a : m_analyzers)
        if (a->com() == com) return a.get();
    return nullptr;
}

void Simulator::tick() {
    const int64_t now = analyzerMs();
    bool sent = false;
    for (const auto& a : m_analyzers) {
        sent = sent || a->nextDueMs() <= now;
        a->tick(now);
    }
    // A wake a hair before the scaled clock reaches the due time sent nothing: it looks again
    // at once rather than after the gap.
    schedule(sent ? kMinTickGapMs : 0);
}

void Simulator::schedule(int minRealMs) {
    if (!m_started) return;
    int64_t next = SimChannel::kNever;
    for (const auto& a : m_analyzers)
        next = std::min(next, a->nextDueMs());
    if (next == SimChannel::kNever) {
        m_timer.stop();
        return;
    }
    const int64_t now = analyzerMs();
    // The analyzers' ms are 1/rate of the simulated time's.
    const auto ahead = static_cast<int64_t>(std::ceil(static_cast<double>(next - now) / m_options.clockRate));
    const int wait = std::max(minRealMs, next > now ? Clock::toRealMs(ahead) : 0);
    // A tick already set for sooner stays: it reschedules after it has run.
    if (m_timer.isActive() && m_timer.remainingTime() <= wait) return;
    m_timer.start(wait);
}

QString Simulator::control(const QString& line, bool* quit) {
    const QString reply = command(line, quit);
    // A command may start, stop or hold back something (prime, flow, late, vanish, reappear).
    schedule(0);
    return reply;
}

QString Simulator::command(const QString& line, bool* quit) {
    const QStringList args = line.split(' ', Qt::SkipEmptyParts);
    if (args.isEmpty()) return QStringLiteral("ERR empty command");
    const QString cmd = args[0].toLower();
    const int64_t now = analyzerMs();

    if (cmd == "quit") {
        *quit = true;
        return QStringLiteral("OK");
    }
    if (cmd == "ports") {
        QStringList parts;
        for (const auto& a : m_analyzers)
            parts << QStringLiteral("%1=%2").arg(a->com()).arg(a->isPresent() ? a->devicePath()
                                                                              : QStringLiteral("-"));
        return QStringLiteral("OK ") + parts.join(' ');
    }
    if (cmd == "time") return QStringLiteral("OK %1 %2").arg(now).arg(Clock::scale());

    // Every other command names a port first.
    bool ok = false;
    const int com = args.value(1).toInt(&ok);
    SimulatedAnalyzer* a = ok ? analyzer(com) : nullptr;
    if (!a) return QStringLiteral("ERR no simulated analyzer on COM%1").arg(args.value(1));
    auto keyAt = [&](int index, int* key) {
        bool good = false;
        *key = args.value(index).toInt(&good);
        return good && *key >= 1 && *key <= 4;
    };
    int key = 0;
    // A command for one channel that names none of the analyzer's: said as such, not as a
    // command it does not know.
    static const QStringList kChannelCommands = {QStringLiteral("channel"), QStringLiteral("demand"),
                                                 QStringLiteral("prime"),   QStringLiteral("flow"),
                                                 QStringLiteral("keys"),    QStringLiteral("pressure")};
    if (kChannelCommands.contains(cmd) && args.size() >= 3 && !keyAt(2, &key))
        return QStringLiteral("ERR no channel %1 on COM%2: its channels are 1 to 4").arg(args[2]).arg(com);

    if (cmd == "status" && args.size() == 2)
        return QStringLiteral("OK ") + a->model().statusLetters(now).replace(' ', '_');
    if (cmd == "channel" && args.size() == 3 && keyAt(2, &key))
        return QStringLiteral("OK ") + channelText(a->model().channel(key), now);
    if (cmd == "event" && args.size() == 4 && args[3].size() == 1 && args[3][0].unicode() > 32 &&
        args[3][0].unicode() < 127) {
        // Several keys at once ("2,3") are marked in one step, so that no record of one of them
        // leaves between the marks: their events come in the same second.
        QList<int> keys;
        for (const QString& k : args[2].split(',')) {
            bool good = false;
            const int n = k.toInt(&good);
            if (!good || n < 1 || n > 4) return QStringLiteral("ERR bad key %1").arg(k);
            keys << n;
        }
        for (int k : keys)
            a->model().channel(k).injectEvent(args[3][0].toLatin1());
        return QStringLiteral("OK");
    }
    // A bolus demand on a PCA channel, as the analyzer's trigger command gives it: the pump
    // begins a bolus with its next second unless a bolus or its pause is under way.
    if (cmd == "demand" && args.size() == 3 && keyAt(2, &key)) {
        SimChannel& c = a->model().channel(key);
        return c.triggerBolus(now) ? QStringLiteral("OK")
                                   : QStringLiteral("ERR channel %1 runs no PCA test").arg(key);
    }
    if ((cmd == "prime" || cmd == "flow") && args.size() == 3 && keyAt(2, &key)) {
        SimChannel& c = a->model().channel(key);
        const bool done = cmd == "prime" ? c.primeNow(now) : c.flowNow(now);
        return done ? QStringLiteral("OK")
                    : QStringLiteral("ERR channel is %1").arg(SimChannel::stateName(c.state(now)));
    }
    // "keys COM KEY [TYPE [RATE]]": a test started at the analyzer's own keys, as another program
    // would start it, without a line on the serial port (Flow at 100 mL/h unless given).
    if (cmd == "keys" && args.size() >= 3 && args.size() <= 5 && keyAt(2, &key)) {
        const TestType type = typeFromLetters(args.value(3, QStringLiteral("F")).toUpper());
        const double rate = args.size() == 5 ? args[4].toDouble(&ok) : 100.0;
        if (type == TestType::None || (args.size() == 5 && (!ok || rate <= 0)))
            return QStringLiteral("ERR bad test type or rate");
        SimChannel& c = a->model().channel(key);
        return c.startAtKeys(type, rate, now) ? QStringLiteral("OK")
                                              : QStringLiteral("ERR channel %1 does not work").arg(key);
    }
    if (cmd == "pressure" && args.size() == 4 && keyAt(2, &key)) {
        const double v = args[3].toDouble(&ok);
        if (!ok || v < -32768 || v > 32767) return QStringLiteral("ERR bad pressure");
        a->model().channel(key).setBackPressure(v);
        return QStringLiteral("OK");
    }
    if (cmd == "garbage" && args.size() == 3) {
        const int n = args[2].toInt(&ok);
        if (!ok || n < 1 || n > 65536) return QStringLiteral("ERR bad byte count");
        a->sendGarbage(n);
        return QStringLiteral("OK");
    }
    if (cmd == "silent" && args.size() == 3 && (args[2] == "on" || args[2] == "off")) {
        a->setSilent(args[2] == "on");
        return QStringLiteral("OK");
    }
    if (cmd == "late" && args.size() == 3) {
        const int ms = args[2].toInt(&ok);
        if (!ok || ms < 0) return QStringLiteral("ERR bad delay");
        a->setLateMs(ms);
        return QStringLiteral("OK");
    }
    // "late-once COM MS COMMAND": the next reply to that command line alone comes MS late.
    if (cmd == "late-once" && args.size() == 4) {
        const int ms = args[2].toInt(&ok);
        if (!ok || ms < 0) return QStringLiteral("ERR bad delay");
        a->setLateOnce(args[3].toLatin1(), ms);
        return QStringLiteral("OK");
    }
    if (cmd == "vanish" && args.size() == 2) {
        a->vanish();
        // The device number may soon be reused by another terminal: the entry must not lead
        // anyone to it.
        if (m_options.writePortMap)
            ComPortMap::setDevicePath(com, QStringLiteral("/dev/pts/vanished-COM%1").arg(com));
        return QStringLiteral("OK");
    }
    if (cmd == "reappear" && args.size() == 2) {
        if (a->isPresent()) return QStringLiteral("ERR COM%1 is present").arg(com);
        QString why;
        if (!a->reappear(&why)) return QStringLiteral("ERR ") + why;
        if (m_options.writePortMap) ComPortMap::setDevicePath(com, a->devicePath());
        return QStringLiteral("OK ") + a->devicePath();
    }
    if (cmd == "received" && args.size() == 2) {
        const auto lines = a->received();
        QString reply = QStringLiteral("OK %1").arg(lines.size());
        for (const auto& r : lines)
            reply += QStringLiteral("\n%1 %2").arg(r.simMs).arg(QString::fromLatin1(r.line));
        return reply;
    }
    if (cmd == "clear-received" && args.size() == 2) {
        a->clearReceived();
        return QStringLiteral("OK");
    }
    return QStringLiteral("ERR unknown or malformed command: ") + line;
}

} // namespace orvex::sim
