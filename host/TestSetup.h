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
    // The code the element acts on: the window's, but for a run the host broke off
    // (setHandOverAborted), where a hand-over of the result (0, 1) is 4, closed as aborted.
    int UserAction() const override;
    void SetUserAction(int action) override { m_userAction = action; }
    std::shared_ptr<IStandards> SelectedStandards() const override { return m_selected; }
    void CommitResult(const std::shared_ptr<ITestElement>& element) override { m_committed.push_back(element); }
    std::shared_ptr<IMtiList> Mtis() const override;

    void setMayRun(bool mayRun) { m_mayRun = mayRun; }
    void setSelectedStandards(const std::shared_ptr<IStandards>& standards) { m_selected = standards; }
    // The host ended the run before its own end (a signal, its analyzers silent or lost). Whatever
    // hand-over the window closes with, or none when it had to be closed by force, the element
    // then closes the result as aborted and keeps it, as for user action 4: what was measured is
    // kept, and never judged as if the run had ended. A result the window drops (2, 3) stays dropped.
    void setHandOverAborted(bool aborted) { m_handOverAborted = aborted; }
    bool handOverAborted() const { return m_handOverAborted; }
    const std::vector<std::shared_ptr<ITestElement>>& committed() const { return m_committed; }

private:
    bool m_mayRun = true;
    int m_userAction = 0;
    bool m_handOverAborted = false;
    std::shared_ptr<IStandards> m_selected;
    std::vector<std::shared_ptr<ITestElement>> m_committed;
    std::shared_ptr<MtiList> m_mtis;
};

} // namespace orvex
