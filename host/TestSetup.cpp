#include "host/TestSetup.h"

#include "host/MtiList.h"

namespace orvex {

TestSetup::TestSetup() : m_mtis(std::make_shared<MtiList>()) {}

TestSetup::TestSetup(std::shared_ptr<MtiList> mtis) : m_mtis(mtis ? std::move(mtis) : std::make_shared<MtiList>()) {}

std::shared_ptr<IMtiList> TestSetup::Mtis() const { return m_mtis; }

int TestSetup::UserAction() const {
    // 0 Next and 1 Back hand the result over to be judged; 4 closes it as aborted and keeps it.
    if (m_handOverAborted && (m_userAction == 0 || m_userAction == 1)) return 4;
    return m_userAction;
}

} // namespace orvex
