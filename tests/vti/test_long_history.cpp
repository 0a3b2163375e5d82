// A channel's record history over a long run: every record is kept exactly (the texts handed
// out as StoreRAWData included), and every reader of the history (the record decoding with its
// instantaneous rate, the dual-flow primary-end search and the PCA bolus walk, the flow and
// edge members of the result object) gives the same results on a long run as it always did.
// The expected digests below were taken with the history as a plain array of records.
#include "RecordText.h"
#include "vti/CChannelRun.h"
#include "vti/decode/BolusDetector.h"
#include "vti/decode/ChannelHistory.h"
#include "vti/decode/FlowArithmetic.h"
#include "vti/decode/LiveRecord.h"
#include "vti/decode/RecordDecoder.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using vti::ChannelHistory;
using vti::LiveRecord;

namespace {

// A small generator of the same numbers on every run.
struct Numbers {
    uint32_t state;
    uint32_t next(uint32_t range) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    }
};

// Records of a long run with what an analyzer and a damaged line can bring: steady records a
// second, quarter-second records, gaps of minutes and of hours, a volume that steps back or
// leaps, times near the end of the 32-bit range, every event letter and tail character, and
// pressures of the whole 16-bit range.
std::vector<LiveRecord> oddRecords(size_t count) {
    Numbers n{42};
    std::vector<LiveRecord> out;
    int64_t time = 256;
    int64_t volume = 0;
    for (size_t i = 0; i < count; ++i) {
        LiveRecord r;
        r.digit = '2';
        switch (n.next(200)) {
        case 0:
            time += 256 * 3600 * static_cast<int64_t>(1 + n.next(5));
            break;
        case 1:
            time += 256 * static_cast<int64_t>(60 + n.next(600));
            break;
        case 2:
            volume -= n.next(50000);
            break;
        case 3:
            volume += 20000000 + n.next(1000000);
            break;
        case 4:
            time = 0x7FFFFF00LL + n.next(255) - static_cast<int64_t>(0x100000000LL);
            break;
        case 5:
            time -= 256 * 10;
            break;
        default:
            time += n.next(4) == 0 ? 64 : 256 + n.next(3) - 1;
            break;
        }
        volume += n.next(6000);
        r.time = static_cast<int32_t>(static_cast<uint32_t>(time));
        r.volume = static_cast<int32_t>(static_cast<uint32_t>(volume));
        r.pressure = static_cast<uint16_t>(n.next(8) == 0 ? n.next(65536) : 40 + n.next(5));
        // Mostly the steady letter and tail; now and then every other printable character, so
        // that far more than a few hundred different pairs occur.
        r.letter = n.next(12) == 0 ? static_cast<char>(33 + n.next(94)) : 'F';
        r.tail = n.next(15) == 0 ? static_cast<char>(33 + n.next(94)) : '1';
        out.push_back(r);
    }
    return out;
}

TEST(LongHistory, KeepsEveryRecordExactly) {
    const std::vector<LiveRecord> records = oddRecords(60000);
    ChannelHistory h;
    EXPECT_TRUE(h.isEmpty());
    EXPECT_EQ(h.highest(), -1);
    EXPECT_EQ(h.toTexts(), QStringList{QString()});
    std::vector<LiveRecord> expected{LiveRecord::startMarker('2')};
    for (const LiveRecord& r : records) {
        h.append(r);
        expected.push_back(r);
    }
    ASSERT_EQ(h.highest(), static_cast<int64_t>(records.size()));
    // The first record that a history gives back otherwise than it went in; -1 for none.
    auto firstDifference = [&](const ChannelHistory& history) -> int64_t {
        for (size_t k = 0; k < expected.size(); ++k) {
            const auto i = static_cast<int64_t>(k);
            if (history.time(i) != expected[k].time || history.volume(i) != expected[k].volume ||
                !(history.record(i) == expected[k]))
                return i;
        }
        return -1;
    };
    EXPECT_EQ(firstDifference(h), -1);
    EXPECT_THROW((void)h.time(h.highest() + 1), std::out_of_range);
    EXPECT_THROW((void)h.volume(-1), std::out_of_range);
    EXPECT_THROW((void)h.record(h.highest() + 1), std::out_of_range);

    // The texts as the analyzer sent them, and back.
    const QStringList texts = h.toTexts();
    QStringList expectedTexts;
    for (const LiveRecord& r : expected)
        expectedTexts << r.text();
    EXPECT_TRUE(texts == expectedTexts);
    ChannelHistory again;
    again.setTexts(texts);
    ASSERT_EQ(again.highest(), h.highest());
    EXPECT_EQ(firstDifference(again), -1);

    // A copy is a history of its own.
    ChannelHistory copy = h;
    h.clear();
    EXPECT_TRUE(h.isEmpty());
    EXPECT_EQ(firstDifference(copy), -1);
    h.append(records.front());
    EXPECT_EQ(h.highest(), 1);
    EXPECT_EQ(h.record(1), records.front());
}

// A stream of one channel as a pump gives it, one record a second: a set rate with the noise of
// the analyzer's volume steps; with boluses, a 20-second bolus at 120 mL/h every ten minutes
// (on a basal rate of 0, only the boluses move the volume); dual flow changes from 10 to 50 mL/h
// after an hour.
std::vector<LiveRecord> pumpRecords(int seconds, int rate, bool boluses, bool dualFlow) {
    Numbers n{7};
    std::vector<LiveRecord> out;
    int64_t volume = 0;
    for (int s = 1; s <= seconds; ++s) {
        const bool bolus = boluses && s % 600 >= 300 && s % 600 < 320;
        const int now = dualFlow && s > 3600 ? 50 : rate;
        // mL/h to 1/10000 mL a second: rate * 10000 / 3600.
        const int64_t step = bolus ? 333 : (static_cast<int64_t>(now) * 10000 + n.next(3600)) / 3600;
        volume += step;
        LiveRecord r;
        r.digit = '1';
        r.letter = bolus ? 'T' : 'F';
        r.time = s * 256 + static_cast<int32_t>(n.next(3)) - 1;
        r.volume = static_cast<int32_t>(volume);
        r.pressure = static_cast<uint16_t>(30 + n.next(20));
        out.push_back(r);
    }
    return out;
}

struct ReaderCase {
    const char* name;
    const char* testId;
    int rate;
    bool boluses;
    bool dualFlow;
    const char* digest;
};

// Decodes a run of eight hours record by record and digests everything the readers give: the
// record texts, the primary end, the falling-edge markers, and the flow and edge readers at
// samples all over the history (with steps that reach back by count and by volume).
struct Digest {
    std::string hex;
    QString bolusText;
    bool primaryEnded = false;
};

Digest readerDigest(const ReaderCase& c) {
    constexpr int kSeconds = 8 * 3600;
    const std::vector<LiveRecord> records = pumpRecords(kSeconds, c.rate, c.boluses, c.dualFlow);
    CChannelRun run;
    QCryptographicHash digest(QCryptographicHash::Sha1);
    QString unit = QStringLiteral("m");
    const QString testId = QString::fromLatin1(c.testId);
    auto add = [&](const QString& text) { digest.addData(text.toUtf8() + '\n'); };
    for (const LiveRecord& r : records) {
        vti::RecordDecoder::Context ctx{testId, &unit, static_cast<double>(c.rate), c.dualFlow ? 50.0 : 0.0,
                                        0};
        add(vti::RecordDecoder::decode(run, r, ctx));
        vti::RecordDecoder::fallingEdgeCheck(run);
        if (run.BolusFallingEdgeDetected()) {
            add(QStringLiteral("fall %1").arg(run.LockOutTimeDifference()));
            run.setBolusFallingEdgeDetected(false);
            run.setBolusRaisingEdgeDetected(false);
        }
        if (r.letter == 'T') run.setBolusRaisingEdgeDetected(true);
    }
    add(run.PrimaryVolumeTime());
    add(run.Vol2Flag() ? QStringLiteral("primary") : QStringLiteral("secondary"));
    const ChannelHistory& h = run.history();
    for (int64_t k = 0; k <= h.highest() + 2; k += 211) {
        for (int64_t step : {0, 1, 5, 700, -250, -5000, -100000}) {
            add(QString::number(vti::FlowArithmetic::instFlowRate(h, k, step, false), 'g', 17));
            add(QString::number(vti::FlowArithmetic::instFlowRate(h, k, step, true), 'g', 17));
        }
        add(QString::number(vti::BolusDetector::BolusStartEnds(h, k, c.rate)));
    }
    vti::BolusDetector fresh;
    const QString bolusText = fresh.text(h, c.rate);
    add(bolusText);
    add(QString::number(h.highest()));
    return Digest{digest.result().toHex().toStdString(), bolusText, !run.Vol2Flag()};
}

class LongHistoryReaders : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(LongHistoryReaders, GiveTheSameResultsAsEver) {
    const ReaderCase& c = GetParam();
    const Digest d = readerDigest(c);
    EXPECT_EQ(d.hex, std::string(c.digest));
    // The runs reach what the readers look for: the dual-flow change, and boluses.
    if (c.dualFlow) {
        EXPECT_TRUE(d.primaryEnded);
    }
    if (c.boluses) {
        EXPECT_GE(d.bolusText.count(QStringLiteral("##")), 5) << d.bolusText.left(300).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    EightHours, LongHistoryReaders,
    ::testing::Values(
        ReaderCase{"Flow", "100", 10, false, false, "3ec2756ae76697c5ff8c5608928c0162c9cadca6"},
        // Its records gained the unrounded volume and time, and its primary end is the end of
        // the primary phase (the sample before the change) instead of the change's sample; the
        // change is found where it was. Its bolus text (the walk reads the change as a bolus under
        // way) changed when a bolus's rate came to be read over its seconds wholly inside it.
        ReaderCase{"DualFlow", "300", 10, false, true, "9598de177373c9e5a74d62160d32f93600e783f4"},
        // Its records changed when they began to carry where the newest bolus began, and its
        // bolus entries when a bolus's volume and time came to end at the same sample (nothing
        // else did), and when a bolus begun in the last seconds before a record came to be listed
        // under way in it, and the rates of its entries when a bolus's rate came to be read over
        // its seconds wholly inside it (119.83 to 119.93 mL/h for every bolus of 119.88, where
        // they read 114.16 to 119.93).
        ReaderCase{"PcaOnABasalRate", "400", 5, true, false, "2a5b60149ef1d967bf4cdaf81bf909946287fa68"},
        // Its falling-edge markers changed when the library began to mark a bolus's rising edge
        // itself, at the record whose counts show it (the records and readers did not); its
        // records when each bolus after the first was found at its first second instead of a
        // second or two into it, when they began to carry where it began, when a bolus begun
        // in the last seconds before a record came to be listed under way in it, and when that
        // came to hold for a bolus begun after the pump's stillness since the bolus before; the
        // rates of its entries when a bolus's rate came to be read over its seconds wholly inside
        // it (nothing else of them changed).
        ReaderCase{"PcaWithoutBasalRate", "400", 0, true, false, "8ac893749a267964affa50bd41c504bdf5ee8d5b"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
