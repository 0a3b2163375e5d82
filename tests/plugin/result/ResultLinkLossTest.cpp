// Seconds whose records the link lost (its client took nothing for longer than the link server
// keeps records, or the machine stalled): the result marks them in the channel's waveforms
// before the records after them go in, takes no minimum or maximum instant flow over them, and
// names them; a stored result keeps them, and one stored before names none.
#include "ResultFixture.h"

#include "graph/data/CDynamicArray.h"
#include "host/XmlDocument.h"
#include "plugin/result/CResultFlow.h"
#include "tests/host/StoredXml.h"
#include "tests/support/AppEnvironment.h"

#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

using namespace resulttest;

namespace {

class LinkLoss : public ::testing::Test {
protected:
    void SetUp() override {
        OrvexQuelo4::MUtils::resetRunStateForTest();
        OrvexQuelo4::MUtils::setGlobalTGObj(&guide);
        config = configWith<CConfigFlow>(QStringList(2, "100#20#0#00:00:00"));
        result = std::make_shared<CResultFlow>();
        result->Initialize(0, config);
        runs = useRuns({{1, "A"}, {2, "B"}});
        result->ClearNAddInitailMeasurements(config);
    }
    void TearDown() override {
        OrvexQuelo4::MUtils::setGlobalTGObj(nullptr);
        OrvexQuelo4::MUtils::resetRunStateForTest();
    }

    std::shared_ptr<CResultFlow> storedAndReadBack() const {
        auto doc = orvex::XmlDocument::create();
        doc->setDocumentElement(result->Save(doc));
        auto loaded = std::make_shared<CResultFlow>();
        loaded->Initialize(0, config);
        loaded->Load(orvex::test::storedElement(doc->xml()), nullptr);
        return loaded;
    }
    // Flow records of seconds from..to at the instant flow, on the channels (both by default), as
    // one pass brings them; the run learns of each record's second as its collection pass does.
    void pass(int from, int to, double instant, std::vector<size_t> channels = {0, 1}) {
        for (size_t c = 0; c < runs.size(); ++c) {
            const auto& run = runs[c];
            if (std::find(channels.begin(), channels.end(), c) == channels.end()) {
                deliver(run, QString());
                run->setDataUpdated(false);
                continue;
            }
            QString records;
            for (int s = from; s <= to; ++s) {
                run->gaps().record(static_cast<int64_t>(s) * 256);
                records += QStringLiteral("0|100|%1|m|%2|%3;")
                               .arg(s / 36.0, 0, 'f', 2)
                               .arg(QStringLiteral("00:%1:%2")
                                        .arg(s / 60, 2, 10, QLatin1Char('0'))
                                        .arg(s % 60, 2, 10, QLatin1Char('0')))
                               .arg(instant);
            }
            deliver(run, records);
        }
        result->StoreValues(tick("1,2,"), true);
    }

    RecordingGuide guide;
    std::shared_ptr<CConfigFlow> config;
    std::shared_ptr<CResultFlow> result;
    std::vector<std::shared_ptr<CChannelRun>> runs;
};

TEST_F(LinkLoss, SecondsTheLinkLostAreNamedAndNoFigureIsTakenOverThem) {
    const QString note = QStringLiteral("A: records from 00:00:21 to 00:04:59 were lost at the link");
    pass(1, 20, 100);
    // Channel A's link dropped its records of seconds 21 to 299 (the link server named them);
    // B's came.
    runs[0]->gaps().noteLinkLoss(21 * 256, 299 * 256);
    pass(21, 299, 100, {1});
    // Its first record after them carries the flow over the whole gap; B's come at 100 all along.
    pass(300, 300, 140);
    pass(301, 330, 100);
    const auto a = result->ChannelStoreData(1);
    const auto b = result->ChannelStoreData(2);
    using Spans = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(a->WaveData()->Unmeasured(), (Spans{{21, 299}}));
    EXPECT_EQ(a->AVGWaveData()->Unmeasured(), (Spans{{21, 299}}));
    EXPECT_TRUE(b->WaveData()->Unmeasured().empty());
    // The flow over the gap is no instant flow: B's maximum takes it, A's does not.
    EXPECT_EQ(text(row(a, "MAFR1A")), "100");
    EXPECT_EQ(text(row(b, "MAFR2B")), "140");
    EXPECT_EQ(result->LinkLossNotes(), QStringList{note});
    // The alarm notes are another matter.
    EXPECT_TRUE(result->ChannelNotes().isEmpty());

    // Stored and read back: the same seconds, the same line.
    const auto stored = storedAndReadBack();
    EXPECT_EQ(stored->LinkLossNotes(), QStringList{note});
    EXPECT_EQ(stored->ChannelStoreData(1)->WaveData()->Unmeasured(), (Spans{{21, 299}}));

    // As a result stored before the seconds were kept: the waveform without them names none.
    auto doc = orvex::XmlDocument::create();
    doc->setDocumentElement(result->Save(doc));
    QString earlier = doc->xml();
    ASSERT_TRUE(earlier.contains("<Unmeasured"));
    earlier.remove(QRegularExpression("\\s*<Unmeasured[^>]*>"));
    auto loaded = std::make_shared<CResultFlow>();
    loaded->Initialize(0, config);
    loaded->Load(orvex::test::storedElement(earlier), nullptr);
    EXPECT_TRUE(loaded->LinkLossNotes().isEmpty());
}

TEST_F(LinkLoss, AStallTheLinkDidNotNameIsCaughtByTheLeapAndTwoSecondsAreFilled) {
    pass(1, 10, 100);
    // A second lost on the serial line: the waveform's fill, as ever.
    pass(12, 20, 100);
    EXPECT_TRUE(result->LinkLossNotes().isEmpty());
    // A minute without a record and without a word of the link.
    pass(81, 90, 100);
    EXPECT_EQ(result->LinkLossNotes(),
              (QStringList{"A: records from 00:00:21 to 00:01:20 were lost at the link",
                           "B: records from 00:00:21 to 00:01:20 were lost at the link"}));
}

} // namespace
