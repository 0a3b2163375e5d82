#pragma once

#include "host/ILimit.h"

#include <QString>
#include <memory>
#include <vector>

namespace orvex {

// A limit standard: a short (alpha) and a complete name and its limits in order.
class IStandard : public virtual IHostObject {
public:
    virtual void Initialize(const QString& alphaName, const QString& completeName, int kind) = 0;
    virtual QString AlphaName() const = 0;
    virtual QString CompleteName() const = 0;
    virtual std::vector<std::shared_ptr<ILimit>> Limits() const = 0;
    virtual void AddLimit(const std::shared_ptr<ILimit>& limit) = 0;
    virtual void RemoveLimit(const std::shared_ptr<ILimit>& limit) = 0;
    virtual std::shared_ptr<IStandard> Clone() const = 0;
};

} // namespace orvex
