// Termination signals handed to the event loop: the signals of one action (timeout's to the
// program and to its group, a closed terminal's two hang-ups) are one request; a request of its
// own, a second or more after the first, ends the process at once with its note. The handler
// reads a clock of the test's, so the times between the signals are the table's, not the
// machine's.
#include "QtAppEnvironment.h"

#include "common/TerminationSignals.h"

#include <QCoreApplication>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

using orvex::TerminationSignals;

namespace {

std::atomic<long long> g_nowNs{0};
long long testNow() {
    return g_nowNs.load();
}

struct Signal {
    int number;
    long long atMs; // after the first
};

struct Case {
    const char* name;
    std::vector<Signal> sent;
    // What reaches the event loop; an exit status instead when the process ends at once.
    std::vector<int> received;
    int exitStatus = 0;
};

// Raises the signals at their times and returns the ones the event loop saw.
std::vector<int> deliver(const std::vector<Signal>& sent, bool secondEnds) {
    TerminationSignals::setClockForTest(&testNow);
    std::vector<int> received;
    {
        TerminationSignals handlers({SIGINT, SIGTERM, SIGHUP});
        handlers.setSecondEndsProcess(secondEnds);
        TerminationSignals::setSecondSignalNote(
            "orvex: a second signal ended the program at once: test note\n");
        QObject::connect(&handlers, &TerminationSignals::received, [&](int s) { received.push_back(s); });
        const long long start = 5'000'000'000LL;
        for (const Signal& s : sent) {
            g_nowNs = start + s.atMs * 1'000'000LL;
            // The handler has run when raise returns: its byte waits in the socket pair.
            ::raise(s.number);
        }
        QCoreApplication::processEvents();
    }
    TerminationSignals::setClockForTest(nullptr);
    return received;
}

class OneRequest : public ::testing::TestWithParam<Case> {};

TEST_P(OneRequest, SignalsOfOneActionAreOneAndALaterOneEndsAtOnce) {
    const Case& c = GetParam();
    if (c.exitStatus == 0) {
        EXPECT_EQ(deliver(c.sent, true), c.received);
    } else {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(deliver(c.sent, true), ::testing::ExitedWithCode(c.exitStatus),
                    "a second signal ended the program at once: test note");
    }
}

INSTANTIATE_TEST_SUITE_P(
    TerminationSignals, OneRequest,
    ::testing::Values(
        // GNU timeout: SIGTERM to the program, then to its process group, microseconds apart.
        Case{"timeout", {{SIGTERM, 0}, {SIGTERM, 0}}, {SIGTERM}},
        Case{"two kills back to back", {{SIGTERM, 0}, {SIGTERM, 1}}, {SIGTERM}},
        Case{"SIGTERM then SIGINT at once", {{SIGTERM, 0}, {SIGINT, 0}}, {SIGTERM}},
        // A closed terminal: the shell re-sends its SIGHUP to the job, the kernel sends one as
        // the shell ends.
        Case{"a closed terminal", {{SIGHUP, 0}, {SIGHUP, 40}}, {SIGHUP}},
        Case{"a service manager's three", {{SIGTERM, 0}, {SIGTERM, 0}, {SIGHUP, 2}}, {SIGTERM}},
        Case{"the last moment of one request", {{SIGINT, 0}, {SIGINT, 999}}, {SIGINT}},
        // The user asks again: the second request ends at once, with its own status.
        Case{"a second Ctrl-C two seconds later", {{SIGINT, 0}, {SIGINT, 2000}}, {}, 130},
        Case{"a second request a second later", {{SIGTERM, 0}, {SIGTERM, 1000}}, {}, 143},
        Case{"SIGHUP after SIGTERM's request", {{SIGTERM, 0}, {SIGTERM, 0}, {SIGHUP, 3000}}, {}, 129}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Where a second request does not end the process (the link server, the simulator), it is
// handed on as the first was; the signals of one action still come once.
TEST(TerminationSignals, WithoutTheEndAtOnceALaterRequestIsHandedOn) {
    EXPECT_EQ(deliver({{SIGTERM, 0}, {SIGTERM, 0}, {SIGTERM, 2000}, {SIGINT, 2001}}, false),
              (std::vector<int>{SIGTERM, SIGTERM}));
}

// A new object starts afresh: the first signal it sees is a first one.
TEST(TerminationSignals, EachInstallationStartsAfresh) {
    EXPECT_EQ(deliver({{SIGINT, 0}}, true), std::vector<int>{SIGINT});
    EXPECT_EQ(deliver({{SIGINT, 0}, {SIGINT, 0}}, true), std::vector<int>{SIGINT});
}

std::atomic<int> g_atFirstCalls{0};
void countAtFirst() {
    ++g_atFirstCalls;
}

// The first request says its note at once, from the handler, before the event loop has the
// signal: the program may be held for many seconds in a call that waits (on a link server that
// does not answer). The signal's name stands in the marker's place. The other signals of the
// request say nothing more, and the step that bounds those waits runs once.
TEST(TerminationSignals, TheFirstRequestSaysItsNoteAtOnce) {
    const struct {
        int number;
        const char* said;
    } cases[] = {{SIGINT, "orvex: SIGINT: stopping\n"},
                 {SIGTERM, "orvex: SIGTERM: stopping\n"},
                 {SIGHUP, "orvex: SIGHUP: stopping\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        TerminationSignals::setClockForTest(&testNow);
        g_atFirstCalls = 0;
        std::vector<int> received;
        {
            TerminationSignals handlers({SIGINT, SIGTERM, SIGHUP});
            handlers.setSecondEndsProcess(true);
            QByteArray note("orvex: ");
            note += TerminationSignals::kSignalName;
            note += ": stopping\n";
            TerminationSignals::setFirstSignalNote(note);
            TerminationSignals::setAtFirstSignal(&countAtFirst);
            QObject::connect(&handlers, &TerminationSignals::received, [&](int s) { received.push_back(s); });
            ::testing::internal::CaptureStderr();
            g_nowNs = 5'000'000'000LL;
            ::raise(c.number);
            g_nowNs = 5'500'000'000LL;
            ::raise(c.number);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said);
            EXPECT_EQ(g_atFirstCalls.load(), 1);
            EXPECT_TRUE(received.empty()) << "said before the event loop had it";
            EXPECT_TRUE(TerminationSignals::takeFirstNoteWritten());
            EXPECT_FALSE(TerminationSignals::takeFirstNoteWritten());
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(received, std::vector<int>{c.number});
        TerminationSignals::setClockForTest(nullptr);
    }
    // Without a note nothing is said, and the next installation has none of the last one's.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(deliver({{SIGINT, 0}}, true), std::vector<int>{SIGINT});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_atFirstCalls.load(), 1);
}

// A signal the program was started with ignored stays ignored: under `nohup` a closed terminal
// does not stop the run. The others are taken as ever.
TEST(TerminationSignals, ASignalStartedIgnoredStaysIgnored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    EXPECT_EQ(deliver({{SIGHUP, 0}, {SIGTERM, 2000}}, true), std::vector<int>{SIGTERM});
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGHUP, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

// A program that keeps the handlers to its end (the host program's run) returns its status, the
// first signal's, also when a second signal of the request comes as it returns: before its object
// has gone or after. A signal after the object has gone that is a request of its own ends the
// process at once with its own status, as a second request does, never by the default action.
struct AtTheReturn {
    const char* name;
    std::vector<Signal> beforeTheReturn; // the object there
    std::vector<Signal> afterTheReturn;  // the object gone
    int status;
};

[[noreturn]] void runAndReturn(const AtTheReturn& c) {
    TerminationSignals::setClockForTest(&testNow);
    const long long start = 5'000'000'000LL;
    int first = 0;
    {
        TerminationSignals handlers({SIGINT, SIGTERM, SIGHUP});
        handlers.setSecondEndsProcess(true);
        handlers.keepUntilExit();
        QObject::connect(&handlers, &TerminationSignals::received, [&](int s) {
            if (first == 0) first = s;
        });
        for (const Signal& s : c.beforeTheReturn) {
            g_nowNs = start + s.atMs * 1'000'000LL;
            ::raise(s.number);
        }
        QCoreApplication::processEvents();
    }
    for (const Signal& s : c.afterTheReturn) {
        g_nowNs = start + s.atMs * 1'000'000LL;
        ::raise(s.number);
    }
    // The status the program returns, without the leak check of an exit that a death test's
    // child would fail on.
    std::_Exit(first == 0 ? 0 : TerminationSignals::exitStatusOf(first));
}

TEST(TerminationSignals, KeptToTheEndASignalAsTheProgramReturnsEndsItWithTheFirstSignalsStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const AtTheReturn cases[] = {
        {"the second just before the return", {{SIGTERM, 0}, {SIGINT, 960}}, {}, 143},
        {"the second just after the return", {{SIGTERM, 0}}, {{SIGINT, 960}}, 143},
        {"the last moment of the request", {{SIGTERM, 0}}, {{SIGINT, 999}}, 143},
        {"a request of its own after the return", {{SIGTERM, 0}}, {{SIGINT, 1000}}, 130},
        {"a first signal after the return", {}, {{SIGTERM, 0}}, 143},
        {"no signal", {}, {}, 0},
    };
    for (const AtTheReturn& c : cases)
        EXPECT_EXIT(runAndReturn(c), ::testing::ExitedWithCode(c.status), "") << c.name;
}

// The handlers kept past one object are taken over by the next, which puts back the actions that
// stood before the first when it goes.
TEST(TerminationSignals, TheNextObjectTakesOverKeptHandlersAndPutsTheFirstActionsBack) {
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
    {
        TerminationSignals kept({SIGINT, SIGTERM, SIGHUP});
        kept.keepUntilExit();
    }
    struct sigaction between {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &between), 0);
    EXPECT_NE(between.sa_handler, before.sa_handler) << "the handler did not stay";
    EXPECT_EQ(deliver({{SIGTERM, 0}, {SIGTERM, 10}}, true), std::vector<int>{SIGTERM});
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

} // namespace
