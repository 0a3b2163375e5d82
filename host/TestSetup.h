#pragma once

#include "host/ITestSetup.h"

#include <vector>

namespace orvex {

class MtiList;

// The host's run context of one test step.
class TestSetup : public ITestSetup {
public:
    TestSetup();
    // A run context whose analyzer records go into `mtis` (a list its owner keeps).
    explicit TestSetup(std::shared_ptr<MtiList> mtis);

    bool MayRun(const std::shared_ptr<ITestElement>&) override { return m_mayRun; }
    int UserAction() const override { return m_userAction; }
    void SetUserAction(int action) override { m_userAction = action; }
    std::shared_ptr<IStandards> SelectedStandards() const override { return m_selected; }
    void CommitResult(const std::shared_ptr<ITestElement>& element) override { m_committed.push_back(element); }
    std::shared_ptr<IMtiList> Mtis() const override;

    void setMayRun(bool mayRun) { m_mayRun = mayRun; }
    void setSelectedStandards(const std::shared_ptr<IStandards>& standards) { m_selected = standards; }
    const std::vector<std::shared_ptr<ITestElement>>& committed() const { return m_committed; }

private:
    bool m_mayRun = true;
    int m_userAction = 0;
    std::shared_ptr<IStandards> m_selected;
    std::vector<std::shared_ptr<ITestElement>> m_committed;
    std::shared_ptr<MtiList> m_mtis;
};

} // namespace orvex
