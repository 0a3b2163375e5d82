#pragma once

// Small builders shared by the result tests: configurations with given rows, an instrument
// access object whose channel runs the test fills by hand, a tick that hands the runs' records to
// a result, a test guide window that records what the results push, and limit data that fails
// the rows it is told to.
#include "host/BaseTestElement.h"
#include "host/Standards.h"
#include "plugin/config/CConfigDualFlow.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CLimitData.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/ITestGuide.h"
#include "plugin/foundation/MUtils.h"
#include "tests/common/QtAppEnvironment.h"
#include "tests/host/HostStubs.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4Result.h"
#include "vti/CQuelo4VTI.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <QSet>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

namespace resulttest {

template <class Config> std::shared_ptr<Config> configWith(const QStringList& rows) {
    auto config = std::make_shared<Config>();
    config->setChannelSelect(static_cast<int32_t>(rows.size()));
    config->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf(rows));
    return config;
}

// The instrument access object of the tests: made once per program (it opens the link's record),
// its channel runs replaced by each test.
inline std::shared_ptr<CQuelo4VTI> sharedVti() {
    // Never destroyed: it outlives the application object.
    static auto* vti = new std::shared_ptr<CQuelo4VTI>(std::make_shared<CQuelo4VTI>());
    return *vti;
}

// Channel runs in run order: (test channel number, name).
inline std::vector<std::shared_ptr<CChannelRun>> useRuns(const std::vector<std::pair<int, QString>>& runs) {
    const auto vti = sharedVti();
    vti->InitializeTheChannel(0);
    std::vector<std::shared_ptr<CChannelRun>> made;
    for (size_t i = 0; i < runs.size(); ++i) {
        vti->InitializeTheChannel(static_cast<int32_t>(i + 1));
        auto run = vti->ChannelData(static_cast<int32_t>(i + 1));
        run->setOrgChnNumber(runs[i].first);
        run->setName(runs[i].second);
        made.push_back(run);
    }
    OrvexQuelo4::MUtils::setGlobalVTIObj(vti);
    return made;
}

// Records for a run, as a collection pass leaves them.
inline void deliver(const std::shared_ptr<CChannelRun>& run, const QString& records) {
    run->setStoreData(records);
    run->setDataUpdated(true);
}

inline std::shared_ptr<CQuelo4Result> tick(const QString& running = QStringLiteral("1,")) {
    auto snapshot = std::make_shared<CQuelo4Result>();
    snapshot->setRunningChannels(running);
    return snapshot;
}

// The test guide window as the results see it: what they push is recorded.
class RecordingGuide : public OrvexQuelo4::ITestGuide {
public:
    QWidget* guideWindow() override { return &window; }
    void UpdateResultItem(const QString& sKey, const QString& sCaption) override {
        updates.emplace_back(sKey, sCaption);
    }
    void RemoveResultItem(const QString& sKey) override { removed << sKey; }
    std::shared_ptr<orvex::IStandard> ToolBarSelStd() const override { return standard; }

    QWidget window;
    std::vector<std::pair<QString, QString>> updates;
    QStringList removed;
    std::shared_ptr<orvex::IStandard> standard;
};

// A result's run against the simulated pump: the run state cleared and a recording guide window
// around each test, the report's standards forgotten after it.
class SimulatedRun : public ::testing::Test {
protected:
    void SetUp() override {
        OrvexQuelo4::MUtils::resetRunStateForTest();
        OrvexQuelo4::MUtils::setGlobalTGObj(&guide);
    }
    void TearDown() override {
        OrvexQuelo4::MUtils::setGlobalTGObj(nullptr);
        OrvexQuelo4::MUtils::resetRunStateForTest();
        OrvexQuelo4::MUtils::maStandards.clear();
    }
    RecordingGuide guide;
};

// A test element of the type with its limit data and one standard of that name, without limits
// yet: what a run judges its result against.
struct JudgingElement {
    std::shared_ptr<orvex::BaseTestElement> element;
    std::shared_ptr<CLimitData> limits;
    std::shared_ptr<orvex::IStandard> standard;
};
inline JudgingElement judgingElement(int testType, const QString& standardName) {
    JudgingElement j{std::make_shared<orvex::BaseTestElement>(), std::make_shared<CLimitData>(), nullptr};
    j.element->Initialize(QStringLiteral("Quelo4"), testType, testType);
    j.element->SetLimits(j.limits);
    j.limits->Initialize(j.element);
    j.limits->CreateStandard(standardName, standardName);
    j.standard = j.limits->Standards()->Items()[0];
    return j;
}

// Limit data whose standards a row fails when its key is in `failing`.
class FailingLimits : public orvex::test::LimitDataStub {
public:
    std::shared_ptr<orvex::IStandards>
    FindFailedStandards(const std::shared_ptr<orvex::IMeasurement>& m,
                        const std::shared_ptr<orvex::IStandards>&) override {
        return failing.contains(m->Key()) ? std::make_shared<orvex::Standards>() : nullptr;
    }
    QSet<QString> failing;
};

// The keys of the store's measurements, in its order.
inline QStringList keysOf(const std::shared_ptr<CChannelStore>& store) {
    QStringList keys;
    for (const auto& m : store->MeasurementColl())
        keys << m->Key();
    return keys;
}

inline std::shared_ptr<CMeasurement> row(const std::shared_ptr<CChannelStore>& store, const QString& key) {
    return store ? store->MeasurementData(key, false) : nullptr;
}

inline QString text(const std::shared_ptr<CMeasurement>& m) {
    return m ? m->StoredValue().toString() : QStringLiteral("<none>");
}

} // namespace resulttest
