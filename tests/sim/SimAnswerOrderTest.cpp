// One simulated analyzer on its pseudo-terminal, on a clock the test moves: what leaves the line
// when a command comes while records are due, with the records' delay and the order of records
// and answer the protocol leaves open.
#include "common/Wait.h"
#include "sim/LiveRecord.h"
#include "sim/SimulatedAnalyzer.h"
#include "tests/support/CoreAppEnvironment.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using orvex::sim::LiveRecord;
using orvex::sim::SimOptions;
using orvex::sim::SimulatedAnalyzer;

namespace {

// The far end of the analyzer's line, read and written as raw bytes.
class LineEnd {
public:
    explicit LineEnd(const QString& device) {
        m_fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    ~LineEnd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    LineEnd(const LineEnd&) = delete;
    LineEnd& operator=(const LineEnd&) = delete;
    bool isOpen() const { return m_fd >= 0; }
    void write(const QByteArray& bytes) { ASSERT_EQ(::write(m_fd, bytes.constData(), bytes.size()), bytes.size()); }
    // What the analyzer sent, read until `enough` holds for it (or a real second is up).
    QByteArray readUntil(const std::function<bool(const QByteArray&)>& enough) {
        orvex::waitUntilReal(
            [&] {
                take();
                return enough(m_read);
            },
            1000);
        return std::exchange(m_read, QByteArray());
    }
    // What came within a short while: nothing, where the analyzer owes nothing.
    QByteArray readFor(int realMs) {
        orvex::waitUntilReal(
            [&] {
                take();
                return false;
            },
            realMs);
        take();
        return std::exchange(m_read, QByteArray());
    }

private:
    void take() {
        char buffer[512];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            m_read.append(buffer, n);
    }
    int m_fd = -1;
    QByteArray m_read;
};

// The lines of a stretch of the line: records as "r<second>", anything else as it stands.
QStringList linesOf(const QByteArray& bytes) {
    QStringList out;
    for (const QByteArray& line : bytes.split('\n')) {
        const QByteArray text = line.trimmed();
        if (text.isEmpty()) continue;
        if (const auto r = LiveRecord::parse(text))
            out << QStringLiteral("r%1").arg(r->ticks / 256);
        else
            out << QString::fromLatin1(text);
    }
    return out;
}

bool endsWithAnswer(const QByteArray& bytes) {
    return bytes.endsWith("]\r\n");
}

struct OrderCase {
    const char* name;
    QStringList options;
    int64_t triggerAtMs;      // the analyzer's clock as the trigger comes (the channel started at 0)
    QStringList atTrigger;    // what leaves the line as the trigger is taken in
    QStringList byTheNextTick; // what the clock's tick at the same time sends after it
    int64_t nextDueMs;        // when the next record leaves then
    int64_t demandSecond;     // the second whose record takes the demand in
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class AnswerOrder : public ::testing::TestWithParam<OrderCase> {};

// The clock's own ticks never run here (nothing schedules them): the records due when the
// trigger comes are those a simulator behind under load owes.
TEST_P(AnswerOrder, RecordsDueWhenACommandComes) {
    const OrderCase& c = GetParam();
    QString error;
    const auto options =
        SimOptions::parse(QStringList{"--configure-time", "0", "--prime-time", "0", "--no-port-map"} + c.options,
                          &error);
    ASSERT_TRUE(options) << error.toStdString();
    int64_t now = 0;
    SimulatedAnalyzer analyzer(3, 0, *options, [&] { return now; });
    ASSERT_TRUE(analyzer.open(&error)) << error.toStdString();
    LineEnd line(analyzer.devicePath());
    ASSERT_TRUE(line.isOpen());
    line.write("[C1PCA,123456,Brenk,1]\r\n");
    EXPECT_EQ(linesOf(line.readUntil(endsWithAnswer)), QStringList{"[OK]"});
    line.write("[C1PCA]\r\n");
    EXPECT_EQ(linesOf(line.readUntil(endsWithAnswer)), QStringList{"[OK]"});

    now = c.triggerAtMs;
    line.write("[PCATRIG,1]\r\n");
    EXPECT_EQ(linesOf(line.readUntil(endsWithAnswer)), c.atTrigger);
    analyzer.tick(now);
    EXPECT_EQ(linesOf(line.readFor(c.byTheNextTick.isEmpty() ? 50 : 200)), c.byTheNextTick);
    EXPECT_EQ(analyzer.nextDueMs(), c.nextDueMs);
    // The demand belongs to the second it came in, whenever its record leaves.
    now = c.nextDueMs + 2000;
    analyzer.tick(now);
    line.readFor(50);
    EXPECT_EQ(analyzer.model().channel(1).demandSeconds(), std::vector<int64_t>{c.demandSecond});
}

INSTANTIATE_TEST_SUITE_P(
    Options, AnswerOrder,
    ::testing::Values(
        // The records of the seconds that ended leave before the answer.
        OrderCase{"RecordsFirst", {}, 2500, {"r1", "r2", "[OK]"}, {}, 3000, 3},
        // --answer-first: the answer as the command is read, the records owed at the next tick.
        OrderCase{"AnswerFirst", {"--answer-first"}, 2500, {"[OK]"}, {"r1", "r2"}, 3000, 3},
        // --record-delay 300: the record of each second leaves 0.3 s after the second's end; a
        // trigger at 2.2 s finds only the first second's record due, and is the third second's.
        OrderCase{"RecordsTrail", {"--record-delay", "300"}, 2200, {"r1", "[OK]"}, {}, 2300, 3},
        OrderCase{"RecordsTrailAnswerFirst",
                  {"--record-delay", "300", "--answer-first"},
                  2200,
                  {"[OK]"},
                  {"r1"},
                  2300,
                  3}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
