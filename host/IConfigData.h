#pragma once

#include "host/IElementData.h"

#include <memory>

namespace orvex {

class IReport;

// The configuration of a test element.
class IConfigData : public virtual IElementData {
public:
    virtual std::shared_ptr<IConfigData> Clone() = 0;
    virtual void PrintReport(const std::shared_ptr<IReport>& report) = 0;
};

} // namespace orvex
