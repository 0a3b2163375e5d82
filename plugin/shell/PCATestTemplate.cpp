#include "plugin/shell/PCATestTemplate.h"

#include "plugin/element/CTestPCA.h"

namespace OrvexQuelo4 {

std::shared_ptr<orvex::ITestElement> newPCATestElement() {
    return std::make_shared<CTestPCA>();
}

} // namespace OrvexQuelo4
