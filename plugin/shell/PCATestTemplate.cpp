#include "plugin/shell/PCATestTemplate.h"

#include "host/ITestElement.h"
#include "platform/automation/RuntimeError.h"

namespace OrvexQuelo4 {

std::shared_ptr<orvex::ITestElement> newPCATestElement() {
    // The PCA test element is not built into this library yet: no template for type 400.
    orvex::raise(orvex::err::ClassNotRegistered);
}

} // namespace OrvexQuelo4
