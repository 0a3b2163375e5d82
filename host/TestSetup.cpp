#include "host/TestSetup.h"

#include "host/MtiList.h"

namespace orvex {

TestSetup::TestSetup() : m_mtis(std::make_shared<MtiList>()) {}

std::shared_ptr<IMtiList> TestSetup::Mtis() const { return m_mtis; }

} // namespace orvex
