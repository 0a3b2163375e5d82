#include "common/TerminationSignals.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace orvex {

namespace {

// What the handler may touch: plain values, set before the handlers are installed, and atomics
// that are lock-free (a handler may run on any thread, and two of them at once).
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_secondEnds = 0;
// When the request under way began (monotonic nanoseconds): the signal that was handed on last;
// kNone while none came.
constexpr long long kNone = -1;
std::atomic<long long> g_requestNs{kNone};
static_assert(std::atomic<long long>::is_always_lock_free);
std::atomic<long long (*)()> g_testClock{nullptr};
static_assert(std::atomic<long long (*)()>::is_always_lock_free);
// The second signal's clean-up and note. The note's length is 0 while its text is changed, so
// the handler never writes half of an old note and half of a new one.
std::atomic<void (*)()> g_cleanUp{nullptr};
constexpr std::size_t kNoteSize = 4096;
char g_note[kNoteSize];
std::atomic<std::size_t> g_noteLength{0};
// The first request's note, kept the same way, and whether the handler wrote it.
char g_firstNote[kNoteSize];
std::atomic<std::size_t> g_firstNoteLength{0};
std::atomic<bool> g_firstNoteWritten{false};
std::atomic<void (*)()> g_atFirst{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free);
// The handlers outlive the object that installed them (keepUntilExit): no event loop takes a
// signal any more, so a new request ends the process at once.
std::atomic<bool> g_kept{false};

// The signal's name as nameOf gives it, for the handler: no allocation there.
const char* signalName(int signalNumber) {
    switch (signalNumber) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return nullptr;
    }
}

// write() until all is written or it fails: a note is short, but a pipe may take it in parts.
void writeAll(const char* text, std::size_t n) {
    while (n > 0) {
        const auto written = ::write(2, text, n);
        if (written <= 0) return;
        text += written;
        n -= static_cast<std::size_t>(written);
    }
}

// The first request's note with the signal's name in place of its marker, in one write: nothing
// another thread writes meanwhile comes between its parts.
void writeFirstNote(int signalNumber) {
    const std::size_t n = g_firstNoteLength.load();
    if (n == 0) return;
    const char* name = signalName(signalNumber);
    if (!name) return; // said by the program itself, with the number
    char text[kNoteSize + 16];
    const char* marker =
        static_cast<const char*>(std::memchr(g_firstNote, TerminationSignals::kSignalName, n));
    const std::size_t before = marker ? static_cast<std::size_t>(marker - g_firstNote) : n;
    std::memcpy(text, g_firstNote, before);
    std::size_t length = before;
    if (marker) {
        const std::size_t nameLength = std::strlen(name);
        std::memcpy(text + length, name, nameLength);
        length += nameLength;
        std::memcpy(text + length, marker + 1, n - before - 1);
        length += n - before - 1;
    }
    writeAll(text, length);
    g_firstNoteWritten.store(true);
}

// clock_gettime is safe in a signal handler.
long long nowNs() {
    if (const auto clock = g_testClock.load()) return clock();
    struct timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void onSignal(int signalNumber) {
    const int savedErrno = errno;
    const long long now = nowNs();
    constexpr long long kWindowNs = static_cast<long long>(TerminationSignals::kOneRequestMs) * 1000000LL;
    long long request = g_requestNs.load();
    for (;;) {
        // One action's signals (timeout's to the program and to its group, a closed terminal's
        // two hang-ups) are one request: taken by its first.
        if (request != kNone && now - request < kWindowNs) {
            errno = savedErrno;
            return;
        }
        if (g_requestNs.compare_exchange_weak(request, now)) break;
    }
    if ((request != kNone && g_secondEnds) || g_kept.load()) {
        if (const auto cleanUp = g_cleanUp.load()) cleanUp();
        if (const std::size_t n = g_noteLength.load(); n > 0) writeAll(g_note, n);
        ::_exit(TerminationSignals::exitStatusOf(signalNumber));
    }
    if (const auto atFirst = g_atFirst.load()) atFirst();
    writeFirstNote(signalNumber);
    const unsigned char c = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const auto n = ::write(g_pipe[1], &c, 1);
    errno = savedErrno;
}

} // namespace

struct TerminationSignals::Saved {
    std::vector<std::pair<int, struct sigaction>> actions;
};

namespace {
// The actions that stood before the handlers an object kept installed past its end, for the next
// object to put back.
std::vector<std::pair<int, struct sigaction>>& keptActions() {
    static std::vector<std::pair<int, struct sigaction>> actions;
    return actions;
}
} // namespace

TerminationSignals::TerminationSignals(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent), m_saved(std::make_unique<Saved>()) {
    const bool kept = g_kept.load();
    if (g_pipe[0] >= 0 && !kept) return; // another object has them
    if (kept) {
        // The socket pair of the handlers left installed is taken over (closing it under a handler
        // could let its descriptor number name another file); what it holds is no one's.
        unsigned char c = 0;
        while (::read(g_pipe[0], &c, 1) == 1) {
        }
    } else if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    g_requestNs.store(kNone);
    g_secondEnds = 0;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::onReadable);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // One handler at a time on a thread: another of these signals waits until it has returned.
    for (int s : signalNumbers)
        sigaddset(&sa.sa_mask, s);
    sa.sa_flags = SA_RESTART;
    for (int s : signalNumbers) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) != 0) continue;
        for (const auto& [keptSignal, before] : keptActions())
            if (keptSignal == s) old = before;
        // A signal the program was started with ignored stays ignored: `nohup` keeps a program
        // going when its terminal closes, and a script's background job is no target of the
        // terminal's Ctrl-C.
        if (old.sa_handler == SIG_IGN) continue;
        if (::sigaction(s, &sa, nullptr) == 0) m_saved->actions.emplace_back(s, old);
    }
    keptActions().clear();
    g_kept.store(false);
    m_valid = true;
}

TerminationSignals::~TerminationSignals() {
    if (!m_valid) return;
    g_atFirst.store(nullptr);
    g_firstNoteLength.store(0);
    g_firstNoteWritten.store(false);
    if (m_keepUntilExit) {
        // The handlers stay, with the second signal's clean-up and note; the event loop takes
        // nothing more.
        m_notifier.reset();
        keptActions() = m_saved->actions;
        g_kept.store(true);
        return;
    }
    g_cleanUp.store(nullptr);
    g_noteLength.store(0);
    for (const auto& [s, old] : m_saved->actions)
        ::sigaction(s, &old, nullptr);
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::keepUntilExit() {
    m_keepUntilExit = true;
}

void TerminationSignals::setSecondEndsProcess(bool ends) {
    g_secondEnds = ends ? 1 : 0;
}

void TerminationSignals::setAtSecondSignal(void (*cleanUp)()) {
    g_cleanUp.store(cleanUp);
}

namespace {
// A note the handler writes: its length is none while the text changes, so a signal meanwhile
// writes none rather than half of one.
void storeNote(char* buffer, std::atomic<std::size_t>& length, const QByteArray& note) {
    length.store(0);
    const std::size_t n = std::min(static_cast<std::size_t>(note.size()), kNoteSize);
    std::memcpy(buffer, note.constData(), n);
    length.store(n);
}
} // namespace

void TerminationSignals::setSecondSignalNote(const QByteArray& note) {
    storeNote(g_note, g_noteLength, note);
}

void TerminationSignals::setAtFirstSignal(void (*atFirst)()) {
    g_atFirst.store(atFirst);
}

void TerminationSignals::setFirstSignalNote(const QByteArray& note) {
    storeNote(g_firstNote, g_firstNoteLength, note);
}

qint64 TerminationSignals::msSinceRequest() {
    const long long request = g_requestNs.load();
    if (request == kNone) return -1;
    return std::max<qint64>((nowNs() - request) / 1000000LL, 0);
}

bool TerminationSignals::takeFirstNoteWritten() {
    return g_firstNoteWritten.exchange(false);
}

void TerminationSignals::setClockForTest(long long (*nowNs)()) {
    g_testClock.store(nowNs);
}

QString TerminationSignals::nameOf(int signalNumber) {
    switch (signalNumber) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signalNumber);
    }
}

void TerminationSignals::onReadable() {
    unsigned char c = 0;
    while (::read(g_pipe[0], &c, 1) == 1)
        emit received(static_cast<int>(c));
}

} // namespace orvex
