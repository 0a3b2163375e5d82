// The receive path of a port: line splitting, status capture and the 23-character data lines.
#include "link/server/CReceivePath.h"

#include "link/client/LossLine.h"

#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <utility>
#include <vector>

using linkserver::CReceivePath;

namespace {

struct LineCase {
    const char* name;
    QString line; // one line as it arrives, CR LF included
    bool queued;
    int channel;        // when queued
    QString queuedText; // when queued
};

const QString kData = QStringLiteral("0F00001200000A0000FFFE1"); // 23 characters, channel 1

class DataLineRules : public ::testing::TestWithParam<LineCase> {};

TEST_P(DataLineRules, QueuesOnlyRealDataLines) {
    const LineCase& c = GetParam();
    CReceivePath rx;
    rx.openQueue();
    rx.receive(c.line);
    ASSERT_EQ(rx.count(), c.queued ? 1 : 0) << c.name;
    if (c.queued) {
        const QStringList lines = rx.RetrieveData(c.channel);
        ASSERT_EQ(lines.size(), 1) << c.name;
        EXPECT_EQ(lines.first(), c.queuedText) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ReceivedLines, DataLineRules,
    ::testing::Values(
        LineCase{"plain", kData + "\r\n", true, 1, kData},
        LineCase{"22 characters", kData.left(22) + "\r\n", false, 0, {}},
        LineCase{"24 characters", kData + "X\r\n", false, 0, {}},
        LineCase{"leading blanks go", "   " + kData + "\r\n", true, 1, kData},
        LineCase{"characters 3 to 22 all zero", QStringLiteral("0F00000000000000000000F\r\n"), false, 0, {}},
        LineCase{"one non-zero among 3 to 22", QStringLiteral("0F00000000000000000001F\r\n"), true, 1,
                 QStringLiteral("0F00000000000000000001F")},
        LineCase{
            "characters 1, 2, 23 take no part", QStringLiteral("9900000000000000000000Z\r\n"), false, 0, {}},
        LineCase{"colon at 3 or later", QStringLiteral("0F:0001200000A0000FFFE1\r\n"), false, 0, {}},
        LineCase{"colon at 23", QStringLiteral("0F00001200000A0000FFFE:\r\n"), false, 0, {}},
        LineCase{"colon at 1 or 2 is fine", QStringLiteral(":F00001200000A0000FFFE1\r\n"), true, 0,
                 QStringLiteral(":F00001200000A0000FFFE1")},
        LineCase{"3 is channel 4", QStringLiteral("3F00001200000A0000FFFE1\r\n"), true, 4,
                 QStringLiteral("3F00001200000A0000FFFE1")},
        LineCase{"9 is channel 10", QStringLiteral("9F00001200000A0000FFFE1\r\n"), true, 10,
                 QStringLiteral("9F00001200000A0000FFFE1")},
        LineCase{"a letter is channel 0", QStringLiteral("AF00001200000A0000FFFE1\r\n"), true, 0,
                 QStringLiteral("AF00001200000A0000FFFE1")},
        LineCase{"a lone CR inside goes", QStringLiteral("0F00001200\r000A0000FFFE1\r\n"), true, 1, kData},
        LineCase{
            "a status line is never queued", QStringLiteral("[STAT,    ,0F00001200000]\r\n"), false, 0, {}}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(ReceivePath, SplitsLinesAcrossEvents) {
    CReceivePath rx;
    rx.openQueue();
    rx.receive(kData.left(10));
    EXPECT_EQ(rx.count(), 0);
    rx.receive(kData.mid(10) + "\r\n" + kData + "\r\n1F0");
    EXPECT_EQ(rx.count(), 2);
    EXPECT_EQ(rx.rxBuffer(), QStringLiteral("1F0"));
}

TEST(ReceivePath, CapturesStatusLinesAndRemovesTheirTwins) {
    CReceivePath rx;
    rx.openQueue();
    const QString status = QStringLiteral("[STAT,  T ]\r\n");
    rx.receive(kData + "\r\n" + status + status + kData + "\r\n");
    EXPECT_EQ(rx.PrimeStatusString, status);
    EXPECT_EQ(rx.RetrieveData(1).size(), 2);
    EXPECT_TRUE(rx.rxBuffer().isEmpty());
    // What stood before the marker becomes the start of the next line.
    rx.receive("0F" + status + kData.mid(2) + "\r\n");
    EXPECT_EQ(rx.RetrieveData(1), QStringList({kData}));
}

// A read of thousands of lines (a fast stream, a backlog in the port) gives the same lines in
// the same order as the same text arriving a few characters at a time, status lines among them
// included.
TEST(ReceivePath, ALargeReadGivesWhatSmallReadsGive) {
    QString text;
    for (int i = 0; i < 6000; ++i) {
        text += QStringLiteral("%1F%2%3FFFE1\r\n")
                    .arg(i % 4)
                    .arg(i, 8, 16, QLatin1Char('0'))
                    .arg(i * 7, 8, 16, QLatin1Char('0'))
                    .toUpper();
        if (i == 10 || i == 2500 || i == 5999) text += QStringLiteral("[STAT, %1 ]\r\n").arg(i);
        if (i == 4000)
            text +=
                QStringLiteral("  0F") + QStringLiteral("[stat,  x ]\r\n") + QStringLiteral("garbage\r\n");
    }
    CReceivePath whole;
    CReceivePath pieces;
    for (CReceivePath* rx : {&whole, &pieces}) {
        rx->openQueue();
        // Claimed by a reader, so that the queues keep every line.
        for (int channel = 1; channel <= 4; ++channel)
            rx->RetrieveData(channel);
    }
    whole.receive(text);
    for (qsizetype at = 0, step = 1; at < text.size(); at += step, step = step % 37 + 1)
        pieces.receive(text.mid(at, step));
    EXPECT_EQ(whole.count(), 6000);
    EXPECT_EQ(whole.count(), pieces.count());
    EXPECT_EQ(whole.PrimeStatusString, QStringLiteral("[STAT, 5999 ]\r\n"));
    EXPECT_EQ(pieces.PrimeStatusString, whole.PrimeStatusString);
    EXPECT_TRUE(whole.rxBuffer().isEmpty());
    for (int channel = 1; channel <= 4; ++channel) {
        const QStringList lines = whole.RetrieveData(channel);
        EXPECT_EQ(lines.size(), 1500) << channel;
        EXPECT_EQ(lines, pieces.RetrieveData(channel)) << channel;
    }
}

TEST(ReceivePath, HandsOutOneChannelInOrderAndKeepsTheOthers) {
    CReceivePath rx;
    rx.openQueue();
    const QString a1 = QStringLiteral("0F00001200000A0000FFFE1"),
                  b1 = QStringLiteral("1F00001200000A0000FFFE1");
    const QString a2 = QStringLiteral("0F00001300000A0000FFFE1"),
                  b2 = QStringLiteral("1F00001300000A0000FFFE1");
    rx.receive(a1 + "\r\n" + b1 + "\r\n" + a2 + "\r\n" + b2 + "\r\n");
    EXPECT_EQ(rx.RetrieveData(2), QStringList({b1, b2}));
    EXPECT_EQ(rx.count(), 2);
    EXPECT_EQ(rx.RetrieveData(2), QStringList());
    EXPECT_EQ(rx.RemoveFIFoData(1), QStringList({a1, a2}));
    EXPECT_EQ(rx.count(), 0);
}

TEST(ReceivePath, LinesOfChannelsNobodyTakesOutDoNotPileUp) {
    CReceivePath rx;
    int64_t now = 0;
    rx.now = [&] { return now; };
    rx.openQueue();
    rx.RetrieveData(1); // channel 1 is being taken out, channel 2 is not
    for (int k = 0; k < 1000; ++k)
        rx.receive(QStringLiteral("0F%1A000FFFE1\r\n1F%1A000FFFE1\r\n").arg(k + 1, 12, 10, QLatin1Char('0')));
    EXPECT_EQ(rx.RetrieveData(1).size(), 1000);
    const QStringList kept = rx.RetrieveData(2);
    ASSERT_EQ(kept.size(), CReceivePath::kUnclaimedLimit);
    EXPECT_TRUE(kept.last().contains(QStringLiteral("000000001000"))); // the newest are kept
    // A channel nobody asked for in a long time is bounded again.
    now += CReceivePath::kClaimLapseMs + 1;
    for (int k = 0; k < 1000; ++k)
        rx.receive(QStringLiteral("0F%1A000FFFE1\r\n").arg(k + 1, 12, 10, QLatin1Char('0')));
    // The lines kept, headed by the line that names those dropped.
    EXPECT_EQ(rx.RetrieveData(1).size(), CReceivePath::kUnclaimedLimit + 1);
}

// The lines a channel's client lost while it took nothing are named to it at its next take-out:
// how many, the first and the last of them. A channel nobody took out, or that stopped, loses
// lines of no run, and nothing is named.
struct LossCase {
    const char* name;
    bool takenBefore;   // a client took the channel out before it fell behind
    bool stoppedBefore; // then the channel stopped (RemoveFIFoData)
    bool lapsed;        // the client then took nothing for longer than the claim lapse
    int lines;          // lines that came meanwhile
    int kept;           // lines the take-out returns
    int64_t dropped;    // named as dropped (0: no loss line)
};

class LinesDropped : public ::testing::TestWithParam<LossCase> {};

QString numbered(int k) {
    return QStringLiteral("0F%1A000FFFE1").arg(k, 12, 10, QLatin1Char('0'));
}

TEST_P(LinesDropped, AreNamedAtTheNextTakeOut) {
    const LossCase& c = GetParam();
    CReceivePath rx;
    int64_t now = 0;
    rx.now = [&] { return now; };
    rx.openQueue();
    if (c.takenBefore) rx.RetrieveData(1);
    if (c.stoppedBefore) rx.RemoveFIFoData(1);
    if (c.lapsed) now += CReceivePath::kClaimLapseMs + 1;
    for (int k = 1; k <= c.lines; ++k)
        rx.receive(numbered(k) + "\r\n");
    const QStringList lines = rx.RetrieveData(1);
    const qsizetype kept = c.dropped > 0 ? lines.size() - 1 : lines.size();
    EXPECT_EQ(kept, c.kept) << c.name;
    OrvexQueloLink::LossLine::Loss loss;
    ASSERT_EQ(!lines.isEmpty() && OrvexQueloLink::LossLine::parse(lines.first(), loss), c.dropped > 0)
        << c.name;
    if (c.dropped == 0) return;
    EXPECT_EQ(loss.dropped, c.dropped) << c.name;
    EXPECT_EQ(loss.first, numbered(1)) << c.name;
    EXPECT_EQ(loss.last, numbered(static_cast<int>(c.dropped))) << c.name;
    EXPECT_EQ(lines.at(1), numbered(static_cast<int>(c.dropped) + 1)) << c.name;
    EXPECT_NE(lines.first().size(), 23) << "a loss line must never pass for a record";
    // Named once: the next take-out holds only what came since.
    rx.receive(numbered(c.lines + 1) + "\r\n");
    EXPECT_EQ(rx.RetrieveData(1), QStringList{numbered(c.lines + 1)}) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    ReceivePath, LinesDropped,
    ::testing::Values(LossCase{"taken, then nothing for longer than the lapse", true, false, true, 400, 256,
                               144},
                      LossCase{"taken, lapsed, no more than the limit came", true, false, true, 256, 256, 0},
                      LossCase{"taken within the lapse: nothing is dropped", true, false, false, 400, 400, 0},
                      LossCase{"never taken: lines of no run", false, false, true, 400, 256, 0},
                      LossCase{"taken, then stopped: lines of no run", true, true, true, 400, 256, 0}),
    [](const auto& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// A line among those dropped that reports an alarm (an air bubble, an air lock, an over pressure)
// ends its channel's test when its test acts on that alarm, which the link does not know: the
// first line of each alarm letter (in either case) is kept where it came, between the loss lines
// of the lines dropped around it, so that the run ends at the second its pump alarmed and not
// never, whichever alarm came first. The keep stays bounded: a second line of a letter, and lines
// of other letters, are dropped as any.
constexpr int kLines = 400;
constexpr int kDropped = kLines - CReceivePath::kUnclaimedLimit;

struct AlarmCase {
    const char* name;
    std::vector<std::pair<int, char>> letters; // line number and its event letter ("F" else)
    std::vector<int> kept;                     // the lines kept between the losses, in order
};

void PrintTo(const AlarmCase& c, std::ostream* os) {
    *os << c.name;
}

class AlarmsAmongDropped : public ::testing::TestWithParam<AlarmCase> {};

QString lettered(int k, char letter) {
    return QStringLiteral("0%1%2A000FFFE1").arg(QLatin1Char(letter)).arg(k, 12, 10, QLatin1Char('0'));
}

TEST_P(AlarmsAmongDropped, TheFirstOfEachLetterIsKeptBetweenTheLosses) {
    const AlarmCase& c = GetParam();
    CReceivePath rx;
    int64_t now = 0;
    rx.now = [&] { return now; };
    rx.openQueue();
    rx.RetrieveData(1);
    now += CReceivePath::kClaimLapseMs + 1;
    QStringList sent;
    for (int k = 1; k <= kLines; ++k) {
        char letter = 'F';
        for (const auto& [line, l] : c.letters)
            if (line == k) letter = l;
        sent << lettered(k, letter);
        rx.receive(sent.back() + "\r\n");
    }
    const QStringList lines = rx.RetrieveData(1);
    // What a reader sees: each loss line and the lines kept, in the order the analyzer sent them.
    QStringList expected;
    const auto loss = [&](int from, int to) {
        if (to >= from)
            expected << OrvexQueloLink::LossLine::make(to - from + 1, sent[from - 1], sent[to - 1]);
    };
    int next = 1;
    for (int kept : c.kept) {
        loss(next, kept - 1);
        expected << sent[kept - 1];
        next = kept + 1;
    }
    loss(next, kDropped);
    expected << sent.mid(kDropped);
    EXPECT_EQ(lines, expected) << c.name;
    // Named once: the next take-out holds only what came since.
    rx.receive(lettered(kLines + 1, 'F') + "\r\n");
    EXPECT_EQ(rx.RetrieveData(1), QStringList{lettered(kLines + 1, 'F')}) << c.name;
}

// Every letter kept once more after a take-out: the keep starts afresh.
TEST(ReceivePath, AlarmLettersAreKeptAfreshAfterEachTakeOut) {
    CReceivePath rx;
    int64_t now = 0;
    rx.now = [&] { return now; };
    rx.openQueue();
    rx.RetrieveData(1);
    for (int round = 0; round < 2; ++round) {
        now += CReceivePath::kClaimLapseMs + 1;
        QStringList sent;
        for (int k = 1; k <= kLines; ++k) {
            sent << lettered(k, k == 10 ? 'b' : k == 20 ? 'o' : 'F');
            rx.receive(sent.back() + "\r\n");
        }
        const QStringList lines = rx.RetrieveData(1);
        ASSERT_EQ(lines.size(), 5 + CReceivePath::kUnclaimedLimit) << round;
        EXPECT_EQ(lines[1], sent[9]) << round;
        EXPECT_EQ(lines[3], sent[19]) << round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ReceivePath, AlarmsAmongDropped,
    ::testing::Values(
        AlarmCase{"an over pressure amid the dropped lines", {{50, 'o'}}, {50}},
        AlarmCase{"an over pressure in capitals", {{50, 'O'}}, {50}},
        AlarmCase{"an air bubble as the first line dropped", {{1, 'b'}}, {1}},
        AlarmCase{"an air lock as the last line dropped", {{kDropped, 'a'}}, {kDropped}},
        AlarmCase{"an air bubble, then an air lock", {{50, 'b'}, {60, 'a'}}, {50, 60}},
        AlarmCase{"an over pressure, then an air bubble", {{50, 'o'}, {60, 'b'}}, {50, 60}},
        AlarmCase{"two alarms one after the other", {{50, 'b'}, {51, 'o'}}, {50, 51}},
        AlarmCase{"only the first of two of one letter", {{50, 'b'}, {60, 'b'}}, {50}},
        AlarmCase{"a letter in either case is one letter", {{50, 'a'}, {60, 'A'}}, {50}},
        AlarmCase{"bounded: one of each of the three letters however many come",
                  {{10, 'o'}, {20, 'B'}, {30, 'b'}, {40, 'a'}, {50, 'O'}, {60, 'A'}, {70, 'b'}, {80, 'o'}},
                  {10, 20, 40}},
        AlarmCase{"a lockout letter is no alarm", {{50, 't'}}, {}},
        AlarmCase{"an invalid record is no alarm", {{50, 'Y'}}, {}},
        AlarmCase{"an alarm among the lines kept changes nothing", {{300, 'o'}}, {}},
        AlarmCase{"an alarm dropped and one kept", {{50, 'b'}, {300, 'a'}}, {50}}),
    [](const auto& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(ReceivePath, ClosedPortHasNoQueueButKeepsItsStatus) {
    CReceivePath rx;
    rx.openQueue();
    rx.receive(QStringLiteral("[STAT,    ]\r\n") + kData + "\r\n0F");
    rx.dropQueue();
    EXPECT_FALSE(rx.hasQueue());
    EXPECT_EQ(rx.count(), 0);
    EXPECT_TRUE(rx.rxBuffer().isEmpty());
    EXPECT_EQ(rx.PrimeStatusString, QStringLiteral("[STAT,    ]\r\n"));
    rx.receive(kData + "\r\n");
    EXPECT_EQ(rx.count(), 0);
}

} // namespace
