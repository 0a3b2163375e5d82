#pragma once

#include "plugin/result/ResultFrame.h"
#include "tests/support/HeadlessRun.h"

#include <functional>
#include <memory>

namespace orvex {
class ILimitData;
class IStandards;
} // namespace orvex

namespace orvex::test {

// Stands in for a test element on its result timer: at the start of the run the result's set
// and first judgement; then each tick takes the access object's collection pass, hands it to the
// result, judges, marks the channels that report an alarm (and clears their flags as the test
// elements do); at the end the phase rates, the un-archiving and the final judgement.
class ResultTickDriver {
public:
    ResultTickDriver(HeadlessRun& run, std::shared_ptr<OrvexQuelo4::ResultFrame> result,
                     std::shared_ptr<OrvexQuelo4::ConfigFrame> config);

    static constexpr int kPatienceRealMs = 180000;

    // The result's set of the run and its first judgement.
    void start();
    // `count` result ticks, one clock second apart; returns how many brought data.
    int ticks(int count);
    // Result ticks until `count` of them brought data (a loaded machine's analyzers may have
    // nothing new at a tick), within the generous real-time bound of ticksUntil; returns how many
    // brought data.
    int ticksWithData(int count);
    // Result ticks until `done` answers true; false when it still does not after `realMs` of
    // real time. The bound is generous: a loaded machine may take many ticks to bring the records
    // in, only a run that never gets there reaches it.
    bool ticksUntil(const std::function<bool()>& done, int realMs = kPatienceRealMs);
    // A PCA bolus on the test channel now (the trigger the PCA test element sends).
    bool trigger(int testChannel);
    // Stops the channels; Dual Flow: the second phase's mean rates; then the final judgement.
    void finish();

    std::shared_ptr<orvex::ILimitData> limits;
    std::shared_ptr<orvex::IStandards> standards;

private:
    // One result tick; true when it brought data.
    bool tick();
    void markAlarms();

    HeadlessRun& m_run;
    std::shared_ptr<OrvexQuelo4::ResultFrame> m_result;
    std::shared_ptr<OrvexQuelo4::ConfigFrame> m_config;
};

} // namespace orvex::test
