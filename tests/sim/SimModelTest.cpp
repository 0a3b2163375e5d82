// The analyzer's side of the protocol, driven without ports: replies, status letters, records.

#include "sim/AnalyzerModel.h"
#include "sim/LiveRecord.h"
#include "sim/SimOptions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvex::sim;

namespace {

// 1-based text positions, as the instrument library reads the replies.
QByteArray mid(const QByteArray& text, int start, int length) {
    // Positions count from 1 here while QByteArray counts from 0, hence the - 1. In "[SN ,10001
    // FW:V2.10]", position 16 is the "2" of the firmware, so mid(sn, 16, 4) gives "2.10". Text
    // that is too short gives a shorter result, so a comparison fails instead of reading past the
    // end.
    return text.mid(start - 1, length);
}

// Splits on LF alone, so that the CR stays on each line and can be checked. The piece after the
// last LF is empty and is skipped. A line that does not parse fails the test and is left out of
// the result, so the counts the callers check come out short as well.
std::vector<LiveRecord> parseRecords(const QByteArray& bytes) {
    std::vector<LiveRecord> out;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty()) continue;
        EXPECT_TRUE(line.endsWith('\r')) << line.constData();
        auto r = LiveRecord::parse(line);
        EXPECT_TRUE(r.has_value()) << line.constData();
        if (r) out.push_back(*r);
    }
    return out;
}

// SetUp builds a model from the default options, so a test that changes options calls make() again
// before it sends anything. Replacing the model does not turn the clock back: now keeps its value
// until the test resets it.
class ModelTest : public ::testing::Test {
protected:
    SimOptions options;
    std::unique_ptr<AnalyzerModel> model;
    // Simulated milliseconds, passed to the model with every command, status query and request for
    // records. No real time is involved: the clock moves when runFor or the test itself moves it.
    int64_t now = 0;

    void make(int com = 3) { model = std::make_unique<AnalyzerModel>(com, 0, options); }
    void SetUp() override { make(); }
    QByteArray send(const QByteArray& line) { return model->handleCommand(line, now); }
    // Moves the clock forward and gathers what the model sends on the way. A caller that ignores
    // the result drops those records, and a later call does not bring them back.
    QByteArray runFor(int64_t ms) {
        QByteArray out;
        const int64_t end = now + ms;
        // In steps, as the simulator's clock ticks; the records must not depend on the step.
        while (now < end) {
            // The last step is cut to land exactly on end, so a record due at that very moment is
            // included: runFor(1000) takes 27 steps of 37 ms and one of 1 ms. As 37 does not
            // divide 1000, the steps also fall at changing places within the seconds.
            now = std::min(end, now + 37);
            out += model->records(now);
        }
        return out;
    }
    // One letter per channel, channel 1 first, as of the present value of now; a blank stands for
    // a channel with nothing to report.
    QString letters() { return model->statusLetters(now); }
};

} // namespace

TEST_F(ModelTest, IdentificationRepliesCarryTheFieldsWhereTheyAreRead) {
    options.unit = QLatin1Char('k');
    options.firmware = QStringLiteral("3.07");
    options.serials = {QStringLiteral("A4711")};
    options.nonFunctional = {QStringLiteral("3:3")};
    make();

    const QByteArray params = send("[GETPARAMS]");
    EXPECT_TRUE(params.endsWith("AMEND]\r\n"));
    EXPECT_TRUE(params.contains(",Quelo-4 Plus]"));
    EXPECT_EQ(params.at(params.indexOf("P4,") + 3), 'k');

    const QByteArray status = send("[STATUS]");
    // indexOf counts from 0, so the + 1 makes p a position for mid. With the six characters
    // "[STAT," at the very start p is 1, the polls read characters 7 to 10, and the
    // identification's four follow directly at 11.
    const int p = status.indexOf("[STAT,") + 1;
    EXPECT_GT(status.size(), 18);
    EXPECT_LT(p + 15, status.size());
    EXPECT_EQ(mid(status, p + 6, 4), "    "); // the polls: the four after the marker
    EXPECT_EQ(mid(status, 11, 4), "    ");    // the identification: characters 11-14

    // The last three characters are "]", CR and LF, so the seven before them are the four channel
    // flags with their commas. The third is 0 because "3:3" names channel 3 on COM 3, the port
    // make() uses by default.
    const QByteArray poll = send("[POLL]");
    EXPECT_EQ(poll.right(10).left(7), "1,1,0,1");

    // A channel's number is the last four digits of the analyzer's serial followed by the channel
    // key: "A4711" gives "47111" for channel 1, without the leading letter.
    for (int key = 1; key <= 4; ++key) {
        const QByteArray sn = send("[GETSN," + QByteArray::number(key) + "]");
        EXPECT_EQ(mid(sn, 6, 5), "4711" + QByteArray::number(key));
    }

    const QByteArray sn = send("[GETSN]");
    // The search starts at index 4 to pass over the blank inside "[SN ,". For "[SN ,10001 FW:" it
    // finds position 11, so the next line reads six characters from position 6, "10001 " with the
    // blank itself, which is why the result is trimmed.
    const int q = sn.indexOf(' ', 4) + 1; // the first blank at or after position 5
    EXPECT_EQ(mid(sn, 6, q - 5).trimmed(), "A4711");
    EXPECT_EQ(mid(sn, 16, 4), "3.07");
}

// The firmware is read at the fixed position 16, so a short serial has to be filled up to full
// width. The filling must follow the digits: with blanks in front, the search for the first blank
// would stop at once and the serial would read as empty.
TEST_F(ModelTest, ShortSerialNumbersStillLeaveTheFirmwareInPlace) {
    for (const auto layout : {SimOptions::SnLayout::Prefixed, SimOptions::SnLayout::Fields}) {
        options.serials = {QStringLiteral("77")};
        options.snLayout = layout;
        make();
        const QByteArray sn = send("[GETSN]");
        const int q = sn.indexOf(' ', 4) + 1;
        EXPECT_EQ(mid(sn, 6, q - 5).trimmed(), "77");
        EXPECT_EQ(mid(sn, 16, 4), "2.10");
    }
}

// The serial-number replies in each layout: the values at the same places, the text around them
// the layout's own.
TEST_F(ModelTest, SerialNumberRepliesInEachLayout) {
    // Both layouts put five serial characters at positions 6 to 10 and the firmware at 16: " FW:V"
    // and " ,FW," are both five characters long. The channel 2 number comes from the last four
    // digits of 10001 and the key, "0001" and "2".
    const struct {
        SimOptions::SnLayout layout;
        const char* analyzer;
        const char* channel2;
    } cases[] = {{SimOptions::SnLayout::Prefixed, "[SN ,10001 FW:V2.10]\r\n", "[SN ,00012,2]\r\n"},
                 {SimOptions::SnLayout::Fields, "[SN ,10001 ,FW,2.10]\r\n", "[SN ,00012 ,CH,2]\r\n"}};
    for (const auto& c : cases) {
        options.snLayout = c.layout;
        make();
        EXPECT_EQ(send("[GETSN]"), QByteArray(c.analyzer));
        EXPECT_EQ(send("[GETSN,2]"), QByteArray(c.channel2));
    }
    QString error;
    const auto parsed = SimOptions::parse({QStringLiteral("--sn-layout"), QStringLiteral("fields")}, &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    EXPECT_EQ(parsed->snLayout, SimOptions::SnLayout::Fields);
    EXPECT_FALSE(SimOptions::parse({QStringLiteral("--sn-layout"), QStringLiteral("other")}, &error));
}

// A reply line with the length of a record could be mistaken for one by a receiver that goes by
// length, so the length is kept out of every reply here, refusals included.
TEST_F(ModelTest, EveryReplyIsOneBlockEndedByCrLfAndNoReplyLineLooksLikeARecord) {
    const QByteArray commands[] = {"[GETPARAMS]",
                                   "[STATUS]",
                                   "[POLL]",
                                   "[GETSN,1]",
                                   "[GETSN]",
                                   "[LOG]",
                                   "[C1F,123456,Brenk,500]",
                                   "[C2PCA,123456,Brenk,1]",
                                   "[C1F]",
                                   "[PCATRIG,2]",
                                   "[END,1]",
                                   "[BYE]",
                                   "[NONSENSE]",
                                   "[C1F,123456,Brenk,500000000]",
                                   "[A-very-long-unknown-command-text]"};
    // One model takes the whole list in order, so a later command meets the state the earlier ones
    // left behind. Whether a command is accepted does not matter here, as the checks concern the
    // shape of the reply. Trimming removes the CR before the length is compared.
    for (const QByteArray& c : commands) {
        const QByteArray reply = send(c);
        ASSERT_TRUE(reply.endsWith("\r\n")) << c.constData();
        for (const QByteArray& line : reply.split('\n'))
            EXPECT_NE(line.trimmed().size(), LiveRecord::kLength)
                << c.constData() << " gives " << line.constData();
    }
}

TEST_F(ModelTest, UnknownAndMalformedCommandsAreRefused) {
    // All of these go to one model, so their order counts: "[C1F]" follows four bad configurations
    // of channel 1, and its refusal also shows that none of them took hold.
    const QByteArray refused[] = {"[NONSENSE]",
                                  "GETPARAMS",
                                  "[getparams]",
                                  "[GETSN,5]",
                                  "[END,0]",
                                  "[C5F,123456,Brenk,500]", // no channel 5
                                  "[C1X,123456,Brenk,500]", // no such test type
                                  "[C1F,12345,Brenk,500]",  // five digits
                                  "[C1F,123456,Brenk,abc]", // not a number
                                  "[C1F,123456,Brenk,-5]",  // negative rate
                                  "[C1F]",                  // start before configure
                                  "[PCATRIG,1]"};           // no PCA run
    for (const QByteArray& c : refused)
        EXPECT_TRUE(send(c).startsWith("[BADCMD,")) << c.constData();
}

TEST_F(ModelTest, StatusLettersFollowTheChannelThroughARun) {
    options.configureSeconds = 1;
    options.primeSeconds = 2;
    make();
    EXPECT_EQ(letters(), "    ");
    // All four channels are configured at time 0, so they change phase together: configuring up to
    // 1000 ms, unprimed up to 3000 ms, then ready. The letters are read exactly on those limits,
    // which shows that the new phase already holds at the limit itself.
    ASSERT_EQ(send("[C1F,123456,Brenk,500]"), "[OK]\r\n");
    ASSERT_EQ(send("[C2O,123456,Brenk,100]"), "[OK]\r\n");
    ASSERT_EQ(send("[C3D,123456,Brenk,10]"), "[OK]\r\n");
    ASSERT_EQ(send("[C4PCA,123456,Brenk,1]"), "[OK]\r\n");
    EXPECT_EQ(letters(), "TTTT"); // taking the configuration: the start poll waits
    runFor(1000);
    EXPECT_EQ(letters(), "PPPP"); // configured, not primed: the prime dialog waits
    runFor(2000);
    EXPECT_EQ(letters(), "    "); // primed
    EXPECT_TRUE(runFor(5000).isEmpty()) << "nothing unsolicited before a start";

    EXPECT_EQ(send("[C1F]"), "[OK]\r\n");
    EXPECT_EQ(send("[C2O]"), "[OK]\r\n");
    EXPECT_EQ(send("[C3D]"), "[OK]\r\n");
    EXPECT_EQ(send("[C4PCA]"), "[OK]\r\n");
    EXPECT_EQ(letters(), "fOdp"); // running, busy letters of the selection dialog

    // The place in the text is the channel, so ending channel 2 blanks the second letter and must
    // leave the other three as they were.
    EXPECT_EQ(send("[END,2]"), "[OK]\r\n");
    EXPECT_EQ(letters(), "f dp");
    EXPECT_EQ(send("[BYE]"), "[OK]\r\n");
    EXPECT_EQ(letters(), "    ") << "the last user's goodbye ends every run";
}

TEST_F(ModelTest, AStopWithoutReplyStillStopsTheChannel) {
    options.configureSeconds = 0;
    options.primeSeconds = 0;
    options.stopReply = false;
    make();
    send("[C1F,123456,Brenk,100]");
    send("[C2F,123456,Brenk,100]");
    ASSERT_EQ(send("[C1F]"), "[OK]\r\n");
    ASSERT_EQ(send("[C2F]"), "[OK]\r\n");
    // The missing reply alone would not show that the stop was carried out; the letters on the
    // next line do, with channel 1 blank and channel 2 still running.
    EXPECT_EQ(send("[END,1]"), "") << "the stop is answered with nothing";
    EXPECT_EQ(letters(), " f  ");
    EXPECT_TRUE(send("[STATUS]").startsWith("[STAT,")) << "everything else is answered as before";
}

// Where the protocol defines no reply, or only what a reply holds, the simulator can answer as
// an analyzer may: nothing to "[BYE]" (every channel still ends), and a parameter reply whose
// lines after the first are bare. Everything else is answered as before.
TEST_F(ModelTest, TheProtocolsSilencesOnRequest) {
    // In the bare form the "[FW" and "[CHANNELS" lines are gone and the P4 line has lost its
    // opening bracket. What the identification test looks for, "P4," with the unit after it,
    // ",Quelo-4 Plus]" and the ending "AMEND]", is still there.
    const struct {
        const char* name;
        bool byeReply;
        bool bareParamLines;
        QByteArray bye;
        QByteArray params;
    } cases[] = {
        {"as before", true, false, "[OK]\r\n",
         "[PARAMS]\r\n[P4,k,Quelo-4 Plus]\r\n[FW,2.10]\r\n[CHANNELS,4]\r\n[PARAMEND]\r\n"},
        {"no reply to [BYE]", false, false, "",
         "[PARAMS]\r\n[P4,k,Quelo-4 Plus]\r\n[FW,2.10]\r\n[CHANNELS,4]\r\n[PARAMEND]\r\n"},
        {"bare parameter lines", true, true, "[OK]\r\n", "[PARAMS]\r\nP4,k,Quelo-4 Plus]\r\n[PARAMEND]\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options.unit = QLatin1Char('k');
        // With both times at zero a channel can be started at the same simulated moment it is
        // configured, so the clock need not move in this test.
        options.configureSeconds = 0;
        options.primeSeconds = 0;
        options.byeReply = c.byeReply;
        options.bareParamLines = c.bareParamLines;
        make();
        EXPECT_EQ(send("[GETPARAMS]"), c.params);
        send("[C1F,123456,Brenk,100]");
        ASSERT_EQ(send("[C1F]"), "[OK]\r\n");
        EXPECT_EQ(letters(), "f   ");
        EXPECT_EQ(send("[BYE]"), c.bye);
        EXPECT_EQ(letters(), "    ") << "[BYE] ends every channel, answered or not";
        EXPECT_TRUE(send("[STATUS]").startsWith("[STAT,"));
    }
    QString error;
    // The two switches work in opposite directions: one turns off a reply that is on by default,
    // the other turns on a form that is off by default.
    const auto parsed = SimOptions::parse({"--no-bye-reply", "--bare-param-lines"}, &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    EXPECT_FALSE(parsed->byeReply);
    EXPECT_TRUE(parsed->bareParamLines);
    EXPECT_FALSE(SimOptions::parse({"--no-bye-reply=1"}, &error)) << "the switches take no value";
}

TEST_F(ModelTest, AutoStartArmsUntilFlowOrAStartCommand) {
    options.configureSeconds = 0;
    options.primeSeconds = 0;
    options.autostartDelay = 5;
    make();
    send("[C1F,123456,Brenk,100]");
    send("[C2D,123456,Brenk,10]");
    send("[C3PCA,123456,Brenk,1]");
    send("[C4O,123456,Brenk,100]");
    // The "A" after the test type arms the channel instead of starting it. Until flow is seen the
    // letter is "F" and no records come.
    EXPECT_EQ(send("[C1FA]"), "[OK]\r\n");
    EXPECT_EQ(send("[C2DA]"), "[OK]\r\n");
    EXPECT_TRUE(send("[C3PCAA]").startsWith("[BADCMD,")) << "PCA has no auto-start";
    EXPECT_TRUE(send("[C4OA]").startsWith("[BADCMD,")) << "Occlusion has no auto-start";
    EXPECT_EQ(letters().left(2), "FF"); // armed: waiting for flow
    EXPECT_TRUE(runFor(2000).isEmpty());

    // The stop path's forced start of a waiting channel: the letter turns to "v" at once.
    EXPECT_EQ(send("[C2D]"), "[OK]\r\n");
    // The start command overrides the wait for channel 2 alone; channel 1 stays armed until its 5
    // seconds are over, which is exactly at the end of the next runFor, 2000 + 3000 ms.
    EXPECT_EQ(letters().left(2), "Fv");
    runFor(3000);
    EXPECT_EQ(letters().left(2), "vv") << "flow seen after the auto-start delay";

    // Ticks count 256 to the second from the start of the channel's own run. At 6000 ms channel 1
    // has run since 5000, giving 256, and channel 2 since 2000, giving 1024. Channel 2's first
    // three records went with the ignored result of runFor(3000). Within the same second channel 1
    // comes first.
    const auto records = parseRecords(runFor(1000));
    ASSERT_EQ(records.size(), 2u);
    // Channel 1 started when flow was seen (5 s after arming), channel 2 at its start command.
    EXPECT_EQ(records[0].key, 1);
    EXPECT_EQ(records[0].ticks, 1 * 256);
    EXPECT_EQ(records[1].key, 2);
    EXPECT_EQ(records[1].ticks, 4 * 256);
}

// The simulator's clock sleeps until the model's next due time: a record may never come before
// it says, and a running or armed channel must always name one.
TEST_F(ModelTest, TheNextDueTimeIsWhenTheNextRecordComes) {
    options.configureSeconds = 1;
    options.primeSeconds = 0;
    options.autostartDelay = 5;
    make();
    EXPECT_EQ(model->nextRecordDueMs(), SimChannel::kNever) << "idle: nothing to send";
    send("[C1F,123456,Brenk,100]");
    send("[C2F,123456,Brenk,100]");
    EXPECT_EQ(model->nextRecordDueMs(), SimChannel::kNever) << "configuring: no records yet";
    runFor(1200);
    ASSERT_EQ(send("[C1F]"), "[OK]\r\n"); // running from 1200
    // The first record comes one full second after the start, not at the start: 1200 + 1000.
    EXPECT_EQ(model->nextRecordDueMs(), 2200);
    now = 1500;
    ASSERT_EQ(send("[C2FA]"), "[OK]\r\n"); // armed at 1500: running from 6500
    // The model names the earliest time over its channels. Channel 2, running from 6500, has its
    // first record at 7500 and so does not move the answer.
    EXPECT_EQ(model->nextRecordDueMs(), 2200);

    // Stepping exactly to each due time brings every record, each at the time announced.
    std::vector<std::pair<int64_t, int>> seen; // when, key
    // The due time must lie ahead of now on every pass, or the loop would never end. The last pass
    // starts at 8500 and moves the clock to 9200, so that record is still taken while channel 2's
    // at 9500 is not.
    while (now < 9000) {
        const int64_t due = model->nextRecordDueMs();
        ASSERT_GT(due, now);
        EXPECT_TRUE(model->records(due - 1).isEmpty()) << "nothing before the announced time";
        now = due;
        for (const auto& r : parseRecords(model->records(now)))
            seen.emplace_back(now, r.key);
    }
    const std::vector<std::pair<int64_t, int>> expected = {{2200, 1}, {3200, 1}, {4200, 1}, {5200, 1},
                                                           {6200, 1}, {7200, 1}, {7500, 2}, {8200, 1},
                                                           {8500, 2}, {9200, 1}};
    EXPECT_EQ(seen, expected);

    send("[END,1]");
    send("[END,2]");
    EXPECT_EQ(model->nextRecordDueMs(), SimChannel::kNever) << "stopped: nothing more";
}

TEST_F(ModelTest, NonFunctionalChannelRefusesItsConfiguration) {
    // The entry reads COM number, then channel: channel 2 on COM 3. The refused configuration must
    // leave no trace, so the letters stay blank.
    options.nonFunctional = {QStringLiteral("3:2")};
    make();
    EXPECT_TRUE(send("[C2F,123456,Brenk,500]").startsWith("[BADCMD,"));
    EXPECT_EQ(letters(), "    ");
}

TEST_F(ModelTest, RecordsComeOncePerSimulatedSecondInTheirFormat) {
    options.configureSeconds = 0;
    options.primeSeconds = 0;
    make();
    send("[C2F,123456,Brenk,360]");
    send("[C2F]");
    // The half second at the end completes no record, so three are due and not four. A model that
    // rounded up would fail here.
    const QByteArray bytes = runFor(3500);
    const auto records = parseRecords(bytes);
    ASSERT_EQ(records.size(), 3u);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].key, 2);
        EXPECT_EQ(records[i].event, LiveRecord::kNoEvent);
        EXPECT_EQ(records[i].ticks, static_cast<int>((i + 1) * 256));
        // Volume counts in ten-thousandths of a millilitre, so 0.1 mL is 1000, and it is the
        // running total since the start, not the amount of one second.
        EXPECT_EQ(records[i].volume, static_cast<int>((i + 1) * 1000)); // 360 mL/h = 0.1 mL/s
    }
    // Field by field: channel digit 1 for key 2, event "n", eight hex digits of ticks (100 hex is
    // 256), eight of volume (3E8 hex is 1000) and four of pressure. The check digit that follows
    // is left out of the comparison.
    EXPECT_EQ(bytes.left(22), "1n00000100000003E80000") << "channel digit is key - 1";
}

TEST_F(ModelTest, FlowDeliversTheConfiguredRateWithinTheNoise) {
    struct Case {
        double noisePercent;
        double toleranceMl;
    };
    // Without noise the total may be off by one volume unit, 0.0001 mL. With 5 % the spread of one
    // second is about 0.007 mL, and if the seconds vary independently an hour adds up to about 60
    // times that, 0.4 mL, well inside the 2 mL allowed.
    for (const Case c : {Case{0, 0.0001}, Case{5, 2.0}}) {
        options = SimOptions{};
        options.configureSeconds = 0;
        options.primeSeconds = 0;
        options.noisePercent = c.noisePercent;
        make();
        // The run before left the clock an hour on and make() does not turn it back, so each case
        // resets it to begin from the same time.
        now = 0;
        send("[C1F,123456,Brenk,500]");
        send("[C1F]");
        const auto records = parseRecords(runFor(3600 * 1000));
        ASSERT_EQ(records.size(), 3600u);
        // One second at 500 mL/h is 1388.9 units, not a whole number. Rounding every second to
        // 1389 and adding up would give 500.04 mL and miss the tolerance of the noiseless case, so
        // the fraction has to be carried along.
        EXPECT_NEAR(records.back().volume / 10000.0, 500.0, c.toleranceMl) << "noise " << c.noisePercent;
        for (size_t i = 1; i < records.size(); ++i)
            ASSERT_GE(records[i].volume, records[i - 1].volume) << "delivered volume never falls";
    }
}

TEST_F(ModelTest, DualFlowSwitchesToTheSecondaryRateAfterThePrimaryVolume) {
    options.configureSeconds = 0;
    options.primeSeconds = 0;
    options.dualPrimaryVolume = 0.05; // 18 s at 10 mL/h
    options.dualSecondaryRate = 50;
    make();
    send("[C1D,123456,Brenk,10]");
    send("[C1D]");
    const auto records = parseRecords(runFor(40 * 1000));
    ASSERT_EQ(records.size(), 40u);
    // Turns the units delivered in one second into mL/h: 3600 / 10000 = 0.36. At 10 mL/h a second
    // brings 27 or 28 units, which reads as 9.72 or 10.08 and explains the tolerance of 0.5. The
    // index must be at least 1.
    auto perSecondMlH = [&](size_t i) { return (records[i].volume - records[i - 1].volume) * 0.36; };
    EXPECT_NEAR(perSecondMlH(5), 10, 0.5);
    EXPECT_NEAR(perSecondMlH(30), 50, 0.5);
    // The change is one step up to more than twice the primary rate, which is how the change is
    // recognised on the receiving side.
    size_t change = 0;
    for (size_t i = 1; i < records.size(); ++i)
        if (perSecondMlH(i) > 20) {
            change = i;
            break;
        }
    // The primary volume of 0.05 mL is 500 units, and one second at the primary rate is about 28,
    // so the tolerance of 30 allows the switch to fall one record early or late.
    EXPECT_NEAR(records[change - 1].volume, 500, 30);
    // The second after the change is measured because it lies wholly at the new rate, while the
    // second of the change may hold some of both.
    EXPECT_GT(perSecondMlH(change + 1), 2 * 10);
}

TEST_F(ModelTest, OcclusionPressureRisesToTheLimitAndRaisesOverPressureOnce) {
    options.configureSeconds = 0;
    options.primeSeconds = 0;
    options.occlusionRise = 20; // per second at 100 mL/h
    options.occlusionLimit = 300;
    make();
    send("[C3O,123456,Brenk,200]");
    send("[C3O]");
    const auto records = parseRecords(runFor(30 * 1000));
    ASSERT_EQ(records.size(), 30u);
    // The rise grows with the rate: 20 per second at 100 mL/h makes 40 per second at 200. The
    // seventh record is at 280 and the eighth at 320, the first at or over the limit of 300.
    EXPECT_EQ(records[0].pressure, 40);
    int alarms = 0;
    for (const auto& r : records) {
        EXPECT_EQ(r.volume, 0);
        // Pressure is checked in whole seconds, so it may pass the limit by up to one step of 40
        // before the rise ends.
        EXPECT_LE(r.pressure, 300 + 40);
        if (r.event == 'o') {
            ++alarms;
            EXPECT_GE(r.pressure, 300);
        }
    }
    EXPECT_EQ(alarms, 1);
    EXPECT_EQ(records[7].event, 'o') << "the 8th second reaches 320";
}

TEST_F(ModelTest, PcaBolusRisesSharplyThenPausesWithLockoutRecordsThenBasalResumes) {
    options.configureSeconds = 0;
    options.primeSeconds = 0;
    options.pcaBasalRate = 10;
    options.pcaBolusVolume = 0.5; // 6 s at 300 mL/h
    options.pcaBolusRate = 300;
    options.pcaPause = 3;
    make();
    send("[C1PCA,123456,Brenk,1]");
    send("[C1PCA]");
    auto records = parseRecords(runFor(10 * 1000));
    EXPECT_EQ(send("[PCATRIG,1]"), "[OK]\r\n");
    auto more = parseRecords(runFor(20 * 1000));
    // Joined into one list, index i is second i + 1 of the run, right across the trigger at 10 s.
    // The bolus then fills indexes 10 to 15, the pause 16 to 18, and the basal rate is back from
    // 19.
    records.insert(records.end(), more.begin(), more.end());
    ASSERT_EQ(records.size(), 30u);
    auto rate = [&](size_t i) { return (records[i].volume - records[i - 1].volume) * 0.36; };
    EXPECT_NEAR(rate(5), 10, 0.5);
    EXPECT_NEAR(rate(10), 300, 1) << "the bolus starts in the second after the trigger";
    EXPECT_GE(rate(10) / rate(9), 2) << "a rise to more than twice the rate before";
    // The difference starts from record 9, the last one before the bolus, so that all six bolus
    // seconds are counted: 0.5 mL is 5000 units.
    EXPECT_NEAR(records[15].volume - records[9].volume, 5000, 1) << "the bolus volume";
    for (size_t i = 16; i <= 18; ++i) {
        EXPECT_EQ(records[i].event, 't');
        EXPECT_EQ(records[i].volume, records[15].volume) << "no flow while locked out";
    }
    EXPECT_EQ(records[19].event, LiveRecord::kNoEvent);
    EXPECT_NEAR(rate(20), 10, 0.5);
}

// A simulator that falls behind under load makes the records it owes in one batch; a demand that
// came meanwhile still starts its bolus in the second it came in, and one that came during the
// pause is still ignored, whatever second the last record made was.
TEST_F(ModelTest, ADemandIsTakenInAtTheSecondItCameInWhenTheRecordsAreMadeLate) {
    options.configureSeconds = 0;
    options.primeSeconds = 0;
    options.pcaBasalRate = 10;
    options.pcaBolusVolume = 0.5; // 6 s at 300 mL/h
    options.pcaBolusRate = 300;
    options.pcaPause = 3;
    make();
    send("[C1PCA,123456,Brenk,1]");
    send("[C1PCA]");
    auto records = parseRecords(runFor(10 * 1000));
    ASSERT_EQ(records.size(), 10u);
    // Late by five seconds: the demand at 15.5 s comes before the records of 11 to 15 are made.
    now += 5500;
    EXPECT_EQ(send("[PCATRIG,1]"), "[OK]\r\n");
    // A demand at 19.5 s falls in the bolus (16 to 21 s): ignored, though made late as well.
    now += 4000;
    // The reply is "[OK]" although the demand has no effect; that it was ignored shows only in the
    // volumes further down.
    EXPECT_EQ(send("[PCATRIG,1]"), "[OK]\r\n");
    // The clock stands at 19.5 s, so this runs on to exactly 30 s. Its first step, at 19537 ms,
    // already owes the records of seconds 11 to 19.
    auto more = parseRecords(runFor(20 * 1000 - 9500));
    records.insert(records.end(), more.begin(), more.end());
    ASSERT_EQ(records.size(), 30u);
    auto rate = [&](size_t i) { return (records[i].volume - records[i - 1].volume) * 0.36; };
    EXPECT_NEAR(rate(14), 10, 0.5) << "no bolus before the second the demand came in";
    EXPECT_NEAR(rate(15), 300, 1) << "the bolus starts in the second after the demand";
    EXPECT_NEAR(records[20].volume - records[14].volume, 5000, 1) << "one bolus";
    // The bolus ends with second 21 and the pause with 24. Index 25 is second 26, where a second
    // bolus kept back for later would still show.
    EXPECT_NEAR(rate(25), 10, 0.5) << "the demand during the bolus started none after it";
}

TEST_F(ModelTest, AnInjectedEventMarksOnlyTheNextRecordOfThatChannel) {
    options.configureSeconds = 0;
    options.primeSeconds = 0;
    make();
    send("[C1F,123456,Brenk,100]");
    send("[C2F,123456,Brenk,100]");
    send("[C1F]");
    send("[C2F]");
    runFor(2000);
    for (char letter : {'b', 'a', 'o', 'Y'}) {
        // The clock stands on a whole second of both runs, so the next 2000 ms give two records
        // for each channel, alternating 1, 2, 1, 2. The event must therefore be at index 1 and
        // gone by index 3.
        model->channel(2).injectEvent(letter);
        const auto records = parseRecords(runFor(2000));
        ASSERT_EQ(records.size(), 4u);
        EXPECT_EQ(records[0].event, LiveRecord::kNoEvent); // channel 1
        EXPECT_EQ(records[1].event, letter);               // channel 2, next record
        EXPECT_EQ(records[3].event, LiveRecord::kNoEvent); // channel 2, the one after
    }
}

// An event sent to an idle channel is in the first record of its next test, also when a stop
// came first (a run stops the channels it takes before it starts them); one left over from a
// test that stopped is not.
TEST_F(ModelTest, AnEventForAnIdleChannelMarksTheFirstRecordOfItsNextTest) {
    options.configureSeconds = 0;
    options.primeSeconds = 0;
    make();
    // Both passes use the same model, so each has to end its test and leave the channel idle for
    // the next.
    for (const bool leftOver : {false, true}) {
        SCOPED_TRACE(leftOver ? "left over from a stopped test" : "sent while idle");
        if (leftOver) {
            send("[C1F,123456,Brenk,100]");
            send("[C1F]");
            runFor(2000);
            // Sent after the last record of this run, the event is still waiting when the stop
            // comes, before any record could carry it. In the other pass the same stop meets an
            // idle channel and must leave the event waiting.
            model->channel(1).injectEvent('a');
        } else {
            model->channel(1).injectEvent('a');
        }
        send("[END,1]");
        runFor(1000);
        send("[C1F,123456,Brenk,100]");
        send("[C1F]");
        const auto records = parseRecords(runFor(2000));
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0].event, leftOver ? LiveRecord::kNoEvent : 'a');
        send("[END,1]");
        runFor(1000);
    }
}

TEST(LiveRecord, TextAndParseAgreeIncludingNegativePressures) {
    struct Case {
        LiveRecord record;
        const char* text;
    };
    // The values sit at the edges of the fields: the largest positive volume, the lowest 16-bit
    // pressure, and -2, which is written as two's complement, FFFE.
    const Case cases[] = {
        {{1, 'n', 256, 10000, 0}, "0n00000100000027100000"},
        {{4, 'b', 0x12345678, 0x7FFFFFFF, -2}, "3b123456787FFFFFFFFFFE"},
        {{2, 'Y', 1, 1, -32768}, "1Y00000001000000018000"},
    };
    for (const Case& c : cases) {
        const QByteArray text = c.record.text();
        ASSERT_EQ(text.size(), 23);
        // Compares all but the 23rd character, the check digit, which the parsing below covers.
        EXPECT_EQ(text.left(22), c.text);
        const auto back = LiveRecord::parse(c.record.line());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->key, c.record.key);
        EXPECT_EQ(back->event, c.record.event);
        EXPECT_EQ(back->ticks, c.record.ticks);
        EXPECT_EQ(back->volume, c.record.volume);
        EXPECT_EQ(back->pressure, c.record.pressure);
    }
    QByteArray damaged = LiveRecord{1, 'n', 256, 10000, 5}.text();
    // Index 12 lies in the volume field, indexes 10 to 17. The choice between "1" and "2" makes
    // sure the digit really changes, whatever it was.
    damaged[12] = damaged[12] == '1' ? '2' : '1';
    EXPECT_FALSE(LiveRecord::parse(damaged).has_value()) << "the check digit catches a changed digit";
}

TEST(SimOptions, CommandLineIsReadOrRefusedWithAReason) {
    QString error;
    auto o = SimOptions::parse({"--analyzers", "3", "--first-com=5", "--scale", "100", "--serials",
                                "A1,B2,C3", "--firmware", "1.00", "--non-functional", "5:1,7:4", "--unit",
                                "k", "--seed", "42", "--noise", "2.5", "--no-port-map", "--no-stop-reply"},
                               &error);
    // Stops the test here on a refusal, as the lines below read through the optional. The
    // arguments mix both ways of giving a value, "--name value" and "--name=value".
    ASSERT_TRUE(o.has_value()) << error.toStdString();
    EXPECT_EQ(o->analyzers, 3);
    EXPECT_EQ(o->firstCom, 5);
    EXPECT_EQ(*o->scale, 100);
    // The index counts analyzers from 0, so 2 is the third serial. Channel faults go by COM number
    // instead: three analyzers from COM 5 take 5, 6 and 7.
    EXPECT_EQ(o->serialOf(2), "C3");
    EXPECT_EQ(o->firmware, "1.00");
    EXPECT_FALSE(o->isFunctional(5, 1));
    EXPECT_FALSE(o->isFunctional(7, 4));
    EXPECT_TRUE(o->isFunctional(6, 1));
    EXPECT_EQ(o->unit, QLatin1Char('k'));
    EXPECT_EQ(o->seed, 42u);
    EXPECT_EQ(o->noisePercent, 2.5);
    EXPECT_FALSE(o->writePortMap);
    EXPECT_FALSE(o->stopReply);

    // Some cases are wrong only in combination: two analyzers with a single serial, or three
    // analyzers from COM 254, which would need ports up to 256.
    const QStringList bad[] = {
        {"--analyzers", "0"},
        {"--analyzers", "17"},
        {"--analyzers", "2.5"},
        {"--first-com", "0"},
        {"--scale", "0"},
        {"--scale", "fast"},
        {"--serials", "123456"},
        {"--serials", "1 2"},
        {"--analyzers", "2", "--serials", "1"},
        {"--firmware", "2.1"},
        {"--non-functional", "3:5"},
        {"--non-functional", "3"},
        {"--unit", "mm"},
        {"--unit", "1"},
        {"--noise", "-1"},
        {"--bogus"},
        {"--analyzers"},
        {"--first-com", "254", "--analyzers", "3"},
    };
    for (const QStringList& args : bad) {
        // Cleared each time, so that a reason left by the case before cannot pass for one given by
        // this case.
        error.clear();
        EXPECT_FALSE(SimOptions::parse(args, &error).has_value()) << args.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}
