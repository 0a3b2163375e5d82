#pragma once

#include "host/IHostObject.h"

namespace orvex {

// Whether a test element takes part in the report.
class ITestFilter : public virtual IHostObject {
public:
    virtual bool IncludeInReport() const = 0;
    virtual void SetIncludeInReport(bool include) = 0;
};

} // namespace orvex
