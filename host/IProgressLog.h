#pragma once

#include "host/IHostObject.h"

#include <QString>

namespace orvex {

// The host's progress log of a load: loaders pass it on; the host writes what it noticed.
class IProgressLog : public virtual IHostObject {
public:
    // severity: 0 information, 1 warning, 2 error.
    virtual void Add(int severity, const QString& source, const QString& text) = 0;
};

} // namespace orvex
