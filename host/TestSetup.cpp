#include "host/TestSetup.h"

#include "host/MtiList.h"

namespace orvex {

TestSetup::TestSetup() : m_mtis(std::make_shared<MtiList>()) {}

TestSetup::TestSetup(std::shared_ptr<MtiList> mtis) : m_mtis(mtis ? std::move(mtis) : std::make_shared<MtiList>()) {}

std::shared_ptr<IMtiList> TestSetup::Mtis() const { return m_mtis; }

} // namespace orvex
