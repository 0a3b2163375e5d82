#pragma once

#include <memory>

namespace orvex {
class ITestElement;
}

namespace OrvexQuelo4 {

// The element class of the PCA test (400), made for the entry class's template list. Raises an
// error when the library has no such element, so the list is built without it.
std::shared_ptr<orvex::ITestElement> newPCATestElement();

} // namespace OrvexQuelo4
