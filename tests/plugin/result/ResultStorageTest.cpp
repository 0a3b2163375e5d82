// The stored "ResultItem" element: what Save writes, what Load rebuilds, and that a save of a
// loaded result gives the same text again.
#include "ResultFixture.h"

#include "graph/data/CDynamicArray.h"
#include "graph/data/CTrumpetCurve.h"
#include "graph/data/CTrumpetCurveSetting.h"
#include "host/BaseTestElement.h"
#include "host/HostError.h"
#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/IXmlNodeList.h"
#include "host/ProgressLog.h"
#include "host/Standards.h"
#include "host/XmlDocument.h"
#include "host/XmlElement.h"
#include "plugin/result/CResultDualFlow.h"
#include "plugin/result/CResultFlow.h"
#include "plugin/result/CResultOcclusion.h"
#include "tests/host/StoredXml.h"
#include "tests/support/AppEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace resulttest;

namespace {

QString xmlOf(const std::shared_ptr<orvex::IResultData>& result) {
    auto doc = orvex::XmlDocument::create();
    auto element = result->Save(doc);
    if (!element) return {};
    doc->setDocumentElement(element);
    return doc->xml();
}

class Storage : public ::testing::Test {
protected:
    void SetUp() override {
        OrvexQuelo4::MUtils::resetRunStateForTest();
        orvex::HostErrorService::clear();
    }
    void TearDown() override { OrvexQuelo4::MUtils::resetRunStateForTest(); }

    std::shared_ptr<CConfigFlow> config =
        configWith<CConfigFlow>({"100#20#0#00:00:00", "250#20#0#00:00:00", "400#20#0#00:00:00"});

    // A flow run on channels 3 ("Pump A") and 1 ("2nd line"), with a few seconds of records.
    std::shared_ptr<CResultFlow> flowRun() {
        auto result = std::make_shared<CResultFlow>();
        result->Initialize(0, config);
        auto runs = useRuns({{3, "Pump A"}, {1, "2nd line"}});
        result->ClearNAddInitailMeasurements(config);
        deliver(runs[0], "0|399.5|0.1|m|00:00:01|401.25;0|400.5|0.2|m|00:00:02|399.75;");
        deliver(runs[1], "0|100.5|0.1|m|00:00:01|101.5;");
        result->StoreValues(tick("1,3,"), true);
        result->setStatus(2);
        result->setMTIID(7);
        result->SetComment("Pump A leaked");
        return result;
    }
};

} // namespace

TEST_F(Storage, FlowRoundTripGivesTheSameText) {
    const auto result = flowRun();
    const QString first = xmlOf(result);
    const auto element = orvex::test::storedElement(first);
    EXPECT_EQ(element->GetAttribute("MTI"), "7");
    QStringList expected{"Status", "Comment"};
    for (int i = 0; i < 12; ++i)
        expected << "Measurement";
    expected << "WaveformData"
             << "WaveformData"
             << "WaveformData1"
             << "WaveformData1"
             << "SelectedChSNs";
    EXPECT_EQ(orvex::test::childTags(element), expected);

    auto loaded = std::make_shared<CResultFlow>();
    auto fresh = configWith<CConfigFlow>({"100#20#0#00:00:00", "250#20#0#00:00:00", "400#20#0#00:00:00"});
    loaded->Initialize(0, fresh);
    orvex::HostErrorService::clear();
    loaded->Load(element, nullptr);
    EXPECT_EQ(orvex::HostErrorService::errorCount(), 0)
        << (orvex::HostErrorService::lastError() ? orvex::HostErrorService::lastError()->what() : "");
    EXPECT_EQ(loaded->Status(), 2);
    EXPECT_EQ(loaded->MTIID(), 7);
    EXPECT_EQ(loaded->Comment(), "Pump A leaked");
    ASSERT_EQ(loaded->ChnMeasurementCount(), 2);
    const auto one = loaded->ChannelStoreData(1);
    const auto three = loaded->ChannelStoreData(2);
    EXPECT_EQ(one->ChannelKey(), "CHNAME12nd line");
    EXPECT_EQ(one->Name(), "2nd line");
    // The name begins with a digit: the number of the key is still 1, and row 1 gives the rate.
    EXPECT_EQ(one->OrgChnNumber(), 1);
    EXPECT_FLOAT_EQ(one->WaveData()->SetRate(), 100);
    EXPECT_EQ(three->OrgChnNumber(), 3);
    EXPECT_FLOAT_EQ(three->WaveData()->SetRate(), 400);
    EXPECT_FLOAT_EQ(three->AVGWaveData()->SetRate(), 400);
    EXPECT_EQ(three->WaveData()->Count(), 3);
    EXPECT_FLOAT_EQ(three->WaveData()->SampleArray()[1], 401.25f);
    EXPECT_FLOAT_EQ(three->AVGWaveData()->SampleArray()[2], 400.5f);
    EXPECT_EQ(text(row(three, "VOL3Pump A")), "0.20");
    EXPECT_EQ(fresh->ChannelSNResult()->Item("1"), "2nd line");
    EXPECT_EQ(fresh->ChannelSNResult()->Item("3"), "Pump A");

    EXPECT_EQ(xmlOf(loaded), first);
}

// Saved as the host saves a test document, each waveform built only as it is printed, a long
// run's result gives the bytes of the result built whole, in the text and in the file alike.
TEST_F(Storage, ALongRunSavedAsTheHostSavesItGivesTheSameBytes) {
    const auto result = flowRun();
    for (int n = 1; n <= 2; ++n) {
        const auto store = result->ChannelStoreData(n);
        for (int s = 3; s <= 20 * 3600; ++s) {
            store->WaveData()->Add(static_cast<float>(100 * n + (s % 13) * 0.37 - 1.5), s);
            store->AVGWaveData()->Add(static_cast<float>(100 * n) + static_cast<float>(s % 5) / 3, s);
        }
    }
    auto built = [&](const std::shared_ptr<orvex::XmlDocument>& doc) {
        doc->setDocumentElement(result->Save(doc));
        return doc;
    };
    const QByteArray whole = built(orvex::XmlDocument::create())->xmlUtf8();
    EXPECT_GT(whole.size(), 1'000'000);
    EXPECT_EQ(whole.count("<WaveformData>"), 2);
    EXPECT_EQ(whole.count("<WaveformData1>"), 2);
    EXPECT_EQ(built(orvex::XmlDocument::createToPrint())->xmlUtf8(), whole);
    QTemporaryDir dir;
    built(orvex::XmlDocument::createToPrint())->save(dir.filePath("run.xml"));
    QFile file(dir.filePath("run.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), whole);
}

TEST_F(Storage, OcclusionRoundTripAndItsWaveformChildren) {
    auto config = configWith<CConfigOcclusion>({"100", "100"});
    config->setPressureUnit(2);
    auto result = std::make_shared<CResultOcclusion>();
    result->Initialize(config);
    auto runs = useRuns({{1, "P"}, {2, "Q"}});
    result->ClearNAddInitailMeasurements(config);
    deliver(runs[1], "0|00:00:00|120||00:00:03;");
    result->StoreValues(tick("2,"), true);
    const QString first = xmlOf(result);
    EXPECT_FALSE(first.contains("WaveformData1"));

    // A stray average waveform is ignored.
    auto element = orvex::test::storedElement(first);
    auto stray = element->OwnerDocument()->CreateElement("WaveformData1");
    element->AppendChild(stray);
    auto loaded = std::make_shared<CResultOcclusion>();
    auto fresh = configWith<CConfigOcclusion>({"100", "100"});
    fresh->setPressureUnit(2);
    loaded->Initialize(fresh);
    loaded->Load(element, nullptr);
    ASSERT_EQ(loaded->ChnMeasurementCount(), 2);
    EXPECT_EQ(loaded->ChannelStoreData(2)->WaveData()->WaveformType(), 1);
    EXPECT_EQ(loaded->ChannelStoreData(2)->WaveData()->Count(), 4);
    EXPECT_EQ(xmlOf(loaded), first);

    // Without a configuration the buffers are still pressure buffers.
    auto bare = std::make_shared<CResultOcclusion>();
    bare->Load(orvex::test::storedElement(first), nullptr);
    ASSERT_EQ(bare->ChnMeasurementCount(), 2);
    EXPECT_EQ(bare->ChannelStoreData(1)->WaveData()->WaveformType(), 1);
}

TEST_F(Storage, EmptyBuffersKeepTheWaveformsInTheirStores) {
    // Before a run the buffers hold nothing; only store 2 got samples.
    auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);
    result->InitializeWaveData();
    result->ChannelStoreData(2)->WaveData()->Add(250, 0);
    result->ChannelStoreData(2)->WaveData()->Add(251, 1);
    const auto element = orvex::test::storedElement(xmlOf(result));
    auto loaded = std::make_shared<CResultFlow>();
    loaded->Initialize(
        0, configWith<CConfigFlow>({"100#20#0#00:00:00", "250#20#0#00:00:00", "400#20#0#00:00:00"}));
    loaded->Load(element, nullptr);
    ASSERT_EQ(loaded->ChnMeasurementCount(), 3);
    EXPECT_EQ(loaded->ChannelStoreData(1)->WaveData()->Count(), 0);
    EXPECT_EQ(loaded->ChannelStoreData(2)->WaveData()->Count(), 2);
    EXPECT_EQ(loaded->ChannelStoreData(3)->WaveData()->Count(), 0);
    EXPECT_FLOAT_EQ(loaded->ChannelStoreData(2)->WaveData()->SetRate(), 250);
}

TEST_F(Storage, AnalyzerRecordIdReadsAsWholeNumber) {
    struct Case {
        const char* attribute;
        long id;
    } cases[] = {{"12", 12}, {"12.5", 12}, {"13.5", 14}, {"", 5}, {"x", 0}, {" 8 ", 8}};
    for (const auto& c : cases) {
        auto doc = orvex::XmlDocument::create();
        auto element = doc->CreateElement("ResultItem");
        element->SetAttribute("MTI", c.attribute);
        auto result = std::make_shared<CResultDualFlow>();
        result->setMTIID(5);
        result->Load(element, nullptr);
        EXPECT_EQ(result->MTIID(), c.id) << c.attribute;
    }
}

TEST_F(Storage, WrongTagIsReportedAndStillRead) {
    const QString xml = xmlOf(flowRun());
    auto element = orvex::test::storedElement(xml);
    element->SetTagName("TestElement");
    auto loaded = std::make_shared<CResultFlow>();
    loaded->Initialize(0, config);
    orvex::HostErrorService::clear();
    loaded->Load(element, nullptr);
    ASSERT_TRUE(orvex::HostErrorService::lastError());
    EXPECT_EQ(orvex::HostErrorService::lastError()->code(), orvex::hosterr::BadResultTag);
    EXPECT_EQ(orvex::HostErrorService::lastError()->source(), "CResultFlow");
    EXPECT_EQ(loaded->ChnMeasurementCount(), 2);
    EXPECT_EQ(loaded->MTIID(), 7);
}

TEST_F(Storage, GarbledChildrenLoadWhatTheyCan) {
    const QString xml = "<ResultItem MTI=\"3\"><Measurement Key=\"VOL9\"/>"
                        "<Measurement Key=\"CHNAME9\"><Description>Nine</Description></Measurement>"
                        "<Measurement/><Measurement Key=\"CHNAME9\"><Value>x</Value></Measurement><Status/>"
                        "<WaveformData><Values>1|x|3</Values></WaveformData><WaveformData/><WaveformData>"
                        "<Values>4</Values></WaveformData><Comment/><Unknown>1</Unknown></ResultItem>";
    auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);
    result->Load(orvex::test::storedElement(xml), nullptr);
    EXPECT_EQ(result->MTIID(), 3);
    ASSERT_GE(result->ChnMeasurementCount(), 1);
    EXPECT_EQ(result->ChannelStoreData(1)->ChannelKey(), "CHNAME9");
    EXPECT_EQ(row(result->ChannelStoreData(1), "VOL9"), nullptr);
    EXPECT_FALSE(xmlOf(result).isEmpty());
}

// A stored waveform longer than a waveform may hold is not read. The host hears which channel's it
// was and why, through its log of the load, so that it need not take a document that lost it.
TEST_F(Storage, AWaveformBeyondTheCapIsToldToTheHostByChannel) {
    QString xml = xmlOf(flowRun());
    // The second store's "WaveformData" is channel 3's ("Pump A").
    const qsizetype second = xml.indexOf("<WaveformData>", xml.indexOf("<WaveformData>") + 1);
    const qsizetype from = xml.indexOf("<Values>", second) + 8;
    xml.replace(from, xml.indexOf("</Values>", from) - from,
                QString(CDynamicArray::kMaxStoredSamples, QLatin1Char('|'))); // one sample more than may be

    auto loaded = std::make_shared<CResultFlow>();
    loaded->Initialize(
        0, configWith<CConfigFlow>({"100#20#0#00:00:00", "250#20#0#00:00:00", "400#20#0#00:00:00"}));
    auto log = std::make_shared<orvex::ProgressLog>();
    loaded->Load(orvex::test::storedElement(xml), log);
    ASSERT_EQ(log->entries().size(), 1u);
    const auto& entry = log->entries().front();
    EXPECT_EQ(entry.severity, 2);
    EXPECT_EQ(entry.source, "CResultFlow");
    EXPECT_EQ(entry.text,
              "channel 3 (Pump A): its waveform \"WaveformData\" cannot be read: 4000001 samples, "
              "more than the 4000000 a waveform may hold")
        << entry.text.toStdString();
    // What could be read is there.
    ASSERT_EQ(loaded->ChnMeasurementCount(), 2);
    EXPECT_EQ(loaded->ChannelStoreData(1)->WaveData()->Count(), 2);
    EXPECT_EQ(loaded->ChannelStoreData(2)->WaveData()->Count(), 0);
    EXPECT_EQ(loaded->ChannelStoreData(2)->AVGWaveData()->Count(), 3);
}

// A channel that ended on an alarm carries the alarm's marks in its caption; opened again, it is
// still known by its own name and number, so its measurements and its rate are found.
TEST_F(Storage, ChannelsEndedOnAnAlarmOpenUnderTheirOwnNames) {
    const auto result = flowRun();
    const auto pump = result->ReturnChannelDataFMKey("CHNAME3");
    ASSERT_TRUE(pump);
    result->MarkChannelAlarm(pump, "3Pump A", true, false);
    result->MarkChannelAlarm(pump, "3Pump A", false, true);
    ASSERT_EQ(pump->MeasurementData("CHNAME3Pump A", false)->DescriptionText(), "Pump A (b) (a)");
    const QString first = xmlOf(result);

    auto loaded = std::make_shared<CResultFlow>();
    auto fresh = configWith<CConfigFlow>({"100#20#0#00:00:00", "250#20#0#00:00:00", "400#20#0#00:00:00"});
    loaded->Initialize(0, fresh);
    loaded->Load(orvex::test::storedElement(first), nullptr);
    const auto reopened = loaded->ReturnChannelDataFMKey("CHNAME3");
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->Name(), "Pump A");
    EXPECT_EQ(reopened->OrgChnNumber(), 3);
    EXPECT_FLOAT_EQ(reopened->WaveData()->SetRate(), 400);
    EXPECT_EQ(text(row(reopened, "VOL3Pump A")), "0.20");
    EXPECT_EQ(reopened->MeasurementData("CHNAME3Pump A", false)->DescriptionText(), "Pump A (b) (a)");
    EXPECT_EQ(fresh->ChannelSNResult()->Item("3"), "Pump A");
    EXPECT_EQ(xmlOf(loaded), first);

    // The occlusion mark likewise; a name that merely looks like a mark is left as it is.
    auto config = configWith<CConfigOcclusion>({"100", "100"});
    auto occlusion = std::make_shared<CResultOcclusion>();
    occlusion->Initialize(config);
    auto runs = useRuns({{1, "P (a)"}, {2, "Q"}});
    occlusion->ClearNAddInitailMeasurements(config);
    deliver(runs[1], "0|00:00:00|120||00:00:03;");
    occlusion->StoreValues(tick("2,"), true);
    occlusion->MarkChannelAlarm(occlusion->ReturnChannelDataFMKey("CHNAME2"), "2Q");
    auto occlusionLoaded = std::make_shared<CResultOcclusion>();
    occlusionLoaded->Initialize(configWith<CConfigOcclusion>({"100", "100"}));
    occlusionLoaded->Load(orvex::test::storedElement(xmlOf(occlusion)), nullptr);
    const auto q = occlusionLoaded->ReturnChannelDataFMKey("CHNAME2");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->Name(), "Q");
    EXPECT_EQ(q->OrgChnNumber(), 2);
    EXPECT_EQ(q->WaveData()->Count(), 4);
    const auto p = occlusionLoaded->ReturnChannelDataFMKey("CHNAME1");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Name(), "P (a)");
    EXPECT_EQ(p->OrgChnNumber(), 1);
}

// A lost channel: its caption carries the mark, every measurement of it is judged failed and so
// is the result, whatever the limits say; stored and opened again it is still known by its own
// name and still failed; a re-test takes the mark off.
TEST_F(Storage, ALostChannelIsNoPassAndStaysMarkedWhenReopened) {
    const auto result = flowRun();
    // Both channels ran to their volume: a volume a stop cut short would not be judged.
    for (const char* channel : {"CHNAME1", "CHNAME3"})
        result->ReturnChannelDataFMKey(channel)->setVolumeReached(true);
    auto element = std::make_shared<orvex::BaseTestElement>();
    auto standards = std::make_shared<orvex::Standards>();
    result->UpdateResult(element, standards, false, false);
    ASSERT_EQ(result->Status(), 1);
    const auto pump = result->ReturnChannelDataFMKey("CHNAME3");
    ASSERT_TRUE(pump);
    result->MarkChannelLost(pump);
    result->MarkChannelLost(pump);
    EXPECT_EQ(pump->MeasurementData("CHNAME3Pump A", false)->DescriptionText(), "Pump A (lost)");
    EXPECT_EQ(result->Status(), 2);
    EXPECT_EQ(row(pump, "VOL3Pump A")->Status(), 2);
    result->UpdateResult(element, standards, false, false);
    EXPECT_EQ(result->Status(), 2);
    result->CheckLimits(nullptr, nullptr);
    EXPECT_EQ(result->Status(), 2);
    EXPECT_EQ(row(result->ReturnChannelDataFMKey("CHNAME1"), "VOL12nd line")->Status(), 1);

    auto loaded = std::make_shared<CResultFlow>();
    loaded->Initialize(
        0, configWith<CConfigFlow>({"100#20#0#00:00:00", "250#20#0#00:00:00", "400#20#0#00:00:00"}));
    loaded->Load(orvex::test::storedElement(xmlOf(result)), nullptr);
    const auto reopened = loaded->ReturnChannelDataFMKey("CHNAME3");
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->Name(), "Pump A");
    EXPECT_TRUE(OrvexQuelo4::ResultFrame::ChannelLost(*reopened));
    loaded->UpdateResult(element, standards, false, false);
    EXPECT_EQ(loaded->Status(), 2);

    loaded->ResetChannelResult(reopened);
    EXPECT_FALSE(OrvexQuelo4::ResultFrame::ChannelLost(*reopened));
    // The re-test measures again: a channel with no reading is judged on none of its zeros.
    reopened->WaveData()->Add(400.0f, 1);
    reopened->WaveData()->Add(400.0f, 2);
    loaded->UpdateResult(element, standards, false, false);
    EXPECT_EQ(loaded->Status(), 1);
}

// A Dual Flow channel is judged against its secondary rate once its secondary phase has begun:
// the waveform's set rate (the flow graph's set-rate line), its overall error and its trumpet
// curve (over the secondary phase only) say what the result table says, during the run and once
// the stored result is opened again. A channel still in its primary phase keeps the primary rate.
TEST_F(Storage, DualFlowCurvesFollowTheSecondaryPhaseAndAreStoredSo) {
    auto dualConfig = [] {
        // 1 ml and 3 ml: the five minutes below deliver less, so that no volume stop ends them.
        auto c = configWith<CConfigDualFlow>({"10#50#1#3#0#00:00:00", "10#50#1#3#0#00:00:00"});
        auto spans = std::make_shared<CTrumpetCurveSetting>();
        spans->setUnit(etu_dT);
        EXPECT_EQ(spans->Parse("2,5,10,60,120"), epsSuccess);
        c->setTrumpetCurveSetting(spans);
        return c;
    };
    const auto config = dualConfig();
    auto result = std::make_shared<CResultDualFlow>();
    result->Initialize(0, config);
    auto runs = useRuns({{1, "D"}, {2, "E"}});
    result->ClearNAddInitailMeasurements(config);
    // One minute at 10 ml/h (the average since the start), then four minutes at 49 and 51 ml/h
    // in turn; channel 2 stays in its primary phase.
    constexpr int kChange = 61;
    constexpr int kEnd = 300;
    QString one, two;
    double volume = 0;
    for (int s = 1; s <= kEnd; ++s) {
        const QString elapsed = OrvexQuelo4::MUtils::SecondsToTimeString(s);
        if (s < kChange) {
            volume = 10.0 * s / 3600;
            const QString v = QString::number(volume, 'f', 2);
            one += QString("0|||m|%1|10.000|%2|10.000|%2|True|10;").arg(elapsed, v);
        } else {
            const int instant = s % 2 ? 51 : 49;
            volume += instant / 3600.0;
            const QString v = QString::number(volume, 'f', 2);
            one += QString("0|%1|%2|m|%3|0|0|%1|%2|False|%1;").arg(instant).arg(v, elapsed);
        }
        two += QString("0|||m|%1|10.000|0.10|10.000|0.10|True|10;").arg(elapsed);
    }
    runs[0]->setPrimaryVolumeTime("0.17$60");
    deliver(runs[0], one);
    deliver(runs[1], two);
    result->StoreValues(tick("1,2,"), true);
    result->UpdatePrimaryFlow();

    auto check = [&](const std::shared_ptr<CResultDualFlow>& r, const char* when) {
        const auto d = r->ChannelStoreData(1);
        ASSERT_TRUE(d && d->WaveData()) << when;
        const auto& wave = d->WaveData();
        EXPECT_FLOAT_EQ(wave->SetRate(), 50) << when;
        // The secondary phase's mean rate against 50 ml/h, as the table's overall error (not
        // the last record's 49 ml/h, -2 %).
        const float tableError = row(d, "OERR1D")->StoredValue().toSingle();
        const double mean = row(d, "DSFR1D")->StoredValue().toString().toDouble();
        EXPECT_NEAR(tableError, (mean - 50) / 50 * 100, 0.01) << when;
        EXPECT_NEAR(tableError, 0, 0.5) << when;
        EXPECT_NEAR(wave->OverallPctError(), tableError, 0.001) << when;
        // Every window that the secondary phase fills: the mean of 49 and 51 is 50, within the
        // one sample that an odd window holds more of the one than of the other.
        const auto curve = wave->TrumpetCurve();
        ASSERT_TRUE(curve) << when;
        ASSERT_EQ(curve->WindowCount(), 5) << when;
        for (int i = 1; i <= curve->WindowCount(); ++i) {
            const CObservationWindow* w = curve->Window(i);
            ASSERT_TRUE(w);
            ASSERT_LE(w->Count(), kEnd - kChange + 1) << when;
            EXPECT_NEAR(w->Min(), 0, 2.01) << when << " window " << w->Length();
            EXPECT_NEAR(w->Max(), 0, 2.01) << when << " window " << w->Length();
        }
        const auto e = r->ChannelStoreData(2);
        ASSERT_TRUE(e && e->WaveData()) << when;
        EXPECT_FLOAT_EQ(e->WaveData()->SetRate(), 10) << when;
        EXPECT_FLOAT_EQ(e->WaveData()->OverallPctError(), 0) << when;
        EXPECT_FLOAT_EQ(e->WaveData()->TrumpetCurve()->Window(5)->Max(), 0) << when;
    };
    check(result, "live");

    const QString first = xmlOf(result);
    auto loaded = std::make_shared<CResultDualFlow>();
    loaded->Initialize(0, dualConfig());
    orvex::HostErrorService::clear();
    loaded->Load(orvex::test::storedElement(first), nullptr);
    EXPECT_EQ(orvex::HostErrorService::errorCount(), 0);
    check(loaded, "stored");
    EXPECT_EQ(xmlOf(loaded), first);
}
