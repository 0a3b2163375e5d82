#pragma once

// The analyzers of the element tests as a test scripts them: an instrument access object whose
// channel runs a test fills by hand, whose collection passes hand out the snapshots the test
// queued, and which records the calls that would reach the analyzers.

#include "plugin/foundation/MDeclares.h"
#include "plugin/foundation/MUtils.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4Result.h"
#include "vti/CQuelo4VTI.h"
#include "vti/CTestParams.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace elementtest {

// The analyzers as a test scripts them.
class ScriptedAccess : public CQuelo4VTI {
public:
    // A channel run: test channel number, key on its analyzer, analyzer number, COM port, name.
    std::shared_ptr<CChannelRun> addRun(int testChannel, int key, int analyzer = 1, int port = 5,
                                        const QString& name = QString()) {
        if (ChnMeasurementCount() == 0) InitializeTheChannel(0);
        const int index = ChnMeasurementCount() + 1;
        InitializeTheChannel(index);
        auto run = ChannelData(index);
        run->setOrgChnNumber(testChannel);
        run->setKey(QString::number(key));
        run->setInstrumentNumber(analyzer);
        run->setConnectedPort(port);
        run->setName(name.isEmpty() ? QStringLiteral("Ch") + QString::number(testChannel) : name);
        run->setTestGuideCaption(QStringLiteral("Quelo #") + QString::number(analyzer) +
                                 QStringLiteral(" Ch ") + QString::number(key));
        return run;
    }
    // Records for a run, as a collection pass leaves them.
    static void deliver(const std::shared_ptr<CChannelRun>& run, const QString& records) {
        run->setStoreData(records);
        run->setDataUpdated(true);
    }
    // The next pass names these test-wide numbers ("1,2,").
    void queuePass(const QString& running) {
        auto s = std::make_shared<CQuelo4Result>();
        s->setRunningChannels(running);
        passes.push_back(s);
    }

    int32_t InitVTI(bool) override {
        calls << QStringLiteral("InitVTI");
        return selectAnswer;
    }
    bool StartTest(CTestParams&) override {
        calls << QStringLiteral("StartTest");
        setMbPrimeCancel(primeCancelled);
        // What happens while the analyzers start (their waits let window events run).
        if (onStart) std::exchange(onStart, nullptr)();
        return startAnswer;
    }
    std::shared_ptr<CQuelo4Result> GetResult() override {
        if (onPass) onPass();
        if (passes.empty()) return nullptr;
        auto s = passes.front();
        passes.pop_front();
        return s;
    }
    bool StartPCATrigger(int32_t iChNum) override {
        calls << QStringLiteral("StartPCATrigger(%1)").arg(iChNum);
        return triggerGoesOut;
    }
    bool StopTestOnCondition(const QString& n, int32_t lChannelValue, int32_t) override {
        calls << QStringLiteral("StopTestOnCondition(%1,%2)").arg(n).arg(lChannelValue);
        if (auto c = Channel(QString::number(lChannelValue), true)) c->setTestStopStatus(true);
        // What happens in the wait for the analyzer's answer to the channel's end.
        if (onChannelStop) std::exchange(onChannelStop, nullptr)();
        bool all = true;
        for (int i = 1; i <= ChnMeasurementCount(); ++i)
            if (!ChannelData(i)->TestStopStatus()) all = false;
        setStopAllChannels(all);
        return all;
    }
    bool StopErrorChannel(int32_t lChannelValue) override {
        calls << QStringLiteral("StopErrorChannel(%1)").arg(lChannelValue);
        if (auto c = Channel(QString::number(lChannelValue), true)) {
            c->setTestStopStatus(true);
            c->setEndTest(true);
        }
        return false;
    }
    bool StartChannel(int32_t lChannelValue, int32_t lTestID) override {
        calls << QStringLiteral("StartChannel(%1,%2)").arg(lChannelValue).arg(lTestID);
        if (startChannelAnswer)
            if (auto c = Channel(QString::number(lChannelValue), true)) c->setTestStopStatus(false);
        return startChannelAnswer;
    }
    void DestroyVTI(bool) override {
        calls << QStringLiteral("DestroyVTI");
        // What happens while the channels stop (their waits let window events run).
        if (onDestroy) std::exchange(onDestroy, nullptr)();
        for (int i = 1; i <= ChnMeasurementCount(); ++i)
            ChannelData(i)->setTestStopStatus(true);
        setStopAllChannels(true);
    }

    int32_t selectAnswer = 1;
    bool startAnswer = true;
    bool primeCancelled = false;
    bool startChannelAnswer = true;
    std::deque<std::shared_ptr<CQuelo4Result>> passes;
    // What StartPCATrigger answers: whether the trigger went out to the analyzer.
    bool triggerGoesOut = true;
    std::function<void()> onPass;
    std::function<void()> onStart;
    std::function<void()> onDestroy;
    std::function<void()> onChannelStop;
    QStringList calls;
};

// An element of a test type with the scripted access object handed in before its run starts.
template <class Element> class ScriptedElement : public Element {
public:
    void useAccess(const std::shared_ptr<ScriptedAccess>& access) {
        this->mcIVTI = access;
        OrvexQuelo4::MUtils::setGlobalVTIObj(access);
        if (this->m_family.vtiEvents)
            QObject::connect(access.get(), &CQuelo4VTI::UpdateTextStatus, this,
                             [this] { this->onUpdateTextStatus(); });
    }
    // The element lets its access object go, as a stop does at its end.
    void dropAccess() { this->mcIVTI.reset(); }
};

// The plug-in's run state as at load, for an element run on scripted analyzers: the run flags and
// the run counters the test parameters share across the process.
inline void freshRunState() {
    OrvexQuelo4::MUtils::resetRunStateForTest();
    OrvexQuelo4::MDeclares::mlAutoStartStage = 0;
    OrvexQuelo4::MDeclares::mfRunAutoAdvance = false;
    OrvexQuelo4::MDeclares::mfResultValueAsked = false;
    CTestParams params;
    params.setAgainRunTest(false);
    params.setTestStopped(false);
    params.setTotalChannelsRemaining(0);
}

} // namespace elementtest
