#pragma once

// A PCA test element on a real test guide window (offscreen, recording views), with the real
// configuration and result, and a scripted access object in place of the analyzers: its channel
// runs are filled by hand and each collection pass hands out the snapshot the test queued.

#include "common/FPeriodicTimer.h"
#include "host/BaseTestElement.h"
#include "host/Standards.h"
#include "host/TestSetup.h"
#include "host/TgButton.h"
#include "host/XTgToolbar.h"
#include "platform/messagebox/BeepRecorder.h"
#include "platform/messagebox/MessageBoxRecorder.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/element/CTestPCA.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/interfaces/GuideViewFactory.h"
#include "plugin/result/CResultPCA.h"
#include "tests/common/QtAppEnvironment.h"
#include "tests/plugin/GuideFixture.h"
#include "tests/plugin/element/ElementTestSupport.h"
#include "tests/plugin/element/ScriptedAccess.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4Result.h"
#include "vti/CQuelo4VTI.h"
#include "vti/CTestParams.h"

#include <QApplication>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

namespace pcatest {

using OrvexQuelo4::FTestGuide;
using elementtest::ScriptedAccess;

// The element with the scripted access object handed in before its run starts.
class ScriptedPCA : public elementtest::ScriptedElement<CTestPCA> {
public:
    std::shared_ptr<orvex::ITestElement> newElementForTest() const { return newElement(); }
    std::shared_ptr<CConfigPCA> config() const {
        return std::dynamic_pointer_cast<CConfigPCA>(configuration());
    }
    std::shared_ptr<CResultPCA> pca() const { return std::dynamic_pointer_cast<CResultPCA>(mcResult); }

protected:
    std::shared_ptr<OrvexQuelo4::TestElementFrame> newElement() const override {
        return std::make_shared<ScriptedPCA>();
    }
};

inline QString row(const QString& lockout, const QString& total = QStringLiteral("10"),
                   const QString& stopFlag = QStringLiteral("0"),
                   const QString& stopTime = QStringLiteral("00:00:00")) {
    return QStringLiteral("1#10#") + lockout + QLatin1Char('#') + total + QStringLiteral("#5#0#") + stopFlag +
           QLatin1Char('#') + stopTime;
}

// A PCA record: volume, elapsed time and the bolus text's counts ("^^starts^^ends").
inline QString record(const QString& volume, const QString& elapsed, int starts = 0, int ends = 0,
                      const QString& boluses = QString()) {
    return QStringLiteral("0|10|%1|m|%2|%3^^%4^^%5|10|1;")
        .arg(volume, elapsed, boluses)
        .arg(starts)
        .arg(ends);
}

class PcaElementTest : public ::testing::Test {
protected:
    void SetUp() override {
        elementtest::freshRunState();
        guidetest::callLog().clear();
        OrvexQuelo4::setGuideViewFactory(std::make_shared<guidetest::RecordingFactory>());
        element = std::make_shared<ScriptedPCA>();
        element->Initialize(QStringLiteral("Quelo4"), 400, 400);
        setup = std::make_shared<orvex::TestSetup>();
        // Judged against an empty selection: only the lockout rule fails a result.
        setup->setSelectedStandards(std::make_shared<orvex::Standards>());
        access = std::make_shared<ScriptedAccess>();
    }
    void TearDown() override {
        OrvexQuelo4::setGuideViewFactory(nullptr);
        OrvexQuelo4::MUtils::resetRunStateForTest();
    }

    void rows(const QStringList& texts) {
        element->config()->setChannelSelect(static_cast<int32_t>(texts.size()));
        element->config()->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf(texts));
    }

    // Perform with the body run inside the window's modal show; unless the body ended it, the
    // window is then left with the user action.
    void perform(const std::function<void(FTestGuide&)>& body, int endAction = 0) {
        elementtest::performWithin(*element, setup, body, endAction);
    }

    bool enabled(FTestGuide& w, int id) const { return w.xtbToolbar()->Item(id)->isEnabled(); }
    std::shared_ptr<CChannelStore> store(int testChannel) const {
        return element->pca()->ReturnChannelDataFMKey(QStringLiteral("CHNAME") +
                                                      QString::number(testChannel));
    }
    // Starts a run on the scripted access object.
    void start(FTestGuide& w) {
        element->useAccess(access);
        w.StartTest(false);
    }

    std::shared_ptr<ScriptedPCA> element;
    std::shared_ptr<orvex::TestSetup> setup;
    std::shared_ptr<ScriptedAccess> access;
    orvex::msgbox::MessageBoxRecorder boxes;
    orvex::BeepRecorder beeps;
};

} // namespace pcatest
