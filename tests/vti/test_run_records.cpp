/*
 * Checks the text rules around a channel's run: its placeholder records and reset, the settings
 * shared by CTestParams objects, error texts, the commands sent to the analyzer and the replies
 * read from it. Most tests are tables that feed a string or code to a function and compare the
 * text it returns, where a null expectation stands for refusal or for no complaint. The
 * CTestParams tests work on process-wide state, so their fixture resets VtiGlobals around each of
 * them. The settings rows are judged in two stages, first whether a row can be run at all, then
 * whether its channel would ever stop.
 */
#include "RecordText.h"
#include "vti/CChannelRun.h"
#include "vti/CTestParams.h"
#include "vti/CVTIError.h"
#include "vti/VtiGlobals.h"
#include "vti/decode/AnalyzerCommands.h"
#include "vti/decode/AnalyzerReplies.h"
#include "vti/decode/SettingsRowRule.h"

#include <gtest/gtest.h>

using vti::AnalyzerCommands;
using vti::AnalyzerReplies;

namespace {

TEST(ChannelRun, ZeroRecords) {
    // The records share their first five fields and differ in the tail: type 200 ends after the
    // time, type 400 has an empty sixth field, and type 300 carries the phase flag "False" among
    // its extra fields.
    const std::pair<int, const char*> cases[] = {{100, "0|0|0|m|00:00:00|0;"},
                                                 {200, "0|0|0|m|00:00:00;"},
                                                 {300, "0|0|0|m|00:00:00|0|0|0|0|False|0;"},
                                                 {400, "0|0|0|m|00:00:00||0|0;"}};
    for (auto [id, text] : cases) {
        CChannelRun run;
        run.AddDumyData(id);
        EXPECT_EQ(run.StoreData(), QString::fromLatin1(text)) << id;
    }
    CChannelRun run;
    run.setStoreData(QStringLiteral("kept"));
    // An id without a placeholder record, such as 500, leaves the stored text as it was instead of
    // clearing it.
    run.AddDumyData(500);
    EXPECT_EQ(run.StoreData(), QStringLiteral("kept"));
    run.AddDumyData(300);
    QString dual = run.StoreData();
    dual.chop(1);
    // With the closing ';' chopped, the split gives eleven fields, as many as the literal for type
    // 300 above holds.
    EXPECT_EQ(dual.split(u'|').size(), 11);
}

TEST(ChannelRun, ResetKeepsBubbleAndAirLockButClearsTheRest) {
    CChannelRun run;
    EXPECT_TRUE(run.Vol2Flag());
    EXPECT_FALSE(run.DataUpdated());
    EXPECT_TRUE(run.StoreData().isEmpty());
    // Two kinds of state are set here before the reset: the bubble and air lock flags, which must
    // survive ResetForTest, and the over pressure, volume, end and stop values, which must return
    // to their starting values. Setting them first is what makes survival and clearing
    // distinguishable.
    run.setBubbleDetected(true);
    run.setAirLock(true);
    run.setOverPressureDetected(true);
    run.setVol2Flag(false);
    run.setEndTest(true);
    run.setTestStopStatus(true);
    run.setPrimaryVolumeTime(QStringLiteral("1$2"));
    run.setStoreRAWData(
        {QStringLiteral("0:000000000000000000001"), QStringLiteral("0F0000010000002710000A0")});
    // Two raw lines give a highest() of 1, which proves that the history was filled before the
    // reset is tried.
    ASSERT_EQ(run.history().highest(), 1);
    run.ResetForTest(100);
    EXPECT_TRUE(run.BubbleDetected());
    EXPECT_TRUE(run.AirLock());
    EXPECT_FALSE(run.OverPressureDetected());
    EXPECT_TRUE(run.Vol2Flag());
    EXPECT_TRUE(run.DataUpdated());
    EXPECT_FALSE(run.EndTest());
    EXPECT_FALSE(run.TestStopStatus());
    EXPECT_TRUE(run.PrimaryVolumeTime().isEmpty());
    // The cleared raw data is a list of one empty string, not an empty list, so code that tests
    // the list for emptiness would still see an entry.
    EXPECT_EQ(run.StoreRAWData(), QStringList{QString()});
    // The reset does not leave the record text empty; it stores the placeholder of the type it was
    // given, the same text as for 100 in ZeroRecords.
    EXPECT_EQ(run.StoreData(), QStringLiteral("0|0|0|m|00:00:00|0;"));
    EXPECT_EQ(run.BolusStartCnt(), 0);
}

// What CTestParams setters store outlives the object, so without the reset on both sides a value
// set in one test could show up in the next, or in another suite of the same process.
class TestParams : public ::testing::Test {
protected:
    void SetUp() override { vti::VtiGlobals::resetForTest(); }
    void TearDown() override { vti::VtiGlobals::resetForTest(); }
};

TEST_F(TestParams, TypeIdFollowsTheLastSetter) {
    CTestParams p;
    EXPECT_EQ(p.ToString(), QStringLiteral("0"));
    p.SetPCATestParams(1, nullptr);
    EXPECT_EQ(p.ToString(), QStringLiteral("400"));
    // The first argument is not the type id: 100 is passed, yet the id becomes 200 because the
    // occlusion setter was called. Before any setter runs the id reads "0".
    p.SetOcclTestParams(100, nullptr);
    EXPECT_EQ(p.ToString(), QStringLiteral("200"));
}

TEST_F(TestParams, RunValuesAreSharedByEveryObject) {
    CTestParams a;
    a.setTotalChannelsRemaining(3);
    a.setAgainRunTest(true);
    CTestParams b;
    EXPECT_EQ(b.TotalChannelsRemaining(), 3);
    EXPECT_TRUE(b.AgainRunTest());
    // Despite its name this call only reads the cancel flag. It is false until the global below is
    // set, and then even a freshly made object reports true.
    EXPECT_FALSE(b.SetTestCancelled());
    vti::globals().gblnTestCancelled = true;
    EXPECT_TRUE(CTestParams().SetTestCancelled());
    b.setSetLoopBackValue(QStringLiteral("anything"));
    EXPECT_EQ(a.TotalChannelsRemaining(), 3);
}

TEST_F(TestParams, RowsAreSharedByReference) {
    auto first = std::make_shared<vti::GridDetails>();
    auto second = std::make_shared<vti::GridDetails>();
    second->Add(QStringLiteral("500#20#0#00:00:00"));
    // The setters are called on temporaries, so the rows have to be held outside the object for
    // the lookups below to find them. The second call replaces the first grid.
    CTestParams().SetFlowTestParams(500, first);
    CTestParams().SetFlowTestParams(500, second);
    // This row is added after the grid was handed over and is still found, so the grid itself is
    // shared, not a copy of its rows. Rows count from 1: row 1 starts with 500, row 2 with 250,
    // and row 3 does not exist, which the lookup reports by returning false.
    second->Add(QStringLiteral("250#10#0#00:00:00"));
    QString field;
    ASSERT_TRUE(vti::gridRowField0(2, field));
    EXPECT_EQ(field, QStringLiteral("250"));
    EXPECT_FALSE(vti::gridRowField0(3, field));
}

TEST(VTIError, StatusTexts) {
    // A code outside the table gives an empty text. The text for an unrecognised error belongs to
    // 99 alone and is no fallback, as 1, 7, 11 and 42 show.
    const std::pair<int, const char*> cases[] = {
        {2, "29000::The MTI did not recognize the message."},
        {4, "29002::MTI fails to respond to a request within a specified time."},
        {9, "29006::Port is currently being used."},
        {99, "29009::An unrecognised communications error occured."},
        {1, ""},
        {7, ""},
        {11, ""},
        {42, ""}};
    for (auto [status, text] : cases) {
        CVTIError e;
        e.setErrorNumber(status);
        EXPECT_EQ(e.errorDescription(), QString::fromLatin1(text)) << status;
    }
}

struct CommandCase {
    int testId;
    const char* key;
    const char* parameter;
    const char* configure;
    const char* start;
};

TEST(Commands, ConfigureStartStop) {
    // The start command is derived from the configure string, so it keeps the channel and type
    // letters and drops what follows: "[C1F,240512,...]" becomes "[C1F]". Type 700 has no letters,
    // and there the comma stays, giving "[C4,]".
    const CommandCase cases[] = {
        {100, "1", "500", "[C1F,240512,Brenk,500]", "[C1F]"},
        {200, "3", "100", "[C3O,240512,Brenk,100]", "[C3O]"},
        {300, "2", "10", "[C2D,240512,Brenk,10]", "[C2D]"},
        {400, "1", "1", "[C1PCA,240512,Brenk,1]", "[C1PCA]"},
        {700, "4", "5", "[C4,240512,Brenk,5]", "[C4,]"},
    };
    for (const auto& c : cases) {
        const QString configure = AnalyzerCommands::configure(QString::fromLatin1(c.key), c.testId,
                                                              QString::fromLatin1(c.parameter));
        EXPECT_EQ(configure, QString::fromLatin1(c.configure));
        EXPECT_EQ(AnalyzerCommands::start(configure, c.testId), QString::fromLatin1(c.start));
    }
    // The letter goes in before the bracket of each command in the string, and the line ends
    // between the commands are kept.
    EXPECT_EQ(AnalyzerCommands::autoStart(QStringLiteral("[C1F]\r\n[C3F]\r\n")),
              QStringLiteral("[C1FA]\r\n[C3FA]\r\n"));
    EXPECT_EQ(AnalyzerCommands::stop(QStringLiteral("2")), QStringLiteral("[END,2]"));
    EXPECT_EQ(AnalyzerCommands::pcaTrigger(2), QStringLiteral("[PCATRIG,2]"));
}

TEST(Commands, ParameterIsANumberInRange) {
    // Surrounding blanks are trimmed, and the upper limit depends on the type: 2000 for type 100,
    // 50 for type 400. Exponent and hex spellings are refused although they denote numbers, and so
    // is a field with a bracket and line end, which would close the configure command early and
    // begin another one.
    const std::tuple<int, const char*, const char*> cases[] = {
        {100, "500", "500"},   {100, " 2000.5 ", "2000.5"}, {100, "0", "0"},
        {400, "50", "50"},     {100, "2001", nullptr},      {400, "51", nullptr},
        {100, "-1", nullptr},  {100, "", nullptr},          {100, "5]\r\n[BYE", nullptr},
        {100, "1e3", nullptr}, {100, "&H10", nullptr},      {100, "12abc", nullptr},
    };
    for (auto [id, field, expected] : cases) {
        const auto p = AnalyzerCommands::parameter(id, QString::fromLatin1(field));
        if (expected) {
            ASSERT_TRUE(p.has_value()) << field;
            EXPECT_EQ(*p, QString::fromLatin1(expected));
        } else {
            EXPECT_FALSE(p.has_value()) << field;
        }
    }
}

// The rows of each test type that can be run: the defaults the configurations and editors make,
// and the rows no editor could have written, each with what its refusal names.
TEST(SettingsRows, OnlyRowsTheEditorsCouldWriteCanBeRun) {
    // The field count is judged first, then the fields from the left: in "-5#abc#0#99:99:99" the
    // complaint names the flow rate although later fields are wrong too. An empty row counts as
    // one empty field, so for type 200 it is refused as a number and not for its length. Hours may
    // run to 99 but minutes only to 59, and each part needs its two digits, which is why "1:00"
    // fails as a lockout.
    const std::tuple<int, const char*, const char*> cases[] = {
        {100, "500#20#0#00:00:00", nullptr},
        {100, "1999.5#10000#1#99:59:00", nullptr},
        {200, "100", nullptr},
        {300, "10#50#5#15#0#00:00:00", nullptr},
        {400, "1#10#01:00#10#5#0#0#00:00:00", nullptr},
        {400, "50#2000#59:59#50#10000#300#1#12:30:00", nullptr},
        {100, "garbage", "the row \"garbage\" has 1 fields, not 4"},
        {100, "120#20", "has 2 fields, not 4"},
        {100, "500#20#0#00:00:00#7", "has 5 fields, not 4"},
        {100, "-5#abc#0#99:99:99", "Flow rate[ml/h] \"-5\" is not a number from 0 to 2000"},
        {100, "2001#20#0#00:00:00", "Flow rate[ml/h] \"2001\""},
        {100, "500#1e3#0#00:00:00", "Total volume[ml] \"1e3\""},
        {100, "500#20#yes#00:00:00", "Stop at time \"yes\" is not 0 or 1"},
        {100, "500#20#0#00:60:00", "time reached \"00:60:00\" is not a time hh:mm:ss"},
        {100, "500#20#0#100:00:00", "time reached \"100:00:00\""},
        {200, "", "Flow rate[ml/h] \"\" is not a number from 0 to 2000"},
        {300, "10#50#201#15#0#00:00:00", "Pri. Vol.[ml] \"201\" is not a number from 0 to 200"},
        {400, "51#10#01:00#10#5#0#0#00:00:00", "Loading dose[ml] \"51\" is not a number from 0 to 50"},
        {400, "1#10#1:00#10#5#0#0#00:00:00", "Lockout time[mm:ss] \"1:00\" is not a time mm:ss"},
        {400, "1#10#01:00#10#5#301#0#00:00:00", "PCA pre trigg time[sec] \"301\""},
        {700, "1", "test type 700 has no settings rows"},
    };
    for (auto [id, row, named] : cases) {
        const QString problem = vti::SettingsRowRule::problem(id, QString::fromLatin1(row));
        if (!named) {
            EXPECT_TRUE(problem.isEmpty()) << row << ": " << problem.toStdString();
        } else {
            EXPECT_TRUE(problem.contains(QString::fromLatin1(named))) << row << ": " << problem.toStdString();
        }
        // Holds for the accepted rows and the refused ones alike: the row takes hh:mm:ss, so a
        // caption with the shorter format would mislead the user.
        EXPECT_FALSE(problem.contains("[hh:mm]")) << row << ": " << problem.toStdString();
    }
}

// Rows that can be run but whose channel would never stop by itself (or stops at once): the
// field that makes it so is named; rows with a stop that can fire give nothing.
TEST(SettingsRows, EndlessRowsNameTheirField) {
    // A volume of 0 means that there is no volume stop, and a stop time counts only when the check
    // before it is 1. So "0#20#0#00:10:00" is endless in spite of its ten minutes, while
    // "0#0#1#00:05:00" ends without delivering anything. A zero flow matters only when its own
    // phase has a volume to deliver: "10#0#5#0#0#00:00:00" ends, since nothing is asked of the
    // secondary phase.
    const struct {
        int id;
        const char* row;
        // The lockout runs from the last bolus given, not from the last demand, and the gap must
        // be longer than it. With 01:00, demands at 10, 40 and 70 give one bolus, because 70 is
        // exactly 60 s after 10. At 10, 40 and 71 the third counts, and 5 + 5 reaches the total of
        // 10. Even a lockout of 00:00 refuses a second demand in the same second. The order of the
        // list does not matter, and the loading dose starts no lockout: with "2#0#00:30#6#2" the
        // demand at 0 s is needed to reach 6.
        std::vector<int> bolusDemands; // clock seconds after the start
        const char* named;             // nullptr: the row ends by itself
    } cases[] = {
        {100, "120#20#0#00:00:00", {}, nullptr},
        {100, "120#0#1#00:05:00", {}, nullptr},
        {100, "0#0#1#00:05:00", {}, nullptr},
        {100, "120#0#0#00:00:00", {}, "Total volume[ml] \"0\" (no volume stop), and Stop at time \"0\""},
        {100, "0#20#0#00:10:00", {}, "Flow rate[ml/h] \"0\" never delivers Total volume[ml] \"20\""},
        {100, "120#20#1#00:00:00", {}, "Stop at time \"1\" with time reached[hh:mm:ss] \"00:00:00\" stops the channel at once"},
        {100, "garbage", {}, nullptr}, // a row that cannot be run is problem()'s
        {200, "100", {}, nullptr},
        {200, "0", {}, "Flow rate[ml/h] \"0\" builds up no pressure"},
        {300, "10#50#5#15#0#00:00:00", {}, nullptr},
        {300, "10#0#5#0#0#00:00:00", {}, nullptr},
        {300, "10#50#0#0#0#00:00:00", {}, "Pri. Vol.[ml] \"0\" and Sec. Vol.[ml] \"0\" (no volume stop)"},
        {300, "0#50#5#2#0#00:00:00", {}, "Pri. Flow[ml/h] \"0\" never delivers Pri. Vol.[ml] \"5\""},
        {300, "20#0#5#2#0#00:00:00", {}, "Sec. Flow[ml/h] \"0\" never delivers Sec. Vol.[ml] \"2\""},
        {300, "20#0#5#2#1#00:00:00", {}, "stops the channel at once"},
        {400, "1#10#01:00#6#5#0#0#00:00:00", {}, nullptr},
        {400, "1#0#01:00#6#5#0#0#00:00:00", {60}, nullptr},
        {400, "6#0#01:00#6#5#0#0#00:00:00", {}, nullptr},
        {400, "1#0#01:00#6#5#0#0#00:00:00", {}, "Basal flow rate[ml/h] \"0\" and Loading dose[ml] \"1\" never deliver Total volume[ml] \"6\""},
        {400, "1#10#01:00#0#5#0#0#00:00:00", {60}, "Total volume[ml] \"0\" (no volume stop)"},
        // Without a basal rate the demands must deliver what the loading dose leaves: enough of
        // them, each after the lockout of the bolus before it.
        {400, "0#0#01:00#10#5#0#0#00:00:00", {10}, "Basal flow rate[ml/h] \"0\": Loading dose[ml] \"0\" and 1 bolus of Bolus volume[ml] \"5\" deliver 5 ml of Total volume[ml] \"10\""},
        {400, "0#0#01:00#10#5#0#0#00:00:00", {10, 71}, nullptr},
        {400, "0#0#01:00#10#5#0#0#00:00:00", {71, 10}, nullptr},
        {400, "0#0#01:00#10#5#0#0#00:00:00", {10, 40, 70}, "(the bolus demands at 40, 70 s come within Lockout time[mm:ss] \"01:00\" of the bolus before)"},
        {400, "0#0#01:00#10#5#0#0#00:00:00", {10, 40, 71}, nullptr},
        {400, "0#0#00:00#10#5#0#0#00:00:00", {10, 11}, nullptr},
        {400, "0#0#00:00#10#5#0#0#00:00:00", {10, 10}, "the bolus demand at 10 s comes within"},
        {400, "2#0#00:30#6#2#0#0#00:00:00", {0, 31}, nullptr},
        {400, "1#0#01:00#6#0#0#0#00:00:00", {10, 100}, "2 boluses of Bolus volume[ml] \"0\" deliver 1 ml"},
        {400, "0.1#0#00:00#0.3#0.1#0#0#00:00:00", {1, 2}, nullptr},
        {400, "1#0#01:00#6#5#0#1#00:10:00", {}, nullptr},
    };
    for (const auto& c : cases) {
        // The sum of doses has to bear rounding: 0.1 has no exact binary form, yet a loading dose
        // of 0.1 and two boluses of 0.1 must count as reaching a total of 0.3.
        const QString why = vti::SettingsRowRule::endless(c.id, QString::fromLatin1(c.row), c.bolusDemands);
        if (!c.named) {
            EXPECT_TRUE(why.isEmpty()) << c.row << ": " << why.toStdString();
        } else {
            EXPECT_TRUE(why.contains(QString::fromLatin1(c.named))) << c.row << ": " << why.toStdString();
        }
        // A stop time is named with the format the row takes, seconds and all.
        EXPECT_FALSE(why.contains("[hh:mm]")) << c.row << ": " << why.toStdString();
    }
}

TEST(Commands, StatusLetterVerdicts) {
    // letter, prime, start, flow -> verdict
    const std::tuple<const char*, bool, bool, bool, bool> cases[] = {
        {" ", true, false, false, true},  {" ", false, true, false, true}, {" ", false, false, true, false},
        {"T", true, true, true, false},   {"t", false, true, false, true}, {"F", true, false, false, false},
        {"f", false, false, true, true},  {"V", false, false, true, true}, {"O", false, true, false, true},
        {"O", false, false, true, false},
    };
    for (auto [letter, prime, start, flow, verdict] : cases)
        EXPECT_EQ(AnalyzerCommands::CheckCharacter(QString::fromLatin1(letter), prime, start, flow), verdict)
            << letter << prime << start << flow;
    // Text ahead of the bracket is skipped and the blanks inside are kept, since trimming them
    // would move the "T" from its third place.
    EXPECT_EQ(AnalyzerCommands::statusLetters(QStringLiteral("xx[STAT,  T ]\r\n")), QStringLiteral("  T "));
    EXPECT_EQ(AnalyzerCommands::statusLetters(QString()), QString());
}

TEST(Replies, Identification) {
    // The unit is the third comma field; a reply that goes straight from PARAMS to the model name
    // has none, and the result is empty instead of the model name.
    EXPECT_EQ(AnalyzerReplies::pressureUnit(QStringLiteral("[PARAMS,P4,m,Quelo-4 Plus]")),
              QStringLiteral("m"));
    EXPECT_FALSE(AnalyzerReplies::pressureUnit(QStringLiteral("[PARAMS,Quelo-4 Plus]")).has_value());
    EXPECT_TRUE(AnalyzerReplies::confirmsModel(QStringLiteral("[X,Quelo-4 Plus]\r\n")));
    EXPECT_FALSE(AnalyzerReplies::confirmsModel(QStringLiteral("[X,quelo-4 plus]")));
    EXPECT_TRUE(AnalyzerReplies::isBadCommand(QStringLiteral("[BADCMD,GETPARAMS]")));
    // The four letters are read after the first four characters that follow the comma: "1234" is
    // passed over, " F  " is taken and the "T" behind it ignored. A reply with only four
    // characters there has no status to give.
    EXPECT_EQ(AnalyzerReplies::channelStatus(QStringLiteral("[STAT,1234 F  T,00]\r\n")),
              QStringLiteral(" F  "));
    EXPECT_FALSE(AnalyzerReplies::channelStatus(QStringLiteral("[STAT,    ]\r\n")).has_value());
    EXPECT_EQ(AnalyzerReplies::pollValues(QStringLiteral("[POLL,1,1,1,1]\r\n")), QStringLiteral("1,1,1,1"));
    EXPECT_EQ(AnalyzerReplies::channelSerial(QStringLiteral("[SN ,12345]\r\n")), QStringLiteral("12345"));
    EXPECT_EQ(AnalyzerReplies::analyzerSerial(QStringLiteral("[SN ,Q4001 VER 1.23]")),
              QStringLiteral("Q4001"));
    EXPECT_FALSE(AnalyzerReplies::analyzerSerial(QStringLiteral("[SN,X]")).has_value());
    EXPECT_EQ(AnalyzerReplies::firmware(QStringLiteral("[SN ,Q4001 VER 1.23]")), QStringLiteral("1.23"));
}

// The analyzer's serial and firmware are read by position whatever stands around them: the
// serial up to the first blank after it (none without such a blank), the firmware at characters
// 16 to 19 of the line, however short.
TEST(Replies, AnalyzerIdentityIsReadByPosition) {
    // Counting from 1, the serial starts at character 6. In "[SN ,Q4001 VER 1.23]" it runs to the
    // blank at character 11, and characters 16 to 19 are "1.23". Since nothing checks the words
    // around them, the STAT line at the end gives "," and "1] [", and the run of digits without a
    // blank gives no serial but the firmware "1234". Line ends caught by the window are dropped,
    // as in "1.2" followed by CR LF.
    const struct {
        const char* reply;
        const char* serial; // nullptr: none
        const char* firmware;
    } cases[] = {
        {"[SN ,10001 FW:V2.10]\r\n", "10001", "2.10"},
        {"[SN ,12345 ,FW,1.23]\r\n", "12345", "1.23"},
        {"[SN ,12345 ,FW,1.23]", "12345", "1.23"},
        {"[SN ,Q4001 VER 1.23]", "Q4001", "1.23"},
        {"[SN ,77    FW:V2.10]\r\n", "77", "2.10"},
        {"[SN ,12345 ,FW,1.2\r\n", "12345", "1.2"}, // ends before character 19
        {"[SN ,12345 ,FW,1.2", "12345", "1.2"},
        {"[SN ,12345]\r\n", nullptr, ""},                  // no firmware at all
        {"[SN ,123456789012345678]\r\n", nullptr, "1234"}, // no blank after the serial
        {"[SN , ,FW,1.23 and more]\r\n", "", "and "},      // an empty serial
        {"", nullptr, ""},                                 // nothing came
        {"[OK]\r\n", nullptr, ""},                         // another answer
        {"[BADCMD,GETSN]\r\n", nullptr, ""},
        {"0n00000100000000000000B\r\n", nullptr, "0000"}, // a live record in its place
        {"[STAT,    ,10001] [SN ,12345 ,FW,1.23]", ",", "1] ["},
    };
    for (const auto& c : cases) {
        const auto id = AnalyzerReplies::analyzerIdentity(QString::fromLatin1(c.reply));
        // No serial and an empty serial are different results: a blank right at the serial's place
        // gives an empty one, while a reply without a blank after that place gives none.
        if (!c.serial)
            EXPECT_FALSE(id.serial.has_value()) << c.reply;
        else
            EXPECT_EQ(id.serial, QString::fromLatin1(c.serial)) << c.reply;
        EXPECT_EQ(id.firmware, QString::fromLatin1(c.firmware)) << c.reply;
    }
}

// What goes into the comma lists of the identification never holds their separator or a line
// end, and a poll entry always holds four values, so that every analyzer's entries keep their
// places.
TEST(Replies, ListEntriesKeepTheirPlaces) {
    EXPECT_EQ(AnalyzerReplies::listEntry(QStringLiteral("12345")), QStringLiteral("12345"));
    // An entry with a comma is dropped whole, not cut at the comma: "MD,x]" gives nothing, not
    // "MD". A trailing line end is only trimmed off.
    EXPECT_EQ(AnalyzerReplies::listEntry(QStringLiteral(",")), QString());
    EXPECT_EQ(AnalyzerReplies::listEntry(QStringLiteral("MD,x]")), QString());
    EXPECT_EQ(AnalyzerReplies::listEntry(QStringLiteral("1.2\r")), QStringLiteral("1.2"));
    EXPECT_EQ(AnalyzerReplies::pollEntries(QStringLiteral("[POLL,1,1,0,1]\r\n")), QStringLiteral("1,1,0,1"));
    EXPECT_EQ(AnalyzerReplies::pollEntries(QStringLiteral("[PL,1,1,1,1]\r\n")), QStringLiteral("1,1,1,1"));
    // Three commas are four empty values. A reply without four values, or no reply, still fills
    // its analyzer's four places, so the values of the analyzers behind it in the joined list do
    // not shift. The word at the front need not be POLL, as the "[PL," line above shows.
    EXPECT_EQ(AnalyzerReplies::pollEntries(QString()), QStringLiteral(",,,"));
    EXPECT_EQ(AnalyzerReplies::pollEntries(QStringLiteral("[OK]\r\n")), QStringLiteral(",,,"));
    EXPECT_EQ(AnalyzerReplies::pollEntries(QStringLiteral("[BADCMD,POLL]\r\n")), QStringLiteral(",,,"));
}

} // namespace
